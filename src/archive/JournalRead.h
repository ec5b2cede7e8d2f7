#pragma once

#include "archive/ArchiveFile.h"
#include "archive/JournalFormat.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace archive {

// The reading of the stock book beside an archive. A missing book has no rows; every
// other failure to read it throws ArchiveError.

// The whole book as it stands in the file; empty when there is none.
QByteArray ReadJournalBytes(const QString& archivePath);

// The book read for a long pass over every line, on two threads, so a long book is never
// held whole: the book is cut into pieces of about `piece` bytes of whole lines, and two
// neighbouring pieces are read and worked at once (InPairsOnTwoThreads); a piece small
// enough to stay in a core's cache between its reading and its working. work(lines, worker)
// runs on either thread with one piece's lines, each with its line feed (a last line
// without one is still being written and left out); `worker` is 0 or 1, never used by two
// threads at once, so that each keeps what it makes apart. done(worker) then runs on the
// calling thread for each piece, in the book's order, before the next two are read. What
// is there when the pass starts is read: a row appended meanwhile is not. `progress`, when
// given, hears the bytes read before the first piece and after each two; false when it
// called the reading off. A failure on either thread is thrown on the calling one. A test
// makes `piece` small to see lines cut between pieces.
constexpr qsizetype kJournalPiece = 256 << 10;
bool ForEachJournalPiece(const QString& archivePath,
                         const std::function<void(QByteArrayView lines, int worker)>& work,
                         const std::function<void(int worker)>& done,
                         const ReadProgress& progress = {},
                         qsizetype piece = kJournalPiece);

// The book read in two halves at once, each on a thread of its own, for a pass whose two
// halves are worked apart and their results joined at the end: work(lines, half) runs for
// the first half's pieces in order on one thread (half 0) and for the second half's on the
// other (half 1), with whole lines as ForEachJournalPiece gives them. For a pass that only
// works the rows after a day (`busyAfter`, a DayNumber), the halves share those rows, as
// far as the book is in date order, as it is written; otherwise its bytes. A failure on
// either thread is thrown on the calling one, once both have stopped.
void ForEachJournalHalf(const QString& archivePath,
                        const std::function<void(QByteArrayView lines, int half)>& work,
                        int busyAfter = 0, qsizetype piece = kJournalPiece);

// Every row of the journal beside the archive, in file order.
std::vector<JournalRow> ReadJournal(const QString& archivePath);
// The date of the journal's first row: from then on, every change is recorded.
std::optional<QDate> JournalStart(const QString& archivePath);

// Every row of one slot, in file order (oldest first). The journal is read a block at a
// time: `progress`, when given, hears how many of its bytes are read; nothing when it
// called the reading off.
std::optional<std::vector<JournalRow>> JournalRowsOf(const QString& archivePath, qint64 slot,
                                                     const ReadProgress& progress = {});

// The last row of one slot, from the end of the journal.
std::optional<JournalRow> LastRowOf(const QString& archivePath, qint64 slot);

} // namespace archive
