#pragma once

#include "archive/ArchiveFile.h"
#include "archive/Record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace archive {

class ArchiveFile;

// The stock book "Movimenti.csv" beside the archive: one line per change of a card, never
// rewritten, UTF-8, ";" between the columns
//
//     Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale;Prima;Dopo
//
// Prima and Dopo hold the texts of the fields the change touched, before and after it, as
// "Nome=testo" items separated by "|" ("Giacenza=5|Valore=12,50"); in a text "\" is written
// "\\", "|" is "\|", a line feed "\n" and a carriage return "\r". Prima is empty only when
// the change appended the card, which had no content before. From Prima a change can be
// undone and the archive rebuilt as it stood on any day; Dopo lets a change cut short by a
// crash be finished.
//
// A change is written in this order, under the archive's exclusive lock: the previous
// change's card is flushed to the disk, the new row is appended and flushed, then the card
// is written into the archive. So at any instant only the last row can be ahead of the
// archive, and it is finished (its Dopo texts written into its card) when the archive is
// next opened; a row cut half-way has not touched the archive yet and is removed.
enum class Movement { Inserimento, Modifica, Carico, Scarico, Eliminazione, Annullamento };

QString MovementName(Movement movement);
std::optional<Movement> MovementNamed(const QString& name);

// One field touched by a change.
struct FieldChange {
    Field field;
    QString before;
    QString after;

    bool operator==(const FieldChange&) const = default;
};

// One line of the stock book.
struct JournalRow {
    QDateTime when; // local time, to the second
    qint64 slot = 0;
    QString code; // the card's code after the change; for a card blanked, the code it had
    Movement kind = Movement::Modifica;
    qint64 variation = 0; // stock after minus stock before
    qint64 stock = 0;     // stock after
    QString causale;
    bool appended = false; // the change added the slot to the archive
    std::vector<FieldChange> changes;

    bool operator==(const JournalRow&) const = default;
};

// The journal file name and its path beside an archive.
inline const QString kJournalFileName = QStringLiteral("Movimenti.csv");
QString JournalPathBeside(const QString& archivePath);
bool JournalExistsBeside(const QString& archivePath);

// The heading line and the line of a row, each ending with a line feed.
QByteArray JournalHeading();
QByteArray JournalLine(const JournalRow& row);
// A line without its line feed; nothing for the heading or a line that is not a row.
std::optional<JournalRow> ParseJournalLine(QByteArrayView line);

// A stock text as a whole number: not a number counts as 0, decimals are rounded.
qint64 StockOf(const QString& text);

// The ways a card is written.
enum class Intent {
    Save,   // Inserimento, Modifica, or Carico/Scarico when only the stock (and its value) moved
    Delete, // Eliminazione
    Undo,   // Annullamento
};

// Where a test can cut a journalled write short, as a crash would: each stage is reached
// with that much of the change on the disk. The seam throws to stop there.
enum class WriteStage { RowHalfWritten, RowWritten, CardHalfWritten, CardWritten };
using CrashSeam = std::function<void(WriteStage)>;

struct WriteResult {
    qint64 slot = 0;
    // The row written; nothing when the card was already as asked, and nothing was written.
    std::optional<JournalRow> row;
    // The slot no longer held `expected`: another copy changed it, and nothing was written.
    bool changedElsewhere = false;
};

// Writes `card` over slot `slot`, or appends it when `slot` is empty, with its journal row,
// as one change under the archive's exclusive lock (see above). The file must be open.
// With `expected`, an overwrite goes ahead only while the slot still holds it, compared
// under the same lock. Throws ArchiveError when the archive or the journal cannot be
// written, or when `slot` names no card.
WriteResult WriteCard(ArchiveFile& file, std::optional<qint64> slot, const recordtype& card,
                      Intent intent, const QString& causale, const QDateTime& when,
                      const CrashSeam& seam = {}, const recordtype* expected = nullptr);

// Finishes or removes the journal's last row after a crash. Called with the archive's
// exclusive lock held (ArchiveFile::open does it).
void RecoverJournal(ArchiveFile& file);
// Whether RecoverJournal would find anything to do, found without writing or waiting for
// the exclusive lock: the state it looks at is one that only a writer that died leaves
// behind, and a live writer finishes its own row. Under the archive's plain read locks.
bool JournalNeedsRecovery(ArchiveFile& file);

// Every row of the journal beside the archive, in file order (none when it is missing).
// Throws ArchiveError when it cannot be read.
std::vector<JournalRow> ReadJournal(const QString& archivePath);
// The date of the journal's first row: from then on, every change is recorded.
std::optional<QDate> JournalStart(const QString& archivePath);

// Every row of one slot, in file order (oldest first). The journal is read a block at a
// time: `progress`, when given, hears how many of its bytes are read; nothing when it
// called the reading off. Throws ArchiveError when the journal cannot be read.
std::optional<std::vector<JournalRow>> JournalRowsOf(const QString& archivePath, qint64 slot,
                                                     const ReadProgress& progress = {});

// The last row of one slot, from the end of the journal.
std::optional<JournalRow> LastRowOf(const QString& archivePath, qint64 slot);

// Card `slot` back to its content before its last journalled change, written and
// journalled as Annullamento. An appended card becomes the blank card: its slot stays.
// Nothing when the card has no row. Throws ArchiveError.
std::optional<WriteResult> UndoLastChange(ArchiveFile& file, qint64 slot, const QDateTime& when,
                                          const QString& causale = {});

// The archive as it stood at the end of `day`: every card read, then the changes made after
// that day taken back from the newest. A card appended after it is left out. visit gets
// the cards in slot order; `progress`, when given, hears how far the pass has got. Returns
// false when `progress` called the pass off. Throws ArchiveError.
bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress = {});

// The movements command's output: the heading and the first eight columns of the rows that
// match, as they stand in the file. `code` empty means every card. Throws ArchiveError.
struct MovementFilter {
    QString code;
    std::optional<QDate> from;
    std::optional<QDate> to;
};
QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter);

// A date typed as GG/MM/AAAA; nothing when it is not a real day.
std::optional<QDate> ParseDay(const QString& text);
QString DayText(const QDate& day);

} // namespace archive
