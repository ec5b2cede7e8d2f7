#pragma once

#include "app/DataFiles.h"
#include "archive/Replacement.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/types.h>

// Copies of the shop's data files (the archive, the password store and the journal when
// there is one) in the data folder's "Backup" folder, one folder per copy: one each day
// the program starts ("AAAA-MM-GG", the last 14 kept) and any made on request
// ("AAAA-MM-GG_hhmmss", kept until the user removes them).
namespace backup {

using ::kBackupFolder;
constexpr int kDailyKept = 14;

// A backup that could not be made or put back; the message is for the user, in Italian.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// A copy called off on the way (the program is closing). Nothing of it is left behind.
struct BackupStopped {};

// The copy of a file's bytes, behind a seam: a test gives a backup a port whose copies stop
// after a number of bytes, to see what a full disk leaves behind. The program's own port
// has the kernel copy the bytes from file to file (copy_file_range), so a copy of a large
// archive neither passes through this process nor pushes its pages out of the cache.
class CopyPort {
public:
    virtual ~CopyPort() = default;
    // As copy_file_range(2) between explicit offsets: the bytes copied, 0 at the end of
    // `in`, or -1 with errno set.
    virtual ssize_t copy(int in, off_t inOffset, int out, off_t outOffset, size_t count);
};

// How far a copy has got: the bytes copied so far of all the files' bytes. It answers
// false to call the copy off.
using CopyProgress = std::function<bool(qint64 copied, qint64 total)>;

struct CopyOptions {
    CopyPort* port = nullptr; // none: the kernel's copy
    CopyProgress progress;    // none: the copy runs to its end
};

// Copies the data files of `folder` into Backup/`name`, all of them under the archive's
// shared lock so they belong together, into a folder that takes its name only once
// complete. Returns the backup folder. Throws BackupError, or BackupStopped when the
// progress called it off.
QString Make(const QString& folder, const QString& name, const CopyOptions& options = {});

// The day's backup, when the day has none yet and there is something to copy; then only
// the newest kDailyKept daily backups stay. Returns the folder made, nothing when none
// was due.
std::optional<QString> MakeDaily(const QString& folder, const QDate& today,
                                 const CopyOptions& options = {});

// The day's backup made on a thread of its own, so that the first start of a day with a
// large archive shows its access window at once instead of after a copy of gigabytes. The
// copy is the same as MakeDaily's: the data files together under the archive's shared
// lock. While it runs nobody can write the archive; a write of this program waits for it
// with wait(), which lets the user follow it and give up.
class DailyBackup {
public:
    // What came of the copy, said from the copy's thread when it ends by itself: the
    // message for the user when it failed, nothing when it was made or not due.
    using Finished = std::function<void(const std::optional<QString>& failure)>;

    // Starts the copy at once. `port` (not owned) carries the copies; none means the
    // kernel's.
    DailyBackup(QString folder, QDate today, Finished finished = {}, CopyPort* port = nullptr);
    // Calls off a copy still running and waits for its thread.
    ~DailyBackup();
    DailyBackup(const DailyBackup&) = delete;
    DailyBackup& operator=(const DailyBackup&) = delete;

    bool running() const;
    // Returns when the copy has ended, true; or false as soon as `progress`, called every
    // few tens of milliseconds with the bytes copied so far, answers false.
    bool wait(const CopyProgress& progress);
    // Calls the copy off: a program that closes does not wait for it. What was copied goes
    // and no day's folder is left, so the next start of the day makes the copy again.
    void stop();

private:
    void run(const QString& folder, const QDate& today, const Finished& finished, CopyPort* port);

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = true;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> copied_{0};
    std::atomic<qint64> total_{0};
    std::thread thread_;
};

// A backup made now on request, named after the moment: "AAAA-MM-GG_hhmmss", or with "-2",
// "-3" … after it when another backup took that name within the same second.
QString MakeNow(const QString& folder, const QDateTime& now);

// Whether the folder `from` holds a backup this program made: an archive of whole cards, and
// when they are there a stock book of rows and a password store of INI lines. The message
// that refuses it; nothing when it may be restored.
std::optional<QString> CheckBackupFolder(const QString& from);

// Puts the data files of the backup folder `from` back into `folder` as one step (see
// archive/Replacement.h), after a backup of the current ones (returned), with nobody
// writing in between. The stock book of the archive replaced goes when the backup has
// none. Throws BackupError, having changed nothing, when `from` is not a backup of the
// program's (CheckBackupFolder) or a file cannot be put back. `seam` is the tests' stop.
QString Restore(const QString& folder, const QString& from, const QDateTime& now,
                const archive::ReplaceSeam& seam = {});

} // namespace backup
