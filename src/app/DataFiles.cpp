#include "app/DataFiles.h"

#include "app/PasswordStore.h"
#include "archive/ArchiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The file a path names, as far as it can be told: the same inode when both exist (hard
// links, symbolic links, any spelling), else the canonical folder and the name within it.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    QString path;
};

Identity IdentityOf(const QString& path) {
    Identity id;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath(); // follows every link, when it exists
    if (!canonical.isEmpty()) {
        id.path = canonical;
    } else {
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        id.path = QDir(folder.isEmpty() ? info.absolutePath() : folder).filePath(info.fileName());
    }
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
    for (const DataFile& f : DataFiles()) {
        if (!SameFile(target, IdentityOf(QDir(folder).filePath(f.name)))) continue;
        return QStringLiteral("Il file \"%1\" è %2 (%3): il programma non scrive mai un "
                              "documento al suo posto. Indicare un altro file.")
            .arg(output, f.what, f.name);
    }
    return std::nullopt;
}
