#include "app/DataFiles.h"

#include "app/PasswordStore.h"
#include "archive/ArchiveFile.h"
#include "archive/JournalFormat.h"
#include "archive/Replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a path names, as far as it can be told: the same inode when both exist (hard
// links, symbolic links, any spelling), else the canonical folder and the name within it.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    QString path;
};

// The path a name leads to once every symbolic link on the way is followed, the last one
// too when it points at a file that does not exist yet: a document written through such a
// link would be created at its target. canonicalFilePath() gives up on a path that does not
// exist, so the links are followed here by hand.
QString ResolvedPath(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) { // as many as the system follows
        const QFileInfo info(current);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) return canonical;
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        const QDir folder(parent.isEmpty() ? info.absolutePath() : parent);
        const QString joined = folder.filePath(info.fileName());
        char target[PATH_MAX];
        const ssize_t n = ::readlink(QFile::encodeName(joined).constData(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target) return QDir::cleanPath(joined);
        const QString next = QFile::decodeName(QByteArray(target, n));
        current = QDir::isAbsolutePath(next) ? next : folder.filePath(next);
    }
    return QDir::cleanPath(current);
}

Identity IdentityOf(const QString& path) {
    Identity id;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    id.path = ResolvedPath(path);
    return id;
}

bool SameFile(const Identity& a, const Identity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return a.path == b.path;
}

} // namespace

const std::vector<DataFile>& DataFiles() {
    static const std::vector<DataFile> files{
        {archive::ArchiveFile::kFileName, QStringLiteral("l'archivio delle schede")},
        {PasswordStore::kFileName, QStringLiteral("l'archivio della password di accesso")},
        {kJournalFileName, QStringLiteral("il registro dei movimenti di magazzino")},
    };
    return files;
}

std::optional<QString> RefuseOutputPath(const QString& folder, const QString& output) {
    const Identity target = IdentityOf(output);
    // Beside the data files, the files the program keeps for its own work: a document
    // written there would be taken for an unfinished write or restore.
    std::vector<DataFile> files = DataFiles();
    files.push_back({QFileInfo(archive::ArchiveFile::sidePathOf(archive::ArchiveFile::kFileName))
                         .fileName(),
                     QStringLiteral("il file di appoggio delle modifiche all'archivio")});
    files.push_back(
        {archive::kIntentFileName, QStringLiteral("il file di appoggio del ripristino")});
    files.push_back({archive::kBatchMarkFileName,
                     QStringLiteral("il file di appoggio delle importazioni")});
    for (const DataFile& f : files) {
        if (!SameFile(target, IdentityOf(QDir(folder).filePath(f.name)))) continue;
        return QStringLiteral("Il file \"%1\" è %2 (%3): il programma non scrive mai un "
                              "documento al suo posto. Indicare un altro file.")
            .arg(output, f.what, f.name);
    }
    // And nothing inside the folders of the backups and of a restore.
    const DataFile folders[] = {
        {kBackupFolder, QStringLiteral("la cartella delle copie di sicurezza")},
        {archive::kStagingFolderName, QStringLiteral("la cartella di appoggio del ripristino")},
    };
    for (const DataFile& f : folders) {
        const QString inside = ResolvedPath(QDir(folder).filePath(f.name));
        if (target.path != inside && !target.path.startsWith(inside + QLatin1Char('/'))) continue;
        return QStringLiteral("Il file \"%1\" è dentro %2 (%3): il programma non scrive mai un "
                              "documento al suo posto. Indicare un altro file.")
            .arg(output, f.what, f.name);
    }
    return std::nullopt;
}
