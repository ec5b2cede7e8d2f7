#pragma once

#include "archive/ArchiveFile.h"
#include "archive/SaveFile.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <memory>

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
