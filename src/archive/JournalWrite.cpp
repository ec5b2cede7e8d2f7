#include "archive/JournalWrite.h"

#include "archive/Companion.h"
#include "archive/ErrorLog.h"
#include "archive/JournalRead.h"
#include "archive/Numbers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace archive {

namespace {

bool IsBlankCard(const recordtype& r) {
    // Made once: building it sets every field from its text, and a batch asks per row.
    static const recordtype blank = recordtype::blankCard();
    return SameTexts(r, blank);
}

std::vector<FieldChange> Changes(const recordtype& before, const recordtype& after) {
    std::vector<FieldChange> out;
    for (const FieldInfo& f : Fields())
        if (before.raw(f.field) != after.raw(f.field))
            out.push_back({f.field, before.get(f.field), after.get(f.field)});
    return out;
}

Movement KindOf(Intent intent, bool appended, const recordtype& before,
                const std::vector<FieldChange>& changes, qint64 variation) {
    switch (intent) {
    case Intent::Delete:
        return Movement::Eliminazione;
    case Intent::Undo:
        return Movement::Annullamento;
    case Intent::Save:
        break;
    }
    // Typing a new card over a blank slot is how a slot is reused: a new card for the user.
    if (appended || IsBlankCard(before)) return Movement::Inserimento;
    const bool onlyStock = std::all_of(changes.begin(), changes.end(), [](const FieldChange& c) {
        return c.field == Field::varGiacenza || c.field == Field::varValore;
    });
    if (onlyStock && variation != 0) return variation > 0 ? Movement::Carico : Movement::Scarico;
    return Movement::Modifica;
}

// The stock book open on a descriptor of its own, closed on every path. Its writes and
// flushes go through the archive's port, so that one seam reaches every step of a change.
class Book {
public:
    Book(const QString& path, int flags, WritePort& port)
        : path_(path), port_(port), fd_(path, flags) {}

    bool isOpen() const { return fd_.isOpen(); }
    void close() { fd_.reset(); }
    qint64 size() const { return FileSize(fd_.get(), path_); }
    QByteArray readAt(qint64 offset, qint64 count) const {
        return ReadBytes(fd_.get(), offset, count, path_);
    }
    // Opened with O_APPEND, every write goes to the end of the file whatever offset it
    // names (so does pwrite on Linux); the offset given is the end as measured under the
    // archive's lock, for a port that wants to know.
    void append(const QByteArray& bytes, qint64 end) const {
        PutAt(port_, fd_.get(), bytes.constData(), bytes.size(), end, path_);
    }
    void flush() const { FlushFile(port_, fd_.get(), true, path_); }
    void truncate(qint64 size) const {
        TruncateFile(fd_.get(), size, path_);
        flush();
    }

private:
    QString path_;
    WritePort& port_;
    FileHandle fd_;
};

// The offset just after the last line feed before `end` (0 when there is none), read from
// the end in growing blocks: a row is a few kilobytes at most.
qint64 EndOfLastLine(const Book& j, qint64 end) {
    qint64 window = 4096;
    for (;;) {
        const qint64 from = std::max<qint64>(0, end - window);
        const QByteArray block = j.readAt(from, end - from);
        const qsizetype nl = block.lastIndexOf('\n');
        if (nl >= 0) return from + nl + 1;
        if (from == 0) return 0;
        window *= 4;
    }
}

void ApplyBefore(recordtype& card, const JournalRow& row) {
    for (const FieldChange& c : row.changes)
        card.set(c.field, c.before);
}

bool HasAfter(const recordtype& card, const JournalRow& row) {
    for (const FieldChange& c : row.changes)
        if (card.get(c.field) != c.after) return false;
    return true;
}

// The card a row leaves behind, when the row appended it.
recordtype AppendedCard(const JournalRow& row) {
    recordtype card;
    for (const FieldChange& c : row.changes)
        card.set(c.field, c.after);
    return card;
}

// Brings the card of one row to the row's Dopo texts, as the row's change would have left
// it; a card already there is written the same again.
void FinishRow(ArchiveFile& file, const JournalRow& row) {
    const qint64 count = file.count();
    if (row.slot < 1 || row.slot > count + (row.appended ? 1 : 0)) return;
    recordtype card;
    if (row.appended) {
        card = AppendedCard(row);
    } else {
        file.seek(row.slot - 1);
        file.read(card);
        for (const FieldChange& c : row.changes)
            card.set(c.field, c.after);
    }
    file.seek(row.slot - 1);
    file.write(card);
}

// Where a batch's rows begin and end in the stock book, as its mark names them.
struct BatchMark {
    qint64 start = 0;
    qint64 end = 0;
};

QByteArray MarkText(const BatchMark& mark) {
    return QByteArray::number(mark.start) + ' ' + QByteArray::number(mark.end) + '\n';
}

// Nothing for a mark cut short while it was written.
std::optional<BatchMark> ParseMark(const QByteArray& text) {
    if (!text.endsWith('\n')) return std::nullopt;
    const QList<QByteArray> parts = text.trimmed().split(' ');
    if (parts.size() != 2) return std::nullopt;
    bool startOk = false;
    bool endOk = false;
    const BatchMark mark{parts[0].toLongLong(&startOk), parts[1].toLongLong(&endOk)};
    if (!startOk || !endOk || mark.start < 0 || mark.end < mark.start) return std::nullopt;
    return mark;
}

void RemoveMark(const QString& markPath) {
    if (::unlink(QFile::encodeName(markPath).constData()) != 0 && errno != ENOENT)
        ThrowFileError("cannot remove", markPath, errno);
}

// The rows of a batch, when every one of them is in the book whole; nothing when the batch
// was cut before its rows were all written.
std::optional<std::vector<JournalRow>> RowsOfBatch(const Book& j, const BatchMark& mark) {
    if (j.size() != mark.end) return std::nullopt;
    const QByteArray bytes = j.readAt(mark.start, mark.end - mark.start);
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) return std::nullopt;
    std::vector<JournalRow> rows;
    bool whole = true;
    bool first = true;
    ForEachLine(bytes, [&](QByteArrayView line) {
        std::optional<JournalRow> row = ParseJournalLine(line);
        // The book's heading comes first in a book the batch began.
        const bool heading =
            mark.start == 0 && first && line.toByteArray() + '\n' == JournalHeading();
        first = false;
        if (!row && !heading) whole = false;
        if (row && whole) rows.push_back(std::move(*row));
    });
    if (!whole) return std::nullopt;
    return rows;
}

// A batch of changes (WriteCards) puts all of its rows in the stock book, flushed at once,
// before it writes any of its cards, so more than the last row can be ahead of the archive.
// Before its first row a mark beside the book, flushed, names where its rows begin and
// end; it goes once the cards are on the disk. Finding the mark, an opening finishes every
// row of the batch when the book holds them all (a row finished twice leaves its card as
// once), or else cuts the book back to where the batch began: its cards were not touched
// yet. A mark cut short was written before any row, and only goes. With `apply` false it
// only says whether there is a mark.
bool FinishBatch(ArchiveFile& file, bool apply) {
    const QString markPath = BatchMarkPathBeside(file.path());
    FileHandle markFile(markPath, O_RDONLY);
    if (!markFile.isOpen()) {
        if (errno == ENOENT) return false;
        ThrowFileError("cannot open", markPath, errno);
    }
    if (!apply) return true;
    const std::optional<BatchMark> mark = ParseMark(ReadBytes(markFile.get(), 0, 64, markPath));
    markFile.reset();
    const QString path = JournalPathBeside(file.path());
    const Book j(path, O_RDWR, file.port());
    if (mark && j.isOpen()) {
        if (const std::optional<std::vector<JournalRow>> rows = RowsOfBatch(j, *mark)) {
            for (const JournalRow& row : *rows)
                FinishRow(file, row);
            file.flush();
        } else if (j.size() > mark->start) {
            j.truncate(mark->start);
        }
    } else if (!j.isOpen() && errno != ENOENT) {
        ThrowFileError("cannot open", path, errno);
    }
    RemoveMark(markPath);
    return true;
}

// The work of RecoverJournal; with `apply` false it only says whether there is any, and
// writes nothing.
bool FinishLastRow(ArchiveFile& file, bool apply) {
    if (FinishBatch(file, apply)) return true;
    const QString path = JournalPathBeside(file.path());
    const Book j(path, apply ? O_RDWR : O_RDONLY, file.port());
    if (!j.isOpen()) {
        if (errno == ENOENT) return false;
        ThrowFileError("cannot open", path, errno);
    }
    qint64 size = j.size();
    if (size == 0) return false;
    // A row not ended by its line feed was cut while it was written: the card was not
    // touched yet (it is written only after its row is on the disk), so the row goes.
    const QByteArray last = j.readAt(size - 1, 1);
    if (last != "\n") {
        if (!apply) return true;
        size = EndOfLastLine(j, size);
        j.truncate(size);
        if (size == 0) return true;
    }
    const qint64 start = EndOfLastLine(j, size - 1);
    QByteArray line = j.readAt(start, size - 1 - start);
    if (line.endsWith('\r')) line.chop(1);
    const std::optional<JournalRow> row = ParseJournalLine(line);
    if (!row) return false; // the heading, or a line someone edited by hand: nothing to finish

    // The row is on the disk, so its change is reported done: the card is brought to it.
    const qint64 count = file.count();
    if (row->appended) {
        if (row->slot > count + 1) return false;
        const recordtype expected = AppendedCard(*row);
        if (row->slot <= count) {
            recordtype current;
            file.seek(row->slot - 1);
            file.read(current);
            if (SameTexts(current, expected)) return false;
        }
        if (!apply) return true;
        file.seek(row->slot - 1);
        file.write(expected);
        file.flush();
        return true;
    }
    if (row->slot > count) return false;
    recordtype card;
    file.seek(row->slot - 1);
    file.read(card);
    if (HasAfter(card, *row)) return false;
    if (!apply) return true;
    for (const FieldChange& c : row->changes)
        card.set(c.field, c.after);
    file.seek(row->slot - 1);
    file.write(card);
    file.flush();
    return true;
}

} // namespace

void RecoverJournal(ArchiveFile& file) {
    FinishLastRow(file, true);
}

bool JournalNeedsRecovery(ArchiveFile& file) {
    return FinishLastRow(file, false);
}

void OpenArchive(ArchiveFile& file) {
    file.open();
    try {
        // A journalled write cut short by a crash is finished before anyone reads the
        // archive. Only then is the exclusive lock taken: while a backup holds the shared
        // one for a long copy, opening the archive to read a card must not wait for it.
        if (!JournalExistsBeside(file.path()) &&
            !QFileInfo::exists(BatchMarkPathBeside(file.path())))
            return;
        const bool needed = JournalNeedsRecovery(file);
        file.seek(0);
        if (!needed) return;
        // A change cut short cannot be finished where nothing may be written: reading on
        // would show cards that disagree with the stock book.
        file.requireWritable();
        ArchiveFile::ExclusiveScope scope(file);
        RecoverJournal(file);
        file.seek(0);
    } catch (...) {
        file.close();
        throw;
    }
}

namespace {

// The stock book open for appending one row: its size before the row, and whether this
// write made the file.
struct JournalSpot {
    std::unique_ptr<Book> book;
    qint64 size = 0;
    bool created = false;
};

JournalSpot OpenJournalForAppend(const QString& path, WritePort& port) {
    JournalSpot spot;
    spot.book = std::make_unique<Book>(path, O_WRONLY | O_APPEND, port);
    if (!spot.book->isOpen() && errno == ENOENT) {
        spot.book = std::make_unique<Book>(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, port);
        spot.created = spot.book->isOpen();
        // Made meanwhile by a copy on a file system without locks: it is appended to as well.
        if (!spot.book->isOpen() && errno == EEXIST)
            spot.book = std::make_unique<Book>(path, O_WRONLY | O_APPEND, port);
    }
    if (!spot.book->isOpen()) ThrowFileError("cannot open", path, errno);
    spot.size = spot.book->size();
    return spot;
}

// Takes the stock book back to its size before a row that is not to count, flushed; a book
// this write made goes altogether. A failure here is logged (and false returned): the row
// then stays, and the next opening finishes its change.
bool TakeBackRow(JournalSpot& spot, const QString& path) {
    try {
        if (spot.created) {
            spot.book->close();
            if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
                ThrowFileError("cannot remove", path, errno);
            return true;
        }
        spot.book->truncate(spot.size);
        return true;
    } catch (const ArchiveError& e) {
        LogCaught("WriteCard: taking back the row", e);
        return false;
    }
}

// The mark of a batch about to write its rows, flushed before the first of them.
void WriteMark(const QString& markPath, const BatchMark& mark, WritePort& port) {
    const FileHandle fd(markPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd.isOpen()) ThrowFileError("cannot create", markPath, errno);
    const QByteArray text = MarkText(mark);
    PutAt(port, fd.get(), text.constData(), text.size(), 0, markPath);
    FlushFile(port, fd.get(), true, markPath);
}

// The mark removed after the batch is whole or taken back; one left behind is only finished
// again (or cut again, to nothing) by the next opening.
void DropMark(const QString& markPath) {
    try {
        RemoveMark(markPath);
    } catch (const ArchiveError& e) {
        LogCaught("WriteCards: removing the mark", e);
    }
}

// Runs of neighbouring slots in `count` slots in order (slotAt(i) for each), at most `longest`
// long: `run` is given each run's first index and length.
template <typename SlotAt, typename Run>
void ForEachSlotRun(size_t count, SlotAt slotAt, size_t longest, Run run) {
    for (size_t i = 0; i < count;) {
        size_t n = 1;
        while (i + n < count && n < longest && slotAt(i + n) == slotAt(i) + qint64(n))
            ++n;
        run(i, n);
        i += n;
    }
}

// Cards of neighbouring slots are read and written a few hundred at a time, in one call.
constexpr size_t kSlotRun = 256;

// The time of the book's rows, to the second.
QDateTime WholeSecond(const QDateTime& when) {
    return QDateTime(when.date(),
                     QTime(when.time().hour(), when.time().minute(), when.time().second()));
}

// The row of a change of slot `target` from `before` to `card`; nothing when an overwrite
// changes no text.
std::optional<JournalRow> RowOf(qint64 target, bool appended, const recordtype& before,
                                const recordtype& card, Intent intent, const QString& causale,
                                const QDateTime& when) {
    std::vector<FieldChange> changes = Changes(before, card);
    if (!appended && changes.empty()) return std::nullopt;
    JournalRow row;
    // Made once per batch by the caller where it can: each new local time asks the C library
    // for the time zone again.
    row.when = when.time().msec() == 0 ? when : WholeSecond(when);
    row.slot = target;
    row.code = Trim(!appended && IsBlankCard(card) ? before.get(Field::varCodice)
                                                   : card.get(Field::varCodice));
    const qint64 stockBefore = appended ? 0 : StockOf(before.get(Field::varGiacenza));
    row.stock = StockOf(card.get(Field::varGiacenza));
    row.variation = row.stock - stockBefore;
    row.kind = KindOf(intent, appended, before, changes, row.variation);
    row.causale = Trim(causale);
    row.appended = appended;
    row.changes = std::move(changes);
    return row;
}

} // namespace

WriteResult WriteCard(ArchiveFile& file, std::optional<qint64> slot, const recordtype& card,
                      Intent intent, const QString& causale, const QDateTime& when,
                      const recordtype* expected) {
    ArchiveFile::ExclusiveScope scope(file);
    // Another copy may have been cut short since this one opened the archive.
    RecoverJournal(file);

    const qint64 count = file.count();
    const bool appended = !slot.has_value();
    recordtype before;
    if (!appended) {
        if (*slot < 1 || *slot > count)
            throw ArchiveError("no card " + std::to_string(*slot) + " in " +
                               file.path().toStdString());
        file.seek(*slot - 1);
        file.read(before);
        if (expected && std::memcmp(before.data(), expected->data(), kRecordSize) != 0)
            return {*slot, std::nullopt, true};
    }
    const qint64 target = appended ? count + 1 : *slot;
    std::optional<JournalRow> made = RowOf(target, appended, before, card, intent, causale, when);
    if (!made) return {target, std::nullopt};
    const JournalRow& row = *made;

    // The previous change's card must be on the disk before a row can follow its row:
    // recovery only ever finishes the last one. Should this fail, nothing of this change
    // has been written yet.
    file.flush();

    // From the first byte of the row on, a failure takes back what was written before the
    // error goes on, so that a change reported as not saved is not in the archive or the
    // stock book, and is not finished by the next opening either.
    const QString path = JournalPathBeside(file.path());
    JournalSpot spot = OpenJournalForAppend(path, file.port());
    try {
        QByteArray bytes = JournalLine(row);
        if (spot.size == 0) bytes.prepend(JournalHeading());
        spot.book->append(bytes, spot.size);
        // From here on the change counts as made: a crash is finished by recovery.
        spot.book->flush();
    } catch (const ArchiveError& e) {
        LogCaught("WriteCard: the row", e);
        TakeBackRow(spot, path);
        throw;
    }
    try {
        file.seek(target - 1);
        file.write(card);
    } catch (const ArchiveError& e) {
        // The archive refused the card (a full disk, a file at its size limit, a failing
        // disk), maybe after part of it was written. The card goes back first and is
        // flushed, and only then its row: a crash in between leaves the row over a whole
        // old card, which the next opening finishes into the new card, never a torn one.
        LogCaught("WriteCard: the card", e);
        try {
            if (appended) {
                file.truncate(count);
            } else {
                file.seek(target - 1);
                file.write(before);
                file.flush();
            }
            TakeBackRow(spot, path);
        } catch (const ArchiveError& again) {
            // The row stays, and the next opening finishes the change it records.
            LogCaught("WriteCard: putting the card back", again);
        }
        throw;
    }
    // The companion of the lists, in the same locked step; left stale should it fail.
    KeepCompanion(file, target, card, spot.size);
    return {target, row};
}

std::vector<WriteResult> WriteCards(ArchiveFile& file, const std::vector<CardChange>& changes,
                                    const QString& causale, const QDateTime& when) {
    ArchiveFile::ExclusiveScope scope(file);
    RecoverJournal(file);

    const qint64 count = file.count();
    std::vector<WriteResult> results;
    results.reserve(changes.size());
    // The slots the batch changes as it leaves them (the cards of `changes`), and as they
    // were before it.
    std::map<qint64, const recordtype*> after;
    std::map<qint64, recordtype> before;
    qint64 end = count;
    QByteArray rows;
    rows.reserve(qsizetype(changes.size()) * 1024);
    const QByteArray stamp = JournalStamp(when);
    const QDateTime second = WholeSecond(when);
    // The stored cards the batch changes, read first in runs of neighbouring slots: an import
    // updating its cards in their order reads them in a few reads, not one each.
    {
        std::vector<qint64> stored;
        for (const CardChange& change : changes)
            if (change.slot && *change.slot >= 1 && *change.slot <= count)
                stored.push_back(*change.slot);
        std::sort(stored.begin(), stored.end());
        stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
        std::vector<recordtype> run;
        ForEachSlotRun(
            stored.size(), [&](size_t k) { return stored[k]; }, kSlotRun,
            [&](size_t i, size_t n) {
                const int got = file.readManyAt(stored[i] - 1, run, int(n));
                for (int k = 0; k < got; ++k)
                    before.emplace(stored[i] + k, run[size_t(k)]);
            });
    }
    for (const CardChange& change : changes) {
        const bool appended = !change.slot.has_value();
        const qint64 target = appended ? end + 1 : *change.slot;
        recordtype current;
        if (!appended) {
            if (target < 1 || target > end)
                throw ArchiveError("no card " + std::to_string(target) + " in " +
                                   file.path().toStdString());
            if (const auto it = after.find(target); it != after.end()) {
                current = *it->second;
            } else if (const auto read = before.find(target); read != before.end()) {
                current = read->second;
            } else {
                file.seek(target - 1);
                file.read(current);
                before.emplace(target, current);
            }
            if (change.expected &&
                std::memcmp(current.data(), change.expected->data(), kRecordSize) != 0) {
                results.push_back({target, std::nullopt, true});
                continue;
            }
        }
        std::optional<JournalRow> row =
            RowOf(target, appended, current, change.card, change.intent, causale, second);
        if (row) {
            AppendJournalLine(rows, *row, stamp);
            after[target] = &change.card;
            end = std::max(end, target);
        }
        results.push_back({target, std::move(row)});
    }
    if (rows.isEmpty()) return results;
    // The cards the batch leaves, in slot order.
    std::vector<WrittenCard> written;
    written.reserve(after.size());
    for (const auto& [slot, card] : after)
        written.push_back({slot, card});

    // The last change's cards go to the disk before rows follow its rows.
    file.flush();
    const QString path = JournalPathBeside(file.path());
    const QString markPath = BatchMarkPathBeside(file.path());
    JournalSpot spot = OpenJournalForAppend(path, file.port());
    if (spot.size == 0) rows.prepend(JournalHeading());
    try {
        WriteMark(markPath, {spot.size, spot.size + rows.size()}, file.port());
        spot.book->append(rows, spot.size);
        // From here on the batch counts as made: a crash is finished by recovery.
        spot.book->flush();
    } catch (const ArchiveError& e) {
        LogCaught("WriteCards: the rows", e);
        if (TakeBackRow(spot, path)) DropMark(markPath);
        throw;
    }
    try {
        // In slot order, so the new cards follow one another at the end of the file; cards
        // of slots next to one another go in one write.
        std::vector<const recordtype*> run;
        ForEachSlotRun(
            written.size(), [&](size_t k) { return written[k].slot; }, kSlotRun,
            [&](size_t i, size_t n) {
                run.clear();
                for (size_t k = i; k < i + n; ++k)
                    run.push_back(written[k].card);
                file.seek(written[i].slot - 1);
                file.writeRun(run);
            });
        file.flush();
    } catch (const ArchiveError& e) {
        // As for one card: the old cards go back and are flushed before the rows go, and
        // should that fail the mark stays, so the next opening finishes the batch.
        LogCaught("WriteCards: the cards", e);
        try {
            if (end > count) file.truncate(count);
            // Only the slots the batch wrote: the others were read and left as they were.
            for (const auto& [slot, card] : before) {
                if (!after.contains(slot)) continue;
                file.seek(slot - 1);
                file.write(card);
            }
            file.flush();
            if (TakeBackRow(spot, path)) DropMark(markPath);
        } catch (const ArchiveError& again) {
            LogCaught("WriteCards: putting the cards back", again);
        }
        throw;
    }
    // The companion of the lists, in the same locked step, before the mark goes: a crash
    // in between leaves it proving a state recovery then changes, so stale, never wrong.
    KeepCompanion(file, written, spot.size);
    DropMark(markPath);
    return results;
}

std::optional<WriteResult> UndoLastChange(ArchiveFile& file, qint64 slot, const QDateTime& when,
                                          const QString& causale) {
    ArchiveFile::ExclusiveScope scope(file);
    RecoverJournal(file);
    const std::optional<JournalRow> last = LastRowOf(file.path(), slot);
    if (!last) return std::nullopt;
    if (slot > file.count())
        throw ArchiveError("no card " + std::to_string(slot) + " in " + file.path().toStdString());
    recordtype card;
    file.seek(slot - 1);
    file.read(card);
    // A card that was added has no earlier content: its slot stays, as the blank card.
    if (last->appended)
        card = recordtype::blankCard();
    else
        ApplyBefore(card, *last);
    return WriteCard(file, slot, card, Intent::Undo, causale, when);
}

} // namespace archive
