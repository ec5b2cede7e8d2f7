#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program folder holds the archive, the password store, the export and the guide.
// It is the folder of the executable, so the whole program can be copied to a USB stick
// or a shared network folder; "--cartella DIR" chooses another one.
struct FolderChoice {
    QString folder;        // absolute, without a trailing separator
    QStringList remaining; // the arguments other than --cartella and its value
    QString error;         // not empty when the arguments are wrong
};

FolderChoice ChooseProgramFolder(const QStringList& arguments);
QString ExecutableFolder();
