#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace archive {

// Any failure to open, create, read or write the archive. The commands catch it in their
// guarded block and show their own message; what() is for the developer only.
// systemError() is the errno the system gave (0 when the failure is not the system's, a
// slot past the end say), so a caller can tell the user why in plain words.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const std::string& what, int systemError = 0)
        : std::runtime_error(what), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_ = 0;
};

// The system's positioned write and its flush, behind a seam: a test gives an archive a
// port whose writes stop after a number of bytes, or whose flush fails, to see what a full
// disk or a pulled USB stick leaves behind. The archive and the stock book written with it
// go through the same port. The program uses the plain one.
class WritePort {
public:
    virtual ~WritePort() = default;
    // As pwrite(2): the bytes written, possibly fewer than asked, or -1 with errno set.
    virtual ssize_t write(int fd, const char* data, size_t count, off_t offset);
    // As fsync(2), or fdatasync(2) with dataOnly: 0, or -1 with errno set.
    virtual int flush(int fd, bool dataOnly);
};

// The port of the system's own calls.
WritePort& SystemPort();

// The helpers below are the one way the data files are opened, read and written: each
// retries a call the system interrupted and throws ArchiveError with the errno and the
// path on any other failure.

// Throws ArchiveError: "<what> <path>: <the system's text>", carrying `error`.
[[noreturn]] void ThrowFileError(const std::string& what, const QString& path, int error);

// ::open with O_CLOEXEC (a program the user opens from a card must not inherit the
// archive and its locks) and mode 0666 for a file it creates; -1 with errno set.
int OpenFile(const QString& path, int flags);

// A descriptor closed when it goes out of scope; -1 when the open failed, errno then set.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    FileHandle(const QString& path, int flags) : fd_(OpenFile(path, flags)) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Closes the descriptor now.
    void reset();

private:
    int fd_;
};

// The file's size in bytes.
qint64 FileSize(int fd, const QString& path);
// Reads until `count` bytes or the end of the file; returns how many were read.
qint64 ReadAt(int fd, char* buffer, qint64 count, qint64 offset, const QString& path);
// The same into a new array, as long as what was read.
QByteArray ReadBytes(int fd, qint64 offset, qint64 count, const QString& path);
// Writes every byte through the port, without flushing. A write that stores nothing
// fails with EIO rather than loop.
void PutAt(WritePort& port, int fd, const char* buffer, qint64 count, qint64 offset,
           const QString& path);
// Flushes through the port: the data and the size only with `dataOnly`.
void FlushFile(WritePort& port, int fd, bool dataOnly, const QString& path);
// Cuts the file to `size` bytes, without flushing.
void TruncateFile(int fd, qint64 size, const QString& path);

// FNV-1a over `count` bytes, going on from `from` (the checksum of the bytes before them):
// enough to tell a whole piece of a file from a torn one.
constexpr quint64 kChecksumStart = 14695981039346656037ull;
quint64 Checksum(const char* bytes, qint64 count, quint64 from = kChecksumStart);
// Eight bytes, little-endian.
void PutLittle(char* out, quint64 v);
quint64 GetLittle(const char* in);

// What tells one state of a file from another: which file it is (device and inode), its
// size and its modification time to the nanosecond. Any write changes the size or the time
// (on a file system with coarse times, one within the same tick may not).
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of an open file; throws ArchiveError.
FileStamp StampOf(int fd, const QString& path);
// The stamp of the file at `path`; nothing when it cannot be measured (a missing file).
std::optional<FileStamp> StampAt(const QString& path);

} // namespace archive
