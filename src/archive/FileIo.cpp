/*
 * Wraps the system's file calls so that partial transfers and interrupted calls are carried
 * through, and most failures become an ArchiveError with the path and the system's reason. Reads
 * go straight to the descriptor, while writes and flushes pass through the WritePort the caller
 * hands in. Transfers name their own offset, so they neither use nor move the descriptor's file
 * position. Stamps, checksums and fixed-order integers complete the set.
 */
#include "archive/FileIo.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

ssize_t WritePort::write(int fd, const char* data, size_t count, off_t offset) {
    return ::pwrite(fd, data, count, offset);
}

int WritePort::flush(int fd, bool dataOnly) {
    return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
}

WritePort& SystemPort() {
    static WritePort port;
    return port;
}

void ThrowFileError(const std::string& what, const QString& path, int error) {
    throw ArchiveError(what + " " + path.toStdString() + ": " + std::strerror(error), error);
}

// Does not throw: a failure comes back as a negative descriptor with errno still set for the
// caller to read.
int OpenFile(const QString& path, int flags) {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void FileHandle::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second reset harmless; the old number could by then belong to another open file.
    fd_ = -1;
}

qint64 FileSize(int fd, const QString& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0) ThrowFileError("cannot measure", path, errno);
    return st.st_size;
}

// A result below `count` means the file ended: 100 bytes asked at offset 950 of a 1000-byte file
// return 50.
qint64 ReadAt(int fd, char* buffer, qint64 count, qint64 offset, const QString& path) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("cannot read", path, errno);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

QByteArray ReadBytes(int fd, qint64 offset, qint64 count, const QString& path) {
    QByteArray out(count, Qt::Uninitialized);
    // Cuts off the tail that was never filled when the file ends early.
    out.truncate(ReadAt(fd, out.data(), count, offset, path));
    return out;
}

void PutAt(WritePort& port, int fd, const char* buffer, qint64 count, qint64 offset,
           const QString& path) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = port.write(fd, buffer + done, count - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("cannot write", path, errno);
        }
        // A write of zero bytes sets no errno and would repeat forever, so it is reported as EIO.
        if (n == 0) ThrowFileError("cannot write", path, EIO);
        done += n;
    }
}

void FlushFile(WritePort& port, int fd, bool dataOnly, const QString& path) {
    // EINVAL only says that the file (a device, say) has nothing to flush.
    if (port.flush(fd, dataOnly) != 0 && errno != EINVAL)
        ThrowFileError("cannot flush", path, errno);
}

void TruncateFile(int fd, qint64 size, const QString& path) {
    int rc;
    do {
        rc = ::ftruncate(fd, size);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) ThrowFileError("cannot truncate", path, errno);
}

// Passing one piece's result as `from` for the next gives the same sum as one call over both.
quint64 Checksum(const char* bytes, qint64 count, quint64 from) {
    quint64 h = from;
    for (qint64 i = 0; i < count; ++i) {
        // Without the cast, a negative char would spread its sign over the upper bits.
        h ^= quint8(bytes[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Lowest byte first on every machine: 0x0102 is stored as 02 01 and six zeros. `out` needs room
// for eight bytes.
void PutLittle(char* out, quint64 v) {
    for (int i = 0; i < 8; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
}

quint64 GetLittle(const char* in) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(in[i]);
    return v;
}

namespace {

FileStamp StampFrom(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec)};
}

} // namespace

FileStamp StampOf(int fd, const QString& path) {
    struct stat st;
    if (::fstat(fd, &st) != 0) ThrowFileError("cannot measure", path, errno);
    return StampFrom(st);
}

// Looks the path up afresh, so after a rename it can describe another file than StampOf does for a
// descriptor opened earlier.
std::optional<FileStamp> StampAt(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return StampFrom(st);
}

} // namespace archive
