#include "archive/JournalRead.h"

#include "archive/Days.h"

#include <algorithm>
#include <cerrno>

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

// Calls visit(line) for every whole line of the journal beside the archive, as
// ForEachLine does, reading it a few megabytes at a time; `progress`, when given, hears the
// bytes read before the first block and after each. False when it called the reading off.
// A missing journal has no lines.
template <typename Visit>
bool ForEachJournalLine(const QString& archivePath, Visit visit, const ReadProgress& progress) {
    constexpr qint64 kBlock = 4 << 20;
    const QString path = JournalPathBeside(archivePath);
    const FileHandle j = OpenToRead(path);
    // What is there when the reading starts: a row appended meanwhile is not read.
    const qint64 size = j.isOpen() ? FileSize(j.get(), path) : 0;
    if (progress && !progress(0, size)) return false;
    QByteArray lines;
    qint64 at = 0;
    while (at < size) {
        const QByteArray block = ReadBytes(j.get(), at, std::min(kBlock, size - at), path);
        if (block.isEmpty()) break; // the file got shorter meanwhile
        at += block.size();
        // The line cut at the end of the block waits for the rest in the next one.
        const qsizetype whole = block.lastIndexOf('\n') + 1;
        lines.append(block.constData(), whole);
        ForEachLine(lines, visit);
        lines = block.sliced(whole);
        if (progress && !progress(at, size)) return false;
    }
    return true;
}

} // namespace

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
