#pragma once

#include "archive/Record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace archive {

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
// crash be finished (archive/JournalWrite.h says how a change is written).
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
// The mark of a batch of changes being written (archive/JournalWrite.h), beside the book.
inline const QString kBatchMarkFileName = QStringLiteral("Movimenti.csv.lotto");
QString BatchMarkPathBeside(const QString& archivePath);

// The heading line and the line of a row, each ending with a line feed.
QByteArray JournalHeading();
QByteArray JournalLine(const JournalRow& row);
// The same line appended to `out`, its date and time given as JournalStamp made them: a
// batch of rows shares one moment, so it is written out once.
QByteArray JournalStamp(const QDateTime& when);
void AppendJournalLine(QByteArray& out, const JournalRow& row, QByteArrayView stamp);
// A line without its line feed; nothing for the heading or a line that is not a row.
std::optional<JournalRow> ParseJournalLine(QByteArrayView line);

// A stock text as a whole number: not a number counts as 0, decimals are rounded.
qint64 StockOf(const QString& text);

// A line's columns as they stand in the file, for the passes over a long book that look at
// a few columns of every line and parse only the rows they keep.
enum JournalColumn : int {
    kColData,
    kColOra,
    kColScheda,
    kColCodice,
    kColTipo,
    kColVariazione,
    kColGiacenza,
    kColCausale,
    kColPrima,
    kColDopo,
    kJournalColumns
};
using JournalColumns = std::array<QByteArrayView, kJournalColumns>;
// Splits the first `wanted` columns of a line (quotes kept) and returns how many it found.
int SplitJournalColumns(QByteArrayView line, JournalColumns& out, int wanted);
// A column's text, its quotes taken off.
QString UnquoteColumn(QByteArrayView column);
// Splits "Nome=testo|Nome=testo" (unquoted) without decoding: each field with its text
// still escaped, so a pass can decode only the texts it keeps. False for a list that is not
// of that form.
bool SplitFieldList(QByteArrayView list, std::vector<std::pair<Field, QByteArrayView>>& out);
// One item's text, its escapes decoded.
QString UnescapeItem(QByteArrayView raw);

// Calls visit(line) for every whole line of `bytes`, without its line feed (nor a carriage
// return before it), first to last. A last line without a line feed is still being written
// and is not a row yet.
template <typename Visit> void ForEachLine(QByteArrayView bytes, Visit visit) {
    const char* start = bytes.data();
    const char* const end = start + bytes.size();
    while (const void* found = std::memchr(start, '\n', size_t(end - start))) {
        const char* const nl = static_cast<const char*>(found);
        const char* const stop = nl > start && nl[-1] == '\r' ? nl - 1 : nl;
        visit(QByteArrayView(start, stop - start));
        start = nl + 1;
    }
}

} // namespace archive
