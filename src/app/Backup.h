#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

// Copies of the shop's data files (the archive, the password store and the journal when
// there is one) in the data folder's "Backup" folder, one folder per copy: one each day
// the program starts ("AAAA-MM-GG", the last 14 kept) and any made on request
// ("AAAA-MM-GG_hhmmss", kept until the user removes them).
namespace backup {

inline const QString kBackupFolder = QStringLiteral("Backup");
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

// Copies the data files of `folder` into Backup/`name`, all of them under the archive's
// shared lock so they belong together, into a folder that takes its name only once
// complete. Returns the backup folder. Throws BackupError.
QString Make(const QString& folder, const QString& name);

// The day's backup, when the day has none yet and there is something to copy; then only
// the newest kDailyKept daily backups stay. Returns the folder made, nothing when none
// was due.
std::optional<QString> MakeDaily(const QString& folder, const QDate& today);

// A backup made now on request, named after the moment.
QString MakeNow(const QString& folder, const QDateTime& now);

// Puts the data files of the backup folder `from` back into `folder`, after a backup of the
// current ones (returned). A data file the backup does not hold is left as it is. Throws
// BackupError when `from` holds no archive or a file cannot be put back.
QString Restore(const QString& folder, const QString& from, const QDateTime& now);

} // namespace backup
