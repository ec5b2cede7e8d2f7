#include "archive/Replacement.h"

#include "archive/FileIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

const QByteArray kIntentHeading = "Stockaro: sostituzione dei file dei dati";
const QByteArray kReplace = "sostituisci ";
const QByteArray kRemove = "rimuovi ";
const QByteArray kEnd = "fine";
// A real intent names a handful of files.
constexpr qint64 kIntentLimit = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, const QString& path, int error) {
    throw ArchiveError(what + " " + path.toStdString() + ": " + std::strerror(error), error);
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

bool Exists(const QString& path) {
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0;
}

// Only a plain name inside the data folder: an intent never moves anything elsewhere.
bool PlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QByteArray IntentText(const ReplacementPlan& plan) {
    QByteArray text = kIntentHeading + '\n';
    for (const QString& name : plan.replaced)
        text += kReplace + QFile::encodeName(name) + '\n';
    for (const QString& name : plan.removed)
        text += kRemove + QFile::encodeName(name) + '\n';
    return text + kEnd + '\n';
}

std::optional<ReplacementPlan> ParseIntent(const QByteArray& text) {
    if (!text.endsWith('\n')) return std::nullopt;
    QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() < 2 || lines.first() != kIntentHeading || lines.last() != kEnd)
        return std::nullopt;
    ReplacementPlan plan;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const bool replace = line.startsWith(kReplace);
        if (!replace && !line.startsWith(kRemove)) return std::nullopt;
        const QString name = QFile::decodeName(line.mid((replace ? kReplace : kRemove).size()));
        if (!PlainName(name)) return std::nullopt;
        (replace ? plan.replaced : plan.removed) << name;
    }
    return plan;
}

// Writes a small file whole and flushes it.
void WriteFlushed(const QString& path, const QByteArray& bytes) {
    int fd;
    do {
        fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail("cannot create", path, errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            Fail("cannot write", path, error);
        }
        done += n;
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        Fail("cannot flush", path, error);
    }
    ::close(fd);
}

void RemoveFile(const QString& path) {
    if (::unlink(Native(path).constData()) != 0 && errno != ENOENT)
        Fail("cannot remove", path, errno);
}

// The renames and removals of a plan, each one safe to do again: a file no longer in the
// staging folder was moved by an earlier attempt.
void Apply(const QDir& data, const ReplacementPlan& plan, const ReplaceSeam& seam) {
    const QDir staging(data.filePath(kStagingFolderName));
    for (const QString& name : plan.replaced) {
        const QString from = staging.filePath(name);
        const QString to = data.filePath(name);
        if (::rename(Native(from).constData(), Native(to).constData()) != 0) {
            if (errno != ENOENT || Exists(from)) Fail("cannot rename", from, errno);
        }
        if (seam) seam(ReplaceStep::FileReplaced, name);
    }
    for (const QString& name : plan.removed) {
        RemoveFile(data.filePath(name));
        if (seam) seam(ReplaceStep::FileRemoved, name);
    }
    FlushFolder(data.path());
}

} // namespace

ReplacementLock::ReplacementLock(const QString& folder) {
    do {
        fd_ = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return;
    // A file system without locks (some network shares) leaves the folder unheld, as the
    // archive's own locks do there.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

ReplacementLock::~ReplacementLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

void FlushFolder(const QString& folder) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems cannot flush a folder (EINVAL); their renames are as durable as
    // they get.
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0 && error != EINVAL) Fail("cannot flush", folder, error);
}

QString MakeStagingFolder(const QString& folder) {
    const QDir data(folder);
    const QString staging = data.filePath(kStagingFolderName);
    QDir(staging).removeRecursively();
    if (::mkdir(Native(staging).constData(), 0777) != 0) Fail("cannot create", staging, errno);
    return staging;
}

void CommitReplacement(const QString& folder, const ReplacementPlan& plan,
                       const ReplaceSeam& seam) {
    const QDir data(folder);
    const QString staging = data.filePath(kStagingFolderName);
    for (const QString& name : plan.replaced + plan.removed)
        if (!PlainName(name)) throw ArchiveError("not a plain file name: " + name.toStdString());
    // The staged files are on the disk, names included, before the intent points at them.
    FlushFolder(staging);
    const QString written = QDir(staging).filePath(kIntentFileName);
    const QString intent = data.filePath(kIntentFileName);
    WriteFlushed(written, IntentText(plan));
    if (::rename(Native(written).constData(), Native(intent).constData()) != 0)
        Fail("cannot rename", written, errno);
    FlushFolder(folder);
    if (seam) seam(ReplaceStep::IntentWritten, kIntentFileName);

    Apply(data, plan, seam);
    RemoveFile(intent);
    FlushFolder(folder);
    if (seam) seam(ReplaceStep::IntentRemoved, kIntentFileName);
    QDir(staging).removeRecursively();
}

bool FinishReplacement(const QString& folder) {
    const QDir data(folder);
    const QString intent = data.filePath(kIntentFileName);
    const QString staging = data.filePath(kStagingFolderName);
    if (!Exists(intent) && !Exists(staging)) return false;

    // A replacement still running holds the lock: once it is over, there is nothing left.
    const ReplacementLock lock(folder);
    QFile file(intent);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.read(kIntentLimit + 1);
        file.close();
        // The intent took its name whole; one that does not read as one was never the
        // program's, and the files it would name are left as they are.
        if (const std::optional<ReplacementPlan> plan = ParseIntent(text)) Apply(data, *plan, {});
        RemoveFile(intent);
        FlushFolder(folder);
    } else if (Exists(intent)) {
        Fail("cannot read", intent, EACCES);
    }
    QDir(staging).removeRecursively();
    return true;
}

} // namespace archive
