#pragma once

#include <QString>
#include <QStringList>

// The data folder holds the archive, the password store and the export. It is, in this
// order: the folder given with "--cartella DIR"; the folder of the executable when it
// already holds an archive, so a copy of the program on a USB stick or a shared network
// folder carries its data along; otherwise the user's own data folder,
// $XDG_DATA_HOME/Stockaro (~/.local/share/Stockaro), where an installed program keeps
// its data out of the system's folders and a developer's build keeps it out of the build
// tree.
struct FolderChoice {
    QString folder;        // absolute, without a trailing separator
    QStringList remaining; // the arguments other than --cartella and its value
    QString error;         // not empty when the arguments are wrong
};

// The places the data folder may be, as this process finds them.
struct FolderPlaces {
    QString executableFolder;
    QString userDataFolder;
};

FolderPlaces CurrentPlaces();
FolderChoice ChooseProgramFolder(const QStringList& arguments,
                                 const FolderPlaces& places = CurrentPlaces());
QString ExecutableFolder();
// $XDG_DATA_HOME/Stockaro; a relative or empty XDG_DATA_HOME is ignored, as the XDG
// rules ask, for `home`/.local/share/Stockaro.
QString UserDataFolder(const QString& xdgDataHome, const QString& home);

// The user guide "Guida.pdf": beside the executable in a build or a portable copy, else in
// the shared data folder of an installation (share/stockaro beside bin/), else in the data
// folder, where an old portable copy may keep it. When none has it, the path beside the
// executable.
QString GuidePath(const QString& executableFolder, const QString& dataFolder);

enum class FolderState {
    Ready,
    NotCreated,     // the folder is missing and cannot be made
    StoreNotWritten // the folder has no password store and none can be written into it
};

// Makes the chosen folder ready for its first use: creates it when missing and gives it
// the first password store when it has none (never over one that is there).
FolderState PrepareDataFolder(const QString& folder);
// What to tell the user about a folder that is not ready.
QString FolderStateMessage(FolderState state, const QString& folder);
