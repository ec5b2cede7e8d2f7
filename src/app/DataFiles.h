#pragma once

#include "archive/Journal.h"

#include <QString>

#include <optional>
#include <vector>

// The files of a data folder that hold the shop's own data, as opposed to the files the
// program writes for the user to take away (the export, the PDF prints). The backups copy
// exactly these; no output path may ever name one of them.
struct DataFile {
    QString name; // inside the data folder
    QString what; // how the messages name it, in Italian
};
const std::vector<DataFile>& DataFiles();

// The movements journal; it is a data file as soon as it exists.
using archive::kJournalFileName;

// The folder of the backups inside the data folder; no output may go into it either.
inline const QString kBackupFolder = QStringLiteral("Backup");

// When `output` (absolute or relative to the working folder, with "..", through symbolic
// or hard links) is one of the data files of `folder`, the message that refuses it;
// nothing when the program may write there.
std::optional<QString> RefuseOutputPath(const QString& folder, const QString& output);
