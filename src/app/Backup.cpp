#include "app/Backup.h"

#include "app/DataFiles.h"
#include "archive/ArchiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace backup {

namespace {

QString Failure(const QString& what) {
    return QStringLiteral("Impossibile creare la copia di sicurezza: %1.").arg(what);
}

// Copies one file into a new file or over an old one, the new bytes taking its name only
// once all of them are on the disk.
bool CopyWhole(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray buffer;
    do {
        buffer = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError) return false;
        if (out.write(buffer) != buffer.size()) return false;
    } while (!buffer.isEmpty());
    return out.commit();
}

} // namespace

QString Make(const QString& folder, const QString& name) {
    const QDir data(folder);
    const QString root = data.filePath(kBackupFolder);
    const QString target = QDir(root).filePath(name);
    if (QFileInfo::exists(target))
        throw BackupError(Failure(QStringLiteral("la cartella \"%1\" esiste già").arg(target)));
    const QString partial =
        QDir(root).filePath(QLatin1Char('.') + name + QStringLiteral(".parziale"));
    QDir(partial).removeRecursively(); // what an interrupted backup left
    if (!QDir().mkpath(partial))
        throw BackupError(
            Failure(QStringLiteral("la cartella \"%1\" non può essere creata").arg(root)));

    // Opening the archive also completes an overwrite a crashed copy left half done, so the
    // copy is of whole cards.
    archive::ArchiveFile archive(data.filePath(archive::ArchiveFile::kFileName));
    try {
        archive.open();
    } catch (const archive::ArchiveError& e) {
        QDir(partial).removeRecursively();
        throw BackupError(Failure(QStringLiteral("l'archivio non è accessibile (%1)")
                                      .arg(archive::SystemReason(e.systemError()))));
    }
    QString failed;
    archive.whileShared([&] {
        for (const DataFile& f : DataFiles()) {
            const QString source = data.filePath(f.name);
            if (!QFileInfo(source).isFile()) continue;
            if (!CopyWhole(source, QDir(partial).filePath(f.name))) {
                failed = f.name;
                return;
            }
        }
    });
    archive.close();
    if (!failed.isEmpty() || !QDir(root).rename(QFileInfo(partial).fileName(), name)) {
        QDir(partial).removeRecursively();
        throw BackupError(
            Failure(failed.isEmpty()
                        ? QStringLiteral("la cartella \"%1\" non può essere scritta").arg(root)
                        : QStringLiteral("il file \"%1\" non può essere copiato").arg(failed)));
    }
    return target;
}

std::optional<QString> MakeDaily(const QString& folder, const QDate& today) {
    const QDir data(folder);
    bool anything = false;
    for (const DataFile& f : DataFiles())
        anything = anything || QFileInfo(data.filePath(f.name)).isFile();
    const QString name = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QDir root(data.filePath(kBackupFolder));
    if (!anything || root.exists(name)) return std::nullopt;

    const QString made = Make(folder, name);

    static const QRegularExpression daily(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QStringList days = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    days.erase(std::remove_if(days.begin(), days.end(),
                              [](const QString& d) { return !daily.match(d).hasMatch(); }),
               days.end());
    // Named by date, so the names sort as the days do; only the newest stay.
    for (qsizetype i = 0; i + kDailyKept < days.size(); ++i)
        QDir(root.filePath(days[i])).removeRecursively();
    return made;
}

QString MakeNow(const QString& folder, const QDateTime& now) {
    return Make(folder, now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")));
}

QString Restore(const QString& folder, const QString& from, const QDateTime& now) {
    const QDir source(from);
    if (!QFileInfo(source.filePath(archive::ArchiveFile::kFileName)).isFile())
        throw BackupError(QStringLiteral("La cartella \"%1\" non contiene una copia di sicurezza: "
                                         "manca il file %2.")
                              .arg(from, archive::ArchiveFile::kFileName));
    const QString saved = MakeNow(folder, now);

    const QDir data(folder);
    const QString archivePath = data.filePath(archive::ArchiveFile::kFileName);
    archive::ArchiveFile archive(archivePath);
    try {
        archive.open();
    } catch (const archive::ArchiveError& e) {
        throw BackupError(QStringLiteral("Impossibile ripristinare la copia: l'archivio non è "
                                         "accessibile (%1).")
                              .arg(archive::SystemReason(e.systemError())));
    }
    // An overwrite left in the side file belongs to the archive being replaced.
    QFile::remove(archive::ArchiveFile::sidePathOf(archivePath));
    for (const DataFile& f : DataFiles()) {
        const QString file = source.filePath(f.name);
        if (!QFileInfo(file).isFile()) {
            // A stock book describes the archive beside it: kept with the archive being
            // replaced (in the copy just made), it would be taken for unfinished changes
            // of the restored one.
            if (f.name == kJournalFileName) QFile::remove(data.filePath(f.name));
            continue;
        }
        if (!CopyWhole(file, data.filePath(f.name)))
            throw BackupError(
                QStringLiteral("Impossibile ripristinare il file %1. I file com'erano "
                               "prima del ripristino sono nella cartella \"%2\".")
                    .arg(f.name, saved));
    }
    return saved;
}

} // namespace backup
