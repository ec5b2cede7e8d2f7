#pragma once

#include "archive/ArchiveFile.h"
#include "archive/SaveFile.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

// Writers that stop after a number of bytes, as on a full disk: the write that reaches the
// limit stores what still fits, every later one fails.

// A QSaveFile for the export and the password store.
class FailingSaveFile : public QSaveFile {
public:
    FailingSaveFile(const QString& path, qint64 limit) : QSaveFile(path), left_(limit) {}

    static archive::SaveFileFactory After(qint64 limit) {
        return
            [limit](const QString& path) { return std::make_unique<FailingSaveFile>(path, limit); };
    }

protected:
    qint64 writeData(const char* data, qint64 len) override {
        if (left_ <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = QSaveFile::writeData(data, std::min(len, left_));
        if (n > 0) left_ -= n;
        return n;
    }

private:
    qint64 left_;
};

// The archive's write port.
class FailingWritePort : public archive::WritePort {
public:
    explicit FailingWritePort(qint64 limit) : left_(limit) {}

    ssize_t write(int fd, const char* data, size_t count, off_t offset) override {
        if (left_ <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = ::pwrite(fd, data, std::min<size_t>(count, size_t(left_)), offset);
        if (n > 0) left_ -= n;
        return n;
    }

private:
    qint64 left_;
};

// A port that makes one step of a change fail: its n-th operation, counting writes and
// flushes from 1. A failing write stores half of its bytes, and the write that would go on
// with the rest finds the disk full, as a torn write does; a failing flush reports a disk
// error. Every other operation goes through. It also names each step it saw ("write",
// "fsync", "fdatasync"), so a test can check which steps a change takes.
class StepFailingPort : public archive::WritePort {
public:
    // 0 fails nothing.
    explicit StepFailingPort(int failAt = 0) : failAt_(failAt) {}

    ssize_t write(int fd, const char* data, size_t count, off_t offset) override {
        if (torn_) {
            torn_ = false;
            errno = ENOSPC;
            return -1;
        }
        steps_.push_back("write");
        if (int(steps_.size()) == failAt_ && count > 1) {
            torn_ = true;
            return ::pwrite(fd, data, count / 2, offset);
        }
        return ::pwrite(fd, data, count, offset);
    }
    int flush(int fd, bool dataOnly) override {
        steps_.push_back(dataOnly ? "fdatasync" : "fsync");
        if (int(steps_.size()) == failAt_) {
            errno = EIO;
            return -1;
        }
        return archive::WritePort::flush(fd, dataOnly);
    }
    const std::vector<std::string>& steps() const { return steps_; }

private:
    int failAt_;
    bool torn_ = false;
    std::vector<std::string> steps_;
};

// A crash in the middle of a change: the program stops dead, and what is on the disk is all
// that is left. Thrown by CrashingPort; nothing in the program catches it.
class Crash : public std::runtime_error {
public:
    Crash() : std::runtime_error("crash") {}
};

// A port that crashes at its n-th operation, counting writes and flushes from 1 as
// StepFailingPort does. A crashing write first stores nothing, half or all of its bytes; a
// crashing flush stops before it flushes. The operations before go through.
class CrashingPort : public archive::WritePort {
public:
    enum class Keep { Nothing, Half, All };
    CrashingPort(int crashAt, Keep keep) : crashAt_(crashAt), keep_(keep) {}

    ssize_t write(int fd, const char* data, size_t count, off_t offset) override {
        if (++done_ != crashAt_) return ::pwrite(fd, data, count, offset);
        const size_t kept = keep_ == Keep::All ? count : keep_ == Keep::Half ? count / 2 : 0;
        if (kept > 0 && ::pwrite(fd, data, kept, offset) != ssize_t(kept))
            throw std::runtime_error("the write before the crash failed");
        throw Crash();
    }
    int flush(int fd, bool dataOnly) override {
        if (++done_ == crashAt_) throw Crash();
        return archive::WritePort::flush(fd, dataOnly);
    }

private:
    int crashAt_;
    Keep keep_;
    int done_ = 0;
};
