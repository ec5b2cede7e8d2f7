#pragma once

#include "app/Backup.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

// Copy ports for the backups' tests.

// A copy that stops after a number of bytes, as on a full disk: the copy that reaches the
// limit takes what still fits, every later one fails.
class FailingCopyPort : public backup::CopyPort {
public:
    explicit FailingCopyPort(qint64 limit) : left_(limit) {}

    ssize_t copy(int in, off_t inOffset, int out, off_t outOffset, size_t count) override {
        if (left_ <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = backup::CopyPort::copy(in, inOffset, out, outOffset,
                                                 std::min<size_t>(count, size_t(left_)));
        if (n > 0) left_ -= n;
        return n;
    }

private:
    qint64 left_;
};

// A backup's copy that moves only when the test lets it: each piece, at most `piece`
// bytes, waits for a step() or for open(), after which every piece goes through.
class SteppedCopyPort : public backup::CopyPort {
public:
    explicit SteppedCopyPort(size_t piece) : piece_(piece) {}

    ssize_t copy(int in, off_t inOffset, int out, off_t outOffset, size_t count) override {
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return steps_ > 0 || open_; });
            if (!open_) --steps_;
            --waiting_;
            ++pieces_;
        }
        return backup::CopyPort::copy(in, inOffset, out, outOffset, std::min(count, piece_));
    }

    void step() {
        std::lock_guard lock(mutex_);
        ++steps_;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns once a piece is waiting to be let through.
    void waitForPiece() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }
    int pieces() const {
        std::lock_guard lock(mutex_);
        return pieces_;
    }

private:
    const size_t piece_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int steps_ = 0;
    int waiting_ = 0;
    int pieces_ = 0;
    bool open_ = false;
};
