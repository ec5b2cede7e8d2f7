#include "archive/ArchiveFile.h"

#include "archive/Journal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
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

[[noreturn]] void Fail(const std::string& what, const QString& path, int error) {
    throw ArchiveError(what + " " + path.toStdString() + ": " + std::strerror(error));
}

// An advisory lock on the whole file, held by this open file description (not by the
// process), so that two ArchiveFile objects in one process exclude each other too.
// Released when the guard goes out of scope.
// Returns false on a file system without locks (some network shares, some USB sticks):
// the archive must still work there, only without protection between copies.
bool Lock(int fd, short type, const QString& path) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // up to the end, however far the file grows
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return false;
        Fail("cannot lock", path, errno);
    }
}

void Unlock(int fd) {
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

// A lock for one read or write. Inside an exclusive scope the file is locked already, and
// taking a lock here would release the scope's when this one ends.
class FileLock {
public:
    FileLock(int fd, short type, const QString& path, bool scopeHeld)
        : fd_(fd), held_(!scopeHeld && Lock(fd, type, path)) {}
    ~FileLock() {
        if (held_) Unlock(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
    bool held_;
};

void FlushFile(int fd, const QString& path) {
    // EINVAL only says that the file (a device, say) has nothing to flush.
    if (::fsync(fd) != 0 && errno != EINVAL) Fail("cannot flush", path, errno);
}

// Reads until count bytes or the end of the file; returns how many were read.
qint64 ReadAt(int fd, char* buffer, qint64 count, qint64 offset, const QString& path) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read", path, errno);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

WritePort& SystemPort() {
    static WritePort port;
    return port;
}

void WriteAt(WritePort& port, int fd, const char* buffer, qint64 count, qint64 offset,
             const QString& path) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = port.write(fd, buffer + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", path, errno);
        }
        if (n == 0) Fail("cannot write", path, EIO);
        done += n;
    }
}

void RequireOpen(int fd, const QString& path) {
    if (fd < 0) throw ArchiveError("archive not open: " + path.toStdString());
}

// The byte offset of a record index; an index no file can reach is an error, not an overflow.
qint64 OffsetOf(qint64 index, const QString& path) {
    if (index > std::numeric_limits<qint64>::max() / kRecordSize - 1)
        throw ArchiveError("record index out of range in " + path.toStdString());
    return index * kRecordSize;
}

qint64 RecordsIn(int fd, const QString& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0) Fail("cannot measure", path, errno);
    return qint64(st.st_size) / kRecordSize;
}

} // namespace

ssize_t WritePort::write(int fd, const char* data, size_t count, off_t offset) {
    return ::pwrite(fd, data, count, offset);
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
    const QByteArray native = QFile::encodeName(path_);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail("cannot open", path_, errno);
    fd_ = fd;
    pos_ = 0;
    exclusiveDepth_ = 0;
    exclusiveHeld_ = false;
    recover();
}

void ArchiveFile::recover() {
    // A journalled write cut short by a crash is finished before anyone reads the archive.
    if (!JournalExistsBeside(path_)) return;
    ExclusiveScope scope(*this);
    RecoverJournal(*this);
    pos_ = 0;
}

void ArchiveFile::lockExclusive() {
    RequireOpen(fd_, path_);
    if (exclusiveDepth_++ == 0) exclusiveHeld_ = Lock(fd_, F_WRLCK, path_);
}

void ArchiveFile::unlockExclusive() {
    if (exclusiveDepth_ == 0 || --exclusiveDepth_ > 0) return;
    if (exclusiveHeld_ && fd_ >= 0) Unlock(fd_);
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
    FlushFile(fd_, path_);
}

void ArchiveFile::truncate(qint64 records) {
    RequireOpen(fd_, path_);
    FileLock lock(fd_, F_WRLCK, path_, exclusiveDepth_ > 0);
    if (records < 0 || records >= RecordsIn(fd_, path_) + 1) return;
    int rc;
    do {
        rc = ::ftruncate(fd_, OffsetOf(records, path_));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) Fail("cannot truncate", path_, errno);
    FlushFile(fd_, path_);
}

void ArchiveFile::writePartial(qint64 index, const recordtype& record, qint64 bytes) {
    RequireOpen(fd_, path_);
    FileLock lock(fd_, F_WRLCK, path_, exclusiveDepth_ > 0);
    WriteAt(*port_, fd_, reinterpret_cast<const char*>(record.data()),
            std::min<qint64>(bytes, kRecordSize), OffsetOf(index, path_), path_);
}

void ArchiveFile::close() {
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
    return int(whole);
}

void ArchiveFile::write(const recordtype& record) {
    RequireOpen(fd_, path_);
    FileLock lock(fd_, F_WRLCK, path_, exclusiveDepth_ > 0);
    WriteAt(*port_, fd_, reinterpret_cast<const char*>(record.data()), kRecordSize,
            OffsetOf(pos_, path_), path_);
    // The card is reported as saved only once it is on the disk.
    if (exclusiveDepth_ == 0) FlushFile(fd_, path_);
    ++pos_;
}

qint64 ArchiveFile::append(const recordtype& record) {
    RequireOpen(fd_, path_);
    FileLock lock(fd_, F_WRLCK, path_, exclusiveDepth_ > 0);
    // The end is found under the lock: another copy appending at the same moment waits for
    // this write and then sees it. A trailing fragment is not a card and is overwritten.
    const qint64 records = RecordsIn(fd_, path_);
    WriteAt(*port_, fd_, reinterpret_cast<const char*>(record.data()), kRecordSize,
            OffsetOf(records, path_), path_);
    if (exclusiveDepth_ == 0) FlushFile(fd_, path_);
    pos_ = records + 1;
    return records + 1;
}

} // namespace archive
