#include "archive/ArchiveFile.h"

#include "archive/Replacement.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

// readMany reads straight into the vector's storage.
static_assert(sizeof(recordtype) == kRecordSize);
static_assert(std::is_trivially_copyable_v<recordtype>);

namespace {

// An advisory lock on the whole file, held by this open file description (not by the
// process), so that two ArchiveFile objects in one process exclude each other too. False
// on a file system without locks (some network shares, some USB sticks): the archive must
// still work there, only without protection between copies.
bool LockWhole(int fd, short type, const QString& path) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // up to the end, however far the file grows
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return false;
        ThrowFileError("cannot lock", path, errno);
    }
}

void UnlockWhole(int fd) {
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

// The lock of one read or write, released when the guard goes out of scope. Inside an
// exclusive scope the file is locked already, and taking a lock here would release the
// scope's when this one ends.
class FileLock {
public:
    FileLock(int fd, short type, const QString& path, bool scopeHeld = false)
        : fd_(fd), held_(!scopeHeld && LockWhole(fd, type, path)) {}
    ~FileLock() {
        if (held_) UnlockWhole(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
    bool held_;
};

void WriteAt(WritePort& port, int fd, const char* buffer, qint64 count, qint64 offset,
             const QString& path) {
    PutAt(port, fd, buffer, count, offset, path);
    // The card is reported as saved only once it is on the disk.
    FlushFile(port, fd, false, path);
}

// The side file: a mark, the record index (8 bytes, little-endian), the record, and a
// checksum of all that. A side file of any other length or checksum was torn before the
// archive was touched, and is dropped.
constexpr char kSideMark[8] = {'S', 'T', 'K', 'S', 'L', 'O', 'T', '1'};
constexpr qint64 kSideSize = 8 + 8 + kRecordSize + 8;

void RequireOpen(int fd, const QString& path) {
    if (fd < 0) throw ArchiveError("archive not open: " + path.toStdString());
}

// The byte offset of a record index; an index no file can reach is an error, not an overflow.
qint64 OffsetOf(qint64 index, const QString& path) {
    if (index > std::numeric_limits<qint64>::max() / kRecordSize - 1)
        throw ArchiveError("record index out of range in " + path.toStdString());
    return index * kRecordSize;
}

// A restore puts another file in the archive's place by renaming it over the name: a copy
// that opened the archive before still holds the old file, and a card written there would
// be lost with it. Checked under the write lock, which the restore holds while it renames.
void RequireCurrentFile(int fd, const QString& path) {
    struct stat mine;
    struct stat named;
    if (::fstat(fd, &mine) != 0) ThrowFileError("cannot measure", path, errno);
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        ThrowFileError("cannot measure", path, errno);
    if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
        throw ArchiveError("archive replaced meanwhile: " + path.toStdString(), ESTALE);
}

qint64 RecordsIn(int fd, const QString& path) {
    return FileSize(fd, path) / kRecordSize;
}

} // namespace

QString SystemReason(int systemError) {
    switch (systemError) {
    case 0:
        return QStringLiteral("il file dell'archivio non è utilizzabile");
    case ENOSPC:
        return QStringLiteral("spazio esaurito sul disco");
    case EFBIG:
        return QStringLiteral("il file ha raggiunto la dimensione massima consentita");
    case EDQUOT:
        return QStringLiteral("spazio a disposizione dell'utente esaurito (quota del disco)");
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case EROFS:
        return QStringLiteral("il disco è di sola lettura");
    case EISDIR:
        return QStringLiteral("al posto del file c'è una cartella");
    case ENOENT:
        return QStringLiteral("la cartella non esiste");
    case ENOTDIR:
        return QStringLiteral("una parte del percorso non è una cartella");
    case EIO:
        return QStringLiteral("errore di lettura o scrittura sul disco");
    case ESTALE:
        return QStringLiteral("il file è stato sostituito nel frattempo");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("il dispositivo non è disponibile");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("troppi file aperti");
    default:
        return QStringLiteral("errore di sistema %1 (%2)")
            .arg(systemError)
            .arg(QString::fromLocal8Bit(std::strerror(systemError)));
    }
}

QString ArchiveFile::sidePathOf(const QString& archivePath) {
    return archivePath + QStringLiteral(".scrittura");
}

QString ArchiveFile::pathIn(const QString& folder) {
    if (folder.isEmpty()) return kFileName;
    if (folder.endsWith(QLatin1Char('/'))) return folder + kFileName;
    return folder + QLatin1Char('/') + kFileName;
}

ArchiveFile::ArchiveFile(QString path, WritePort* port)
    : path_(std::move(path)), port_(port ? port : &SystemPort()) {}

ArchiveFile::~ArchiveFile() {
    close();
}

void ArchiveFile::open() {
    close();
    // A restore cut short is finished (or its unfinished copy thrown away) before the
    // archive is opened: the file at the archive's name is then the one that belongs with
    // the stock book beside it.
    FinishReplacement(QFileInfo(path_).absolutePath());
    readOnlyError_ = 0;
    int fd = OpenFile(path_, O_RDWR | O_CREAT);
    if (fd < 0) {
        // A folder the user may only read is still a folder whose cards can be looked at,
        // searched and exported elsewhere: the writes are refused when one is tried.
        const int refused = errno;
        if (refused != EACCES && refused != EPERM && refused != EROFS)
            ThrowFileError("cannot open", path_, refused);
        fd = OpenFile(path_, O_RDONLY);
        if (fd < 0) ThrowFileError("cannot open", path_, refused);
        readOnlyError_ = refused;
    }
    fd_ = fd;
    pos_ = 0;
    try {
        // A pipe or a device in the archive's place would read as an empty archive and take
        // cards into nowhere: only a regular file is an archive.
        struct stat st;
        if (::fstat(fd_, &st) != 0) ThrowFileError("cannot measure", path_, errno);
        if (!S_ISREG(st.st_mode)) throw ArchiveError("not a regular file: " + path_.toStdString());
        replaySide();
    } catch (...) {
        close();
        throw;
    }
}

void ArchiveFile::replaySide() {
    const QString side = sidePathOf(path_);
    struct stat st;
    // The usual case costs one stat: no side file, or an empty one.
    if (::stat(QFile::encodeName(side).constData(), &st) != 0 || st.st_size == 0) return;

    // Under the exclusive lock a live writer has finished and emptied the file, so whatever
    // is still in it was left by one that died.
    requireWritable();
    FileLock lock(fd_, F_WRLCK, path_);
    FileHandle sfd(side, O_RDWR);
    if (!sfd.isOpen()) {
        if (errno == ENOENT) return;
        ThrowFileError("cannot open", side, errno);
    }
    QByteArray bytes(kSideSize + 1, Qt::Uninitialized);
    const qint64 n = ReadAt(sfd.get(), bytes.data(), bytes.size(), 0, side);
    if (n == kSideSize && std::memcmp(bytes.constData(), kSideMark, 8) == 0 &&
        GetLittle(bytes.constData() + kSideSize - 8) ==
            Checksum(bytes.constData(), kSideSize - 8)) {
        const qint64 index = qint64(GetLittle(bytes.constData() + 8));
        // Only a slot the archive holds: an archive put back from a backup may be shorter,
        // and a replay must never make the file grow.
        if (index >= 0 && index < RecordsIn(fd_, path_))
            WriteAt(*port_, fd_, bytes.constData() + 16, kRecordSize, OffsetOf(index, path_),
                    path_);
    }
    if (::ftruncate(sfd.get(), 0) != 0) ThrowFileError("cannot empty", side, errno);
}

void ArchiveFile::writeSide(qint64 index, const recordtype& record) {
    const QString side = sidePathOf(path_);
    int fd = OpenFile(side, O_RDWR);
    const bool created = fd < 0 && errno == ENOENT;
    if (created) fd = OpenFile(side, O_RDWR | O_CREAT);
    if (fd < 0) ThrowFileError("cannot open", side, errno);
    FileHandle sfd(fd);

    QByteArray bytes(kSideSize, Qt::Uninitialized);
    std::memcpy(bytes.data(), kSideMark, 8);
    PutLittle(bytes.data() + 8, quint64(index));
    std::memcpy(bytes.data() + 16, record.data(), kRecordSize);
    PutLittle(bytes.data() + kSideSize - 8, Checksum(bytes.constData(), kSideSize - 8));
    WriteAt(*port_, sfd.get(), bytes.constData(), kSideSize, 0, side);
    if (created) {
        // A new file's name must be on the disk as well before the slot is touched.
        FileHandle dir(QFileInfo(side).absolutePath(), O_RDONLY | O_DIRECTORY);
        if (dir.isOpen()) ::fsync(dir.get());
    }
}

void ArchiveFile::clearSide() {
    // The slot is on the disk: the side file has done its work. Should emptying it fail, the
    // next open writes the same card over the slot again, which changes nothing, and the
    // next overwrite replaces the side file's content anyway.
    FileHandle sfd(sidePathOf(path_), O_RDWR);
    if (sfd.isOpen()) {
        const int ignored = ::ftruncate(sfd.get(), 0);
        (void)ignored;
    }
}

void ArchiveFile::requireWritable() const {
    if (readOnlyError_ != 0)
        throw ArchiveError("opened only for reading: " + path_.toStdString(), readOnlyError_);
}

void ArchiveFile::lockExclusive() {
    RequireOpen(fd_, path_);
    if (exclusiveDepth_ > 0) {
        ++exclusiveDepth_;
        return;
    }
    requireWritable();
    exclusiveHeld_ = LockWhole(fd_, F_WRLCK, path_);
    exclusiveDepth_ = 1;
    try {
        RequireCurrentFile(fd_, path_);
        stampAtLock_ = StampOf(fd_, path_);
    } catch (const ArchiveError&) {
        unlockExclusive();
        throw;
    }
}

void ArchiveFile::restampUnderLock() {
    RequireOpen(fd_, path_);
    stampAtLock_ = StampOf(fd_, path_);
}

void ArchiveFile::unlockExclusive() {
    if (exclusiveDepth_ == 0 || --exclusiveDepth_ > 0) return;
    if (exclusiveHeld_ && fd_ >= 0) UnlockWhole(fd_);
    exclusiveHeld_ = false;
}

ArchiveFile::ExclusiveScope::ExclusiveScope(ArchiveFile& file) : file_(file) {
    file_.lockExclusive();
}

ArchiveFile::ExclusiveScope::~ExclusiveScope() {
    file_.unlockExclusive();
}

void ArchiveFile::flush() {
    RequireOpen(fd_, path_);
    FlushFile(*port_, fd_, false, path_);
}

void ArchiveFile::truncate(qint64 records) {
    RequireOpen(fd_, path_);
    requireWritable();
    FileLock lock(fd_, F_WRLCK, path_, exclusiveDepth_ > 0);
    if (records < 0 || records > RecordsIn(fd_, path_)) return;
    TruncateFile(fd_, OffsetOf(records, path_), path_);
    FlushFile(*port_, fd_, false, path_);
}

void ArchiveFile::whileShared(const std::function<void()>& work) {
    RequireOpen(fd_, path_);
    FileLock lock(fd_, F_RDLCK, path_);
    work();
}

void ArchiveFile::close() {
    readAhead_.reset(); // its thread reads through the descriptor: it stops first
    if (fd_ < 0) return;
    // Closing the descriptor releases an open file description's locks with it.
    exclusiveDepth_ = 0;
    exclusiveHeld_ = false;
    ::close(fd_);
    fd_ = -1;
}

qint64 ArchiveFile::count() const {
    RequireOpen(fd_, path_);
    return RecordsIn(fd_, path_);
}

void ArchiveFile::seek(qint64 index) {
    RequireOpen(fd_, path_);
    if (index < 0) throw ArchiveError("negative record index in " + path_.toStdString());
    pos_ = index;
}

void ArchiveFile::read(recordtype& record) {
    RequireOpen(fd_, path_);
    recordtype buffer;
    {
        FileLock lock(fd_, F_RDLCK, path_, exclusiveDepth_ > 0);
        const qint64 n = ReadAt(fd_, reinterpret_cast<char*>(buffer.data()), kRecordSize,
                                OffsetOf(pos_, path_), path_);
        if (n != kRecordSize)
            throw ArchiveError("no record " + std::to_string(pos_ + 1) + " in " +
                               path_.toStdString());
    }
    record = buffer;
    ++pos_;
}

// Keeps the system's cache filled up to kWindow bytes past the reader's position, a step
// at a time: readahead() returns once a step is in the cache, so the disk works on the
// next step while the reader works on the records before. A failed step (a system
// without readahead, the end of the file) ends the thread; the reads go on as before.
class ArchiveFile::ReadAhead {
public:
    ReadAhead(int fd, qint64 from)
        : fd_(fd), reached_(from), thread_([this, from] { run(from); }) {}
    ~ReadAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The reader is at `offset`.
    void reached(qint64 offset) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            reached_ = offset;
        }
        wake_.notify_one();
    }

private:
    static constexpr qint64 kStep = qint64(4) << 20;
    static constexpr qint64 kWindow = qint64(32) << 20;

    void run(qint64 ahead) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || ahead < reached_ + kWindow; });
                if (stop_) return;
                ahead = std::max(ahead, reached_);
            }
            if (::readahead(fd_, ahead, kStep) != 0) return;
            struct stat st;
            if (::fstat(fd_, &st) != 0 || ahead + kStep >= st.st_size) return;
            ahead += kStep;
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    qint64 reached_;
    bool stop_ = false;
    std::thread thread_; // last: it starts once the rest is ready
};

int ArchiveFile::readManyAt(qint64 index, std::vector<recordtype>& out, int maxRecords) const {
    RequireOpen(fd_, path_);
    if (exclusiveDepth_ == 0)
        throw std::logic_error("a read at a place outside an exclusive scope");
    const qint64 wanted = std::clamp<qint64>(RecordsIn(fd_, path_) - index, 0, maxRecords);
    out.resize(size_t(wanted));
    if (wanted == 0) return 0;
    const qint64 got = ReadAt(fd_, reinterpret_cast<char*>(out.data()), wanted * kRecordSize,
                              OffsetOf(index, path_), path_);
    out.resize(size_t(got / kRecordSize));
    return int(out.size());
}

int ArchiveFile::readMany(std::vector<recordtype>& out, int maxRecords) {
    RequireOpen(fd_, path_);
    if (maxRecords <= 0) {
        out.clear();
        return 0;
    }
    FileLock lock(fd_, F_RDLCK, path_, exclusiveDepth_ > 0);
    const qint64 available = RecordsIn(fd_, path_) - pos_;
    if (available <= 0) {
        out.clear();
        return 0;
    }
    const qint64 wanted = std::min<qint64>(available, maxRecords);
    // The records are read over what the vector already holds: clearing it first would
    // construct, and so zero, every record again before pread overwrites it.
    out.resize(wanted);
    const qint64 got = ReadAt(fd_, reinterpret_cast<char*>(out.data()), wanted * kRecordSize,
                              OffsetOf(pos_, path_), path_);
    // Only whole records count; the file never shrinks, but a short read must not hand out
    // a record half made of zeros.
    const qint64 whole = got / kRecordSize;
    out.resize(whole);
    pos_ += whole;
    if (readAhead_) readAhead_->reached(OffsetOf(pos_, path_));
    return int(whole);
}

void ArchiveFile::readSequentially() {
    RequireOpen(fd_, path_);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    readAhead_ = std::make_unique<ReadAhead>(fd_, OffsetOf(pos_, path_));
}

void ArchiveFile::write(const recordtype& record) {
    RequireOpen(fd_, path_);
    requireWritable();
    const char* bytes = reinterpret_cast<const char*>(record.data());
    const qint64 offset = OffsetOf(pos_, path_);
    if (exclusiveDepth_ > 0) {
        // A journalled write: its row is on the disk already and finishes a torn card, and
        // the journal flushes the card when the next change begins.
        PutAt(*port_, fd_, bytes, kRecordSize, offset, path_);
        ++pos_;
        return;
    }
    FileLock lock(fd_, F_WRLCK, path_);
    RequireCurrentFile(fd_, path_);
    const bool overwrite = pos_ < RecordsIn(fd_, path_);
    if (overwrite) writeSide(pos_, record);
    WriteAt(*port_, fd_, bytes, kRecordSize, offset, path_);
    if (overwrite) clearSide();
    ++pos_;
}

void ArchiveFile::writeRun(const std::vector<const recordtype*>& records) {
    RequireOpen(fd_, path_);
    requireWritable();
    if (exclusiveDepth_ == 0)
        throw std::logic_error("a run of cards written outside an exclusive scope");
    if (records.empty()) return;
    std::string bytes(records.size() * size_t(kRecordSize), '\0');
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(bytes.data() + i * size_t(kRecordSize), records[i]->data(), kRecordSize);
    PutAt(*port_, fd_, bytes.data(), qint64(bytes.size()), OffsetOf(pos_, path_), path_);
    pos_ += qint64(records.size());
}

qint64 ArchiveFile::append(const recordtype& record) {
    RequireOpen(fd_, path_);
    requireWritable();
    // The end is found under the lock: another copy appending at the same moment waits for
    // this write and then sees it. A trailing fragment is not a card and is overwritten.
    FileLock lock(fd_, F_WRLCK, path_, exclusiveDepth_ > 0);
    if (exclusiveDepth_ == 0) RequireCurrentFile(fd_, path_);
    const qint64 records = RecordsIn(fd_, path_);
    const char* bytes = reinterpret_cast<const char*>(record.data());
    if (exclusiveDepth_ > 0)
        PutAt(*port_, fd_, bytes, kRecordSize, OffsetOf(records, path_), path_);
    else
        WriteAt(*port_, fd_, bytes, kRecordSize, OffsetOf(records, path_), path_);
    pos_ = records + 1;
    return records + 1;
}

} // namespace archive
