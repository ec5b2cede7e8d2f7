#include "archive/JournalRead.h"

#include "archive/Days.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace archive {

namespace {

// The start of the last whole line of `bytes` that ends before `end`, or -1.
qsizetype LineStartBefore(const QByteArray& bytes, qsizetype end) {
    if (end <= 0) return -1;
    const qsizetype nl = bytes.lastIndexOf('\n', end - 1);
    return nl + 1;
}

// The book open for reading; not open when there is none.
FileHandle OpenToRead(const QString& path) {
    FileHandle j(path, O_RDONLY);
    if (!j.isOpen() && errno != ENOENT) ThrowFileError("cannot open", path, errno);
    return j;
}

} // namespace

bool ForEachJournalLine(const QString& archivePath,
                        const std::function<void(QByteArrayView)>& visit,
                        const ReadProgress& progress, qsizetype block) {
    // Large reads keep the system calls few; the lines are split where they lie in the
    // buffer, and only the piece of a line cut at the end of a block is moved.
    const qsizetype kBlock = std::max<qsizetype>(block, 2);
    const QString path = JournalPathBeside(archivePath);
    const FileHandle j = OpenToRead(path);
    // What is there when the reading starts: a row appended meanwhile is not read.
    const qint64 size = j.isOpen() ? FileSize(j.get(), path) : 0;
    if (progress && !progress(0, size)) return false;
    QByteArray buffer;
    qsizetype kept = 0; // the start of a line cut at the end of the last block
    qint64 at = 0;
    while (at < size) {
        // Each read is a whole block after what was kept of the last one.
        const qint64 wanted = std::min<qint64>(kBlock, size - at);
        if (buffer.size() < kept + wanted) buffer.resize(kept + wanted);
        const qint64 got = ReadAt(j.get(), buffer.data() + kept, wanted, at, path);
        if (got == 0) break; // the file got shorter meanwhile
        at += got;
        const char* const first = buffer.constData();
        const char* const end = first + kept + got;
        const char* start = first;
        while (const void* found = std::memchr(start, '\n', size_t(end - start))) {
            const char* const nl = static_cast<const char*>(found);
            const char* const stop = nl > start && nl[-1] == '\r' ? nl - 1 : nl;
            visit(QByteArrayView(start, stop - start));
            start = nl + 1;
        }
        kept = end - start;
        if (kept > 0 && start != first) std::memmove(buffer.data(), start, size_t(kept));
        if (progress && !progress(at, size)) return false;
    }
    return true;
}

QByteArray ReadJournalBytes(const QString& archivePath) {
    const QString path = JournalPathBeside(archivePath);
    const FileHandle j = OpenToRead(path);
    if (!j.isOpen()) return {};
    return ReadBytes(j.get(), 0, FileSize(j.get(), path), path);
}

std::vector<JournalRow> ReadJournal(const QString& archivePath) {
    const QByteArray bytes = ReadJournalBytes(archivePath);
    std::vector<JournalRow> rows;
    ForEachLine(bytes, [&](QByteArrayView line) {
        if (std::optional<JournalRow> row = ParseJournalLine(line)) rows.push_back(std::move(*row));
    });
    return rows;
}

std::optional<QDate> JournalStart(const QString& archivePath) {
    const QString path = JournalPathBeside(archivePath);
    const FileHandle j = OpenToRead(path);
    if (!j.isOpen()) return std::nullopt;
    // The heading and the first row are well inside the first block.
    const QByteArray head =
        ReadBytes(j.get(), 0, std::min<qint64>(FileSize(j.get(), path), 256 * 1024), path);
    std::optional<QDate> start;
    ForEachLine(head, [&](QByteArrayView line) {
        if (start) return;
        JournalColumns col;
        if (SplitJournalColumns(line, col, 1) != 1) return;
        const QDate d = QDate::fromString(QString::fromLatin1(col[kColData]), kDayFormat);
        if (d.isValid()) start = d;
    });
    return start;
}

std::optional<std::vector<JournalRow>> JournalRowsOf(const QString& archivePath, qint64 slot,
                                                     const ReadProgress& progress) {
    const QByteArray wanted = QByteArray::number(slot);
    std::vector<JournalRow> rows;
    const bool read = ForEachJournalLine(
        archivePath,
        [&](QByteArrayView line) {
            JournalColumns col;
            if (SplitJournalColumns(line, col, 3) != 3 || col[kColScheda] != wanted) return;
            if (std::optional<JournalRow> row = ParseJournalLine(line))
                rows.push_back(std::move(*row));
        },
        progress);
    if (!read) return std::nullopt;
    return rows;
}

std::optional<JournalRow> LastRowOf(const QString& archivePath, qint64 slot) {
    const QByteArray bytes = ReadJournalBytes(archivePath);
    const QByteArray wanted = QByteArray::number(slot);
    qsizetype end = bytes.lastIndexOf('\n');
    while (end > 0) {
        const qsizetype start = LineStartBefore(bytes, end);
        QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        JournalColumns col;
        if (SplitJournalColumns(line, col, 3) == 3 && col[kColScheda] == wanted)
            if (std::optional<JournalRow> row = ParseJournalLine(line)) return row;
        end = start - 1;
    }
    return std::nullopt;
}

} // namespace archive
