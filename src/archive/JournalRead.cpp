#include "archive/JournalRead.h"

#include "archive/Days.h"
#include "archive/TwoThreads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <thread>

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

// The book open for a pass over it, and its size when the pass begins: a row appended
// meanwhile is not read. Not open, and empty, when there is no book.
struct BookToRead {
    explicit BookToRead(const QString& archivePath)
        : path(JournalPathBeside(archivePath)), file(OpenToRead(path)),
          size(file.isOpen() ? FileSize(file.get(), path) : 0) {}
    QString path;
    FileHandle file;
    qint64 size;
};

// Close enough to share out work between two threads.
constexpr qint64 kProbeEnough = 64 * 1024;

// The lines of the book that start at or after `from` and before `to`, up to the line feed
// of the last of them, read into `buffer`. Reading stops at `size`, the length the book had
// when the pass began; a line not ended by then is left out.
QByteArrayView LinesStartingIn(int fd, const QString& path, qint64 from, qint64 to, qint64 size,
                               QByteArray& buffer) {
    // The byte before `from` shows whether a line starts there: reading begins with it.
    const qint64 at = from > 0 ? from - 1 : 0;
    qint64 have = 0;
    qint64 tail = 64 * 1024; // past `to`, for the end of the line that crosses it
    qsizetype first = 0;
    if (from > 0) {
        const qint64 want = std::min(size, to) - at;
        buffer.resize(want);
        have = ReadAt(fd, buffer.data(), want, at, path);
        // A line starts after each line feed from the byte before `from` to the one before `to`.
        const void* nl = std::memchr(buffer.constData(), '\n', size_t(std::min(have, to - from)));
        if (nl == nullptr) return {};
        first = static_cast<const char*>(nl) - buffer.constData() + 1;
    }
    // The line that holds the byte before `to` is the last to start before it.
    const qsizetype last = to - 1 - at;
    for (;;) {
        const qint64 want = std::min(size, to + tail) - at;
        if (want > have) {
            if (buffer.size() < want) buffer.resize(want);
            const qint64 got = ReadAt(fd, buffer.data() + have, want - have, at + have, path);
            have += got;
            if (at + have < std::min(size, to + tail)) size = at + have; // it got shorter
        }
        const char* const bytes = buffer.constData();
        if (last < have) {
            if (const void* nl = std::memchr(bytes + last, '\n', size_t(have - last)))
                return QByteArrayView(bytes + first,
                                      static_cast<const char*>(nl) + 1 - (bytes + first));
        }
        if (at + have >= size) {
            // The end of the book: the lines up to its last line feed.
            const qsizetype end = QByteArrayView(bytes, have).lastIndexOf('\n') + 1;
            return end > first ? QByteArrayView(bytes + first, end - first) : QByteArrayView();
        }
        tail *= 2;
    }
}

// Where the first row of a day after `day` (a DayNumber) starts, were the book in date
// order: found by halving, a small read at each step. Only to share out work: a book out of
// order gives another place, never other rows.
qint64 FirstRowAfter(int fd, const QString& path, qint64 size, int day) {
    qint64 before = 0, after = size; // a row at `before` is of the day or earlier
    char probe[512];
    while (after - before > kProbeEnough) {
        const qint64 middle = before + (after - before) / 2;
        const qint64 got = ReadAt(fd, probe, sizeof probe, middle, path);
        const QByteArrayView bytes(probe, got);
        const qsizetype nl = bytes.indexOf('\n');
        // A row too long to show its day here: the rows around it decide.
        const int d = nl >= 0 && got - nl > 10 ? DayNumber(bytes.sliced(nl + 1, 10)) : -1;
        if (d > day)
            after = middle;
        else
            before = middle;
    }
    return before;
}

} // namespace

bool ForEachJournalPiece(const QString& archivePath,
                         const std::function<void(QByteArrayView lines, int worker)>& work,
                         const std::function<void(int worker)>& done,
                         const ReadProgress& progress, qsizetype piece) {
    const qint64 kPiece = std::max<qsizetype>(piece, 1);
    const BookToRead book(archivePath);
    const qint64 size = book.size;
    if (progress && !progress(0, size)) return false;
    QByteArray buffers[2];
    const qint64 pieces = (size + kPiece - 1) / kPiece;
    return InPairsOnTwoThreads(
        pieces,
        [&](qint64 p, int worker) {
            const qint64 from = p * kPiece;
            work(LinesStartingIn(book.file.get(), book.path, from, std::min(size, from + kPiece),
                                 size, buffers[worker]),
                 worker);
        },
        [&](qint64 p, int worker) {
            done(worker);
            // Heard after each pair, and after the last piece.
            if (worker == 1 || p + 1 == pieces)
                return !progress || progress(std::min(size, (p + 1) * kPiece), size);
            return true;
        });
}

void ForEachJournalHalf(const QString& archivePath,
                        const std::function<void(QByteArrayView lines, int half)>& work,
                        int busyAfter, qsizetype piece) {
    const qint64 kPiece = std::max<qsizetype>(piece, 1);
    const BookToRead book(archivePath);
    const qint64 size = book.size;
    if (size == 0) return;
    const auto readHalf = [&](qint64 from, qint64 to, int half) {
        QByteArray buffer;
        for (qint64 at = from; at < to; at = std::min(to, at + kPiece))
            work(LinesStartingIn(book.file.get(), book.path, at, std::min(to, at + kPiece), size,
                                 buffer),
                 half);
    };
    // A row after the day costs about twice as much as the reading of one: with `busy`
    // where those rows begin, the halves cost the same where this falls.
    const qint64 busy = FirstRowAfter(book.file.get(), book.path, size, busyAfter);
    const qint64 middle = 4 * busy <= 3 * size ? size / 2 + busy / 3 : 3 * size / 2 - busy;
    std::exception_ptr failed;
    {
        // Joined on the way out, a failure of this thread's half included.
        const std::jthread second([&] {
            try {
                readHalf(middle, size, 1);
            } catch (...) {
                failed = std::current_exception();
            }
        });
        readHalf(0, middle, 0);
    }
    if (failed) std::rethrow_exception(failed);
}

QByteArray ReadJournalBytes(const QString& archivePath) {
    const BookToRead book(archivePath);
    if (!book.file.isOpen()) return {};
    return ReadBytes(book.file.get(), 0, book.size, book.path);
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
    const BookToRead book(archivePath);
    if (!book.file.isOpen()) return std::nullopt;
    // The heading and the first row are well inside the first piece.
    const QByteArray head =
        ReadBytes(book.file.get(), 0, std::min<qint64>(book.size, kJournalPiece), book.path);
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
    // Each thread's rows apart, on cache lines of their own.
    struct alignas(64) Found {
        std::vector<JournalRow> rows;
    } found[2];
    const bool read = ForEachJournalPiece(
        archivePath,
        [&](QByteArrayView lines, int worker) {
            JournalColumns col;
            ForEachLine(lines, [&](QByteArrayView line) {
                if (SplitJournalColumns(line, col, 3) != 3 || col[kColScheda] != wanted) return;
                if (std::optional<JournalRow> row = ParseJournalLine(line))
                    found[worker].rows.push_back(std::move(*row));
            });
        },
        [&](int worker) {
            std::move(found[worker].rows.begin(), found[worker].rows.end(),
                      std::back_inserter(rows));
            found[worker].rows.clear();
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
