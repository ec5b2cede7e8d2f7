#include "archive/JournalWrite.h"

#include "archive/Companion.h"
#include "archive/ErrorLog.h"
#include "archive/JournalRead.h"
#include "archive/Numbers.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace archive {

namespace {

bool SameTexts(const recordtype& a, const recordtype& b) {
    for (const FieldInfo& f : Fields())
        if (a.raw(f.field) != b.raw(f.field)) return false;
    return true;
}

bool IsBlankCard(const recordtype& r) {
    return SameTexts(r, recordtype::blankCard());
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

// The work of RecoverJournal; with `apply` false it only says whether there is any, and
// writes nothing.
bool FinishLastRow(ArchiveFile& file, bool apply) {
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
        if (!JournalExistsBeside(file.path())) return;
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
// this write made goes altogether. A failure here is logged: the row then stays, and the
// next opening finishes its change.
void TakeBackRow(JournalSpot& spot, const QString& path) {
    try {
        if (spot.created) {
            spot.book->close();
            if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
                ThrowFileError("cannot remove", path, errno);
            return;
        }
        spot.book->truncate(spot.size);
    } catch (const ArchiveError& e) {
        LogCaught("WriteCard: taking back the row", e);
    }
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
    const std::vector<FieldChange> changes = Changes(before, card);
    const qint64 target = appended ? count + 1 : *slot;
    if (!appended && changes.empty()) return {target, std::nullopt};

    JournalRow row;
    row.when = QDateTime(when.date(),
                         QTime(when.time().hour(), when.time().minute(), when.time().second()));
    row.slot = target;
    row.code = Trim(IsBlankCard(card) && !appended ? before.get(Field::varCodice)
                                                   : card.get(Field::varCodice));
    const qint64 stockBefore = appended ? 0 : StockOf(before.get(Field::varGiacenza));
    row.stock = StockOf(card.get(Field::varGiacenza));
    row.variation = row.stock - stockBefore;
    row.kind = KindOf(intent, appended, before, changes, row.variation);
    row.causale = Trim(causale);
    row.appended = appended;
    row.changes = changes;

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
