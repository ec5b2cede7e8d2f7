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

// Calls visit(line) for every whole line of the book beside the archive, as ForEachLine
// does, reading it a few megabytes at a time, so a long book is never held whole: the line
// lies in the reader's buffer and is good only for the length of the call. `progress`, when
// given, hears the bytes read before the first block and after each. False when it called
// the reading off. `block` is the size of a read: a test makes it small to see lines cut
// between two reads.
constexpr qsizetype kJournalBlock = 4 << 20;
bool ForEachJournalLine(const QString& archivePath,
                        const std::function<void(QByteArrayView)>& visit,
                        const ReadProgress& progress = {}, qsizetype block = kJournalBlock);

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
