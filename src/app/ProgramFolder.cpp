/*
 * Settles which folder holds the program's data and makes it ready for use. ChooseProgramFolder
 * takes the folder named in the arguments, else the executable's folder when an archive lies
 * there, else the user's data folder. It creates nothing: PrepareDataFolder makes a missing
 * folder, finishes an interrupted restore and writes the first password store, in that order. Its
 * result becomes a message for the user through FolderStateMessage.
 */
#include "app/ProgramFolder.h"

#include "BuildConfig.h"
#include "app/PasswordStore.h"
#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/Replacement.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

QString ExecutableFolder() {
    // /proc/self/exe names the running binary even when it was started through a link
    // or from another working folder.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty()) return QFileInfo(target).absolutePath();
    return QDir::currentPath();
}

QString UserDataFolder(const QString& xdgDataHome, const QString& home) {
    // A relative XDG_DATA_HOME is ignored like an empty one, as the XDG rules ask. With neither
    // set and home "/home/u" the result is "/home/u/.local/share/Stockaro".
    const QString base = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
                             ? xdgDataHome
                             : QDir(home).filePath(QStringLiteral(".local/share"));
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("Stockaro")));
}

FolderPlaces CurrentPlaces() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) home = QDir::homePath();
    return {ExecutableFolder(), UserDataFolder(qEnvironmentVariable("XDG_DATA_HOME"), home)};
}

// Arguments other than the option go to `remaining` in their order. When the option is repeated
// the last one wins. An error returns at once, so `remaining` then holds only the arguments seen
// before it.
FolderChoice ChooseProgramFolder(const QStringList& arguments, const FolderPlaces& places) {
    FolderChoice choice;
    QString chosen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--cartella")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                choice.error =
                    QStringLiteral("L'opzione --cartella richiede il percorso di una cartella.");
                return choice;
            }
            // The increment consumes the path too, which would otherwise end up in `remaining`.
            chosen = arguments[++i];
        } else if (a.startsWith(QLatin1String("--cartella="))) {
            // 11 is the length of "--cartella=": "--cartella=/srv/x" leaves "/srv/x".
            chosen = a.mid(11);
            if (chosen.isEmpty()) {
                choice.error =
                    QStringLiteral("L'opzione --cartella richiede il percorso di una cartella.");
                return choice;
            }
        } else {
            choice.remaining << a;
        }
    }
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        // A folder named by the user must exist already, so a mistyped path is reported instead of
        // being created later by PrepareDataFolder.
        if (!info.isDir()) {
            choice.error = QStringLiteral("La cartella \"%1\" non esiste.").arg(chosen);
            return choice;
        }
        choice.folder = info.absoluteFilePath();
    } else if (QFileInfo(archive::ArchiveFile::pathIn(places.executableFolder)).isFile()) {
        choice.folder = places.executableFolder;
    } else {
        // Not checked for existence: on a first start it may be missing, and PrepareDataFolder
        // creates it.
        choice.folder = places.userDataFolder;
    }
    choice.folder = QDir::cleanPath(choice.folder);
    return choice;
}

QString GuidePath(const QString& executableFolder, const QString& dataFolder) {
    const QString name = QStringLiteral("Guida.pdf");
    const QString candidates[] = {
        QDir(executableFolder).filePath(name),
        QDir::cleanPath(
            QDir(executableFolder)
                .filePath(QString::fromUtf8(buildconfig::kShareFromBin) + QLatin1Char('/') + name)),
        QDir(dataFolder).filePath(name),
    };
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return path;
    // With no guide found the path beside the executable is returned all the same, so a caller
    // cannot take the result as proof that the file exists.
    return candidates[0];
}

FolderState PrepareDataFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return FolderState::NotCreated;
    // A restore cut short is finished before anything of the folder is read, the password
    // store included; should that fail, opening the archive fails with it and says so.
    try {
        // Must come before WriteFirstStore, which would otherwise judge whether a store is there
        // while the restore is still half done. An ArchiveError is only logged, and the
        // preparation goes on.
        archive::FinishReplacement(folder);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("PrepareDataFolder", e);
    }
    try {
        WriteFirstStore(folder);
    } catch (const PasswordStoreError& e) {
        archive::LogCaught("PrepareDataFolder", e);
        return FolderState::StoreNotWritten;
    }
    return FolderState::Ready;
}

// Ready gives an empty string. The switch has no default, so a compiler can warn when a new state
// lacks its message.
QString FolderStateMessage(FolderState state, const QString& folder) {
    switch (state) {
    case FolderState::Ready:
        break;
    case FolderState::NotCreated:
        return QStringLiteral("Impossibile creare la cartella dei dati \"%1\".").arg(folder);
    case FolderState::StoreNotWritten:
        return QStringLiteral("Attenzione: impossibile scrivere la password per il primo accesso "
                              "nella cartella \"%1\".\n\nAccertarsi di possedere i privilegi di "
                              "scrittura nella cartella.")
            .arg(folder);
    }
    return {};
}
