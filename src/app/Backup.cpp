#include "app/Backup.h"

#include "app/DataFiles.h"
#include "archive/ArchiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "archive/ErrorLog.h"
#include "archive/Journal.h"
#include "archive/Replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// once all of them are on the disk. Returns the bytes copied, which are the whole source
// as it stood when it was opened; nothing when the copy failed or came out short. Throws
// BackupStopped when the progress called it off.
std::optional<qint64> CopyWhole(const QString& from, const QString& to, CopyPort& port,
                                Tally& tally, const CopyProgress& progress) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    // The bytes go from descriptor to descriptor behind the QSaveFile's back: it holds
    // nothing buffered, and its commit still makes them durable and gives them the name.
    // The size it has now is the whole file: nobody writes the data files while the
    // archive's lock is held.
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
            return std::nullopt;
        }
        if (n == 0) break;
        offset += n;
        tally.copied += n;
    }
    if (offset != size || !out.commit()) return std::nullopt;
    return size;
}

// A file copied, with the size its source had under the lock.
struct Copied {
    QString name;
    qint64 size = 0;
};

// Copies every data file of `data` that is there into the folder `into`; the caller holds
// the archive's lock. Returns nothing and names the file in `failed` when one could not be
// copied.
std::optional<std::vector<Copied>> CopyDataFiles(const QDir& data, const QString& into,
                                                 CopyPort& port, const CopyProgress& progress,
                                                 QString& failed) {
    Tally tally;
    for (const DataFile& f : DataFiles()) {
        const QFileInfo source(data.filePath(f.name));
        if (source.isFile()) tally.total += source.size();
    }
    std::vector<Copied> copied;
    for (const DataFile& f : DataFiles()) {
        const QString source = data.filePath(f.name);
        if (!QFileInfo(source).isFile()) continue;
        const std::optional<qint64> size =
            CopyWhole(source, QDir(into).filePath(f.name), port, tally, progress);
        if (!size) {
            failed = f.name;
            return std::nullopt;
        }
        copied.push_back({f.name, *size});
    }
    if (progress) progress(tally.copied, tally.total);
    return copied;
}

// Holds a folder with flock(2) while it lives: exclusively or shared, waiting or not. On a
// file system without such locks it holds nothing, and held() says so.
class FolderHold {
public:
    FolderHold(const QString& path, int how) {
        fd_ = ::open(QFile::encodeName(path).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) return;
        int rc;
        do {
            rc = ::flock(fd_, how);
        } while (rc != 0 && errno == EINTR);
        held_ = rc == 0;
    }
    ~FolderHold() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The hidden folder a backup is copied into before it takes its name. Each backup has one
// of its own, made with a name nobody else can get (mkdtemp), and holds a lock on it while
// it lives, so that the leftovers of killed backups can be told from folders in use. The
// folder is made and locked under a shared hold of the backups' folder, and the leftovers
// are looked for under an exclusive one: a folder just made is never taken for a leftover.
const QString kWorkPrefix = QStringLiteral(".parziale-");

class WorkFolder {
public:
    explicit WorkFolder(const QString& root) {
        const FolderHold making(root, LOCK_SH);
        QByteArray pattern = QFile::encodeName(QDir(root).filePath(kWorkPrefix + "XXXXXX"));
        if (!::mkdtemp(pattern.data())) return;
        path_ = QFile::decodeName(pattern);
        hold_ = std::make_unique<FolderHold>(path_, LOCK_EX);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool made() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    void discard() const {
        if (made()) QDir(path_).removeRecursively();
    }

private:
    QString path_;
    std::unique_ptr<FolderHold> hold_;
};

// Removes what killed backups left in `root`: a working folder nobody holds. One whose
// lock cannot be asked for (a file system without locks) is left alone rather than taken
// from a backup still running.
void SweepLeftovers(const QString& root) {
    const FolderHold sweeping(root, LOCK_EX);
    if (!sweeping.held()) return;
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const bool ours = name.startsWith(kWorkPrefix) ||
                          (name.startsWith(QLatin1Char('.')) && name.endsWith(".parziale"));
        if (!ours) continue;
        const QString path = dir.filePath(name);
        if (FolderHold(path, LOCK_EX | LOCK_NB).held()) QDir(path).removeRecursively();
    }
}

// Gives the working folder its name: `name` itself or, when `unique`, the first of
// name-2, name-3 … nobody has. A name another backup took meanwhile is never replaced:
// the rename refuses one that exists. Returns the folder's new path; nothing when `name`
// was taken and it had to be that one.
std::optional<QString> Place(const QString& root, const QString& work, const QString& name,
                             bool unique) {
    const QDir dir(root);
    const QByteArray from = QFile::encodeName(work);
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = n == 1 ? name : name + QStringLiteral("-%1").arg(n);
        const QString to = dir.filePath(candidate);
        const QByteArray target = QFile::encodeName(to);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return to;
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            // A file system without the refusing rename: the name is taken by creating the
            // folder, which only one can do, and the copy renamed over that empty folder.
            if (::mkdir(target.constData(), 0777) == 0) {
                if (::rename(from.constData(), target.constData()) == 0) return to;
                ::rmdir(target.constData());
                return std::nullopt;
            }
        }
        if (errno != EEXIST && errno != ENOTEMPTY) return std::nullopt;
        if (!unique) return std::nullopt;
    }
    return std::nullopt;
}

enum class Naming { Exact, Unique };

// A backup of `folder` into Backup/`name`. With `held` the caller has the archive open and
// holds its lock (a restore, exclusively); otherwise the archive is opened here and the
// copy made under its shared lock. Returns the folder made; nothing when the name had to be
// `name` and another backup has it.
std::optional<QString> MakeBackup(const QString& folder, const QString& name, Naming naming,
                const CopyOptions& options, archive::ArchiveFile* held) {
    const QDir data(folder);
    const QString root = data.filePath(kBackupFolder);
    if (naming == Naming::Exact && QFileInfo::exists(QDir(root).filePath(name)))
        return std::nullopt;
    if (!QDir().mkpath(root))
        throw BackupError(
            Failure(QStringLiteral("la cartella \"%1\" non può essere creata").arg(root)));
    SweepLeftovers(root);
    const WorkFolder work(root);
    if (!work.made())
        throw BackupError(
            Failure(QStringLiteral("la cartella \"%1\" non può essere scritta").arg(root)));

    // Opening the archive also completes an overwrite a crashed copy left half done, so the
    // copy is of whole cards.
    archive::ArchiveFile own(data.filePath(archive::ArchiveFile::kFileName));
    if (!held) {
        try {
            archive::OpenArchive(own);
        } catch (const archive::ArchiveError& e) {
            work.discard();
            throw BackupError(Failure(QStringLiteral("l'archivio non è accessibile (%1)")
                                          .arg(archive::SystemReason(e.systemError()))));
        }
    }
    CopyPort kernel;
    CopyPort& port = options.port ? *options.port : kernel;
    QString failed;
    std::optional<std::vector<Copied>> copied;
    bool stopped = false;
    const auto copy = [&] {
        try {
            copied = CopyDataFiles(data, work.path(), port, options.progress, failed);
        } catch (const BackupStopped&) {
            stopped = true;
        }
    };
    if (held)
        copy();
    else
        own.whileShared(copy);
    own.close();
    if (stopped) {
        work.discard();
        throw BackupStopped{};
    }
    if (!copied) {
        work.discard();
        throw BackupError(
            Failure(QStringLiteral("il file \"%1\" non può essere copiato").arg(failed)));
    }
    const std::optional<QString> target =
        Place(root, work.path(), name, naming == Naming::Unique);
    if (!target) {
        const bool taken = naming == Naming::Exact && QFileInfo::exists(QDir(root).filePath(name));
        work.discard();
        if (taken) return std::nullopt;
        throw BackupError(
            Failure(QStringLiteral("la cartella \"%1\" non può essere scritta").arg(root)));
    }
    // Only a copy found whole under its final name is reported made.
    for (const Copied& c : *copied) {
        const QFileInfo made(QDir(*target).filePath(c.name));
        if (made.isFile() && made.size() == c.size) continue;
        QDir(*target).removeRecursively();
        throw BackupError(Failure(
            QStringLiteral("il file \"%1\" non è stato copiato per intero").arg(c.name)));
    }
    return target;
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
    const std::optional<QString> made = MakeBackup(folder, name, Naming::Exact, options, nullptr);
    if (!made)
        throw BackupError(Failure(QStringLiteral("la cartella \"%1\" esiste già")
                                      .arg(QDir(folder).filePath(kBackupFolder + '/' + name))));
    return *made;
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

    // Another copy of the program starting the same day may make the day's backup first:
    // then there is nothing more to do.
    const std::optional<QString> made = MakeBackup(folder, name, Naming::Exact, options, nullptr);
    if (!made) return std::nullopt;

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
    // Unique names never collide: the only nothing is the name it had to have.
    return *MakeBackup(folder, now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")), Naming::Unique,
                       {}, nullptr);
}

namespace {

// Why a file of a backup is not one the program wrote; nothing when it is.
std::optional<QString> ArchiveFault(QFile& file) {
    if (file.size() % archive::kRecordSize == 0) return std::nullopt;
    return QStringLiteral("la sua dimensione, %1 byte, non è un multiplo di %2")
        .arg(file.size())
        .arg(archive::kRecordSize);
}

std::optional<QString> JournalFault(QFile& file) {
    const QByteArray heading = archive::JournalHeading();
    qint64 number = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        ++number;
        const bool whole = line.endsWith('\n');
        if (whole) line.chop(1);
        const bool fits = number == 1 ? line + '\n' == heading
                                      : whole && archive::ParseJournalLine(line).has_value();
        if (!fits) return QStringLiteral("la riga %1 non è una riga del registro").arg(number);
    }
    if (file.error() != QFileDevice::NoError) return QStringLiteral("non può essere letto");
    return std::nullopt;
}

// The password store is a short INI text: sections, comments and "chiave=valore" lines.
constexpr qint64 kStoreLimit = 64 * 1024;

std::optional<QString> StoreFault(QFile& file) {
    if (file.size() > kStoreLimit)
        return QStringLiteral("è più grande di %1 KB").arg(kStoreLimit / 1024);
    const QByteArray bytes = file.readAll();
    qint64 number = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++number;
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray t = line.trimmed();
        const bool fits = !line.contains('\0') &&
                          (t.isEmpty() || t.startsWith(';') || t.startsWith('#') ||
                           (t.startsWith('[') && t.endsWith(']')) || t.indexOf('=') > 0);
        if (!fits) return QStringLiteral("la riga %1 non è una riga di un file INI").arg(number);
    }
    return std::nullopt;
}

std::optional<QString> FaultOf(const QString& name, const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return QStringLiteral("al suo posto c'è una cartella");
    if (!info.isFile()) return QStringLiteral("non è un file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("non può essere letto");
    if (name == archive::ArchiveFile::kFileName) return ArchiveFault(file);
    if (name == kJournalFileName) return JournalFault(file);
    return StoreFault(file);
}

} // namespace

std::optional<QString> CheckBackupFolder(const QString& from) {
    const QDir source(from);
    if (!QFileInfo(source.filePath(archive::ArchiveFile::kFileName)).exists())
        return QStringLiteral("La cartella \"%1\" non contiene una copia di sicurezza: "
                              "manca il file %2.")
            .arg(from, archive::ArchiveFile::kFileName);
    for (const DataFile& f : DataFiles()) {
        const QString path = source.filePath(f.name);
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;
        if (const std::optional<QString> fault = FaultOf(f.name, path))
            return QStringLiteral("La copia \"%1\" non può essere ripristinata: il file %2 non è "
                                  "%3 (%4). Nessun file è stato modificato.")
                .arg(from, f.name, f.what, *fault);
    }
    return std::nullopt;
}

QString Restore(const QString& folder, const QString& from, const QDateTime& now,
                const archive::ReplaceSeam& seam) {
    if (const std::optional<QString> refused = CheckBackupFolder(from)) throw BackupError(*refused);

    const QDir data(folder);
    const QString archivePath = data.filePath(archive::ArchiveFile::kFileName);
    archive::ArchiveFile archive(archivePath);
    try {
        archive::OpenArchive(archive);
    } catch (const archive::ArchiveError& e) {
        throw BackupError(QStringLiteral("Impossibile ripristinare la copia: l'archivio non è "
                                         "accessibile (%1).")
                              .arg(archive::SystemReason(e.systemError())));
    }
    // From the copy of the current files to the last rename nobody writes: the files saved
    // first are exactly the ones replaced.
    archive::ArchiveFile::ExclusiveScope exclusive(archive);
    const QString saved = *MakeBackup(folder, now.toString(QStringLiteral("yyyy-MM-dd_HHmmss")),
                                      Naming::Unique, {}, &archive);

    const archive::ReplacementLock lock(folder);
    const QDir source(from);
    QString staging;
    archive::ReplacementPlan plan;
    const auto cannotRestore = [&](const QString& name) {
        if (!staging.isEmpty()) QDir(staging).removeRecursively();
        return BackupError(QStringLiteral("Impossibile ripristinare il file %1. I file com'erano "
                                          "prima del ripristino sono nella cartella \"%2\".")
                               .arg(name, saved));
    };
    try {
        staging = archive::MakeStagingFolder(folder);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("Restore", e);
        throw cannotRestore(archive::ArchiveFile::kFileName);
    }
    CopyPort kernel;
    Tally tally;
    for (const DataFile& f : DataFiles()) {
        const QString file = source.filePath(f.name);
        if (!QFileInfo(file).isFile()) {
            // A stock book describes the archive beside it: kept with the archive being
            // replaced (in the copy just made), it would be taken for unfinished changes
            // of the restored one.
            if (f.name == kJournalFileName) plan.removed << f.name;
            continue;
        }
        if (!CopyWhole(file, QDir(staging).filePath(f.name), kernel, tally, {}))
            throw cannotRestore(f.name);
        plan.replaced << f.name;
        if (seam) seam(archive::ReplaceStep::FileStaged, f.name);
    }
    // What was staged is checked again: the backup may have changed since it was checked.
    if (const std::optional<QString> refused = CheckBackupFolder(staging)) {
        QDir(staging).removeRecursively();
        throw BackupError(QString(*refused).replace(staging, from));
    }
    // An overwrite left in the side file belongs to the archive being replaced.
    plan.removed << QFileInfo(archive::ArchiveFile::sidePathOf(archivePath)).fileName();
    // So does the mark of a batch of changes a crash cut short.
    plan.removed << archive::kBatchMarkFileName;
    try {
        archive::CommitReplacement(folder, plan, seam);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("Restore", e);
        if (QFileInfo::exists(data.filePath(archive::kIntentFileName)))
            throw BackupError(
                QStringLiteral("Il ripristino della copia non è stato completato ora: sarà "
                               "completato alla prossima apertura dell'archivio. I file "
                               "com'erano prima del ripristino sono nella cartella \"%1\".")
                    .arg(saved));
        QDir(staging).removeRecursively();
        throw BackupError(QStringLiteral("Impossibile ripristinare la copia (%1): nessun file è "
                                         "stato modificato. I file attuali sono anche nella "
                                         "cartella \"%2\".")
                              .arg(archive::SystemReason(e.systemError()), saved));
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
