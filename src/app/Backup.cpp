#include "app/Backup.h"

#include "app/DataFiles.h"
#include "archive/ArchiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace backup {

namespace {

QString Failure(const QString& what) {
    return QStringLiteral("Impossibile creare la copia di sicurezza: %1.").arg(what);
}

// Bytes of all the files a copy is to take, for its progress.
struct Tally {
    qint64 copied = 0;
    qint64 total = 0;
};

// The kernel's copy takes at most this much at a time, so that a copy can be called off
// and followed within a fraction of a second.
constexpr size_t kPiece = size_t(32) << 20;

// Copies one file into a new file or over an old one, the new bytes taking its name only
// once all of them are on the disk. False when the copy failed; throws BackupStopped when
// the progress called it off.
bool CopyWhole(const QString& from, const QString& to, CopyPort& port, Tally& tally,
               const CopyProgress& progress) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // The bytes go from descriptor to descriptor behind the QSaveFile's back: it holds
    // nothing buffered, and its commit still makes them durable and gives them the name.
    // The size it has now is the whole file: nobody writes the data files while the
    // archive's shared lock is held.
    const int inFd = in.handle();
    const int outFd = out.handle();
    const qint64 size = in.size();
    off_t offset = 0;
    while (offset < size) {
        if (progress && !progress(tally.copied, tally.total)) throw BackupStopped{};
        const ssize_t n =
            port.copy(inFd, offset, outFd, offset, std::min(kPiece, size_t(size - offset)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        offset += n;
        tally.copied += n;
    }
    return out.commit();
}

} // namespace

ssize_t CopyPort::copy(int in, off_t inOffset, int out, off_t outOffset, size_t count) {
    loff_t inAt = inOffset;
    loff_t outAt = outOffset;
    const ssize_t n = ::copy_file_range(in, &inAt, out, &outAt, count, 0);
    if (n >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL))
        return n;
    // A file system (or a kernel) that cannot copy between these two files: the bytes go
    // through this process instead.
    QByteArray buffer(qsizetype(std::min<size_t>(count, size_t(1) << 20)), Qt::Uninitialized);
    ssize_t got;
    do {
        got = ::pread(in, buffer.data(), size_t(buffer.size()), inOffset);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return got;
    ssize_t put = 0;
    while (put < got) {
        const ssize_t w =
            ::pwrite(out, buffer.constData() + put, size_t(got - put), outOffset + put);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        put += w;
    }
    return got;
}

QString Make(const QString& folder, const QString& name, const CopyOptions& options) {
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
    CopyPort kernel;
    CopyPort& port = options.port ? *options.port : kernel;
    QString failed;
    bool stopped = false;
    archive.whileShared([&] {
        Tally tally;
        for (const DataFile& f : DataFiles()) {
            const QFileInfo source(data.filePath(f.name));
            if (source.isFile()) tally.total += source.size();
        }
        try {
            for (const DataFile& f : DataFiles()) {
                const QString source = data.filePath(f.name);
                if (!QFileInfo(source).isFile()) continue;
                if (!CopyWhole(source, QDir(partial).filePath(f.name), port, tally,
                               options.progress)) {
                    failed = f.name;
                    return;
                }
            }
            if (options.progress) options.progress(tally.copied, tally.total);
        } catch (const BackupStopped&) {
            stopped = true;
        }
    });
    archive.close();
    if (stopped) {
        QDir(partial).removeRecursively();
        throw BackupStopped{};
    }
    if (!failed.isEmpty() || !QDir(root).rename(QFileInfo(partial).fileName(), name)) {
        QDir(partial).removeRecursively();
        throw BackupError(
            Failure(failed.isEmpty()
                        ? QStringLiteral("la cartella \"%1\" non può essere scritta").arg(root)
                        : QStringLiteral("il file \"%1\" non può essere copiato").arg(failed)));
    }
    return target;
}

std::optional<QString> MakeDaily(const QString& folder, const QDate& today,
                                 const CopyOptions& options) {
    const QDir data(folder);
    bool anything = false;
    for (const DataFile& f : DataFiles())
        anything = anything || QFileInfo(data.filePath(f.name)).isFile();
    const QString name = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QDir root(data.filePath(kBackupFolder));
    if (!anything || root.exists(name)) return std::nullopt;

    const QString made = Make(folder, name, options);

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
        CopyPort kernel;
        Tally tally;
        if (!CopyWhole(file, data.filePath(f.name), kernel, tally, {}))
            throw BackupError(
                QStringLiteral("Impossibile ripristinare il file %1. I file com'erano "
                               "prima del ripristino sono nella cartella \"%2\".")
                    .arg(f.name, saved));
    }
    return saved;
}

DailyBackup::DailyBackup(QString folder, QDate today, Finished finished, CopyPort* port)
    : thread_([this, folder = std::move(folder), today, finished = std::move(finished), port] {
          run(folder, today, finished, port);
      }) {}

DailyBackup::~DailyBackup() {
    stop();
}

void DailyBackup::run(const QString& folder, const QDate& today, const Finished& finished,
                      CopyPort* port) {
    std::optional<QString> failure;
    bool stopped = false;
    try {
        MakeDaily(folder, today, {port, [this](qint64 copied, qint64 total) {
                                      copied_ = copied;
                                      total_ = total;
                                      return !stop_.load();
                                  }});
    } catch (const BackupError& e) {
        failure = e.message();
    } catch (const BackupStopped&) {
        stopped = true;
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    ended_.notify_all();
    // A copy called off is no news: the program that stopped it is closing.
    if (!stopped && finished) finished(failure);
}

bool DailyBackup::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool DailyBackup::wait(const CopyProgress& progress) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!running_) return true;
        lock.unlock();
        const bool goOn = !progress || progress(copied_.load(), total_.load());
        lock.lock();
        if (!goOn) return !running_;
        ended_.wait_for(lock, std::chrono::milliseconds(40), [this] { return !running_; });
    }
}

void DailyBackup::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

} // namespace backup
