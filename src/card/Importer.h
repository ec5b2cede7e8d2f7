#pragma once

#include "archive/ArchiveFile.h"
#include "archive/Record.h"
#include "card/CardStore.h"
#include "sheets/SheetReaders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Bringing cards in from a spreadsheet (.csv, .xlsx, .ods). Each row becomes a card (a new
// one, or the card with the same code when updating, the file's columns over it) saved by
// the card's own rules (card/Card.h): every field tidied as its box would tidy it, the
// calculations, Save's refusals. What can be decided before the archive is touched (headings,
// numbers, codes) is decided first, so a refused row leaves nothing behind. The same core
// serves the command-line tool and the import window; nothing here prints or shows.
namespace card {

// A number as people write it in a spreadsheet, in the card's own form ("1234,56", "-3",
// "1E5"): blanks, "€", "EUR" and "%" around or inside it are dropped; with both "." and ","
// the point separates thousands; with only points, a point followed by exactly three digits
// (each time) separates thousands, otherwise it is the decimal mark. Nothing when it still
// cannot be read, or when it is ambiguous ("1,234.5", "1,234,567").
std::optional<QString> ReadWrittenNumber(const QString& text);

// The card field a column heading fills, matched ignoring case and surrounding blanks, in
// the wording of the exports (".xls", ".xlsx", ".csv"), of the export window's grid or of the
// card's own labels; nothing for a heading this program does not know.
std::optional<archive::Field> HeadingField(const QString& heading);

// A heading or value quoted for a message: at most 60 characters, "…" when cut.
QString Quoted(const QString& text);

// The columns of a sheet: the field each fills, or nothing for a column that is ignored.
struct ImportColumns {
    std::vector<std::optional<archive::Field>> fields;
    // The headings of the ignored columns with a heading, as written.
    QStringList unknown;
};
// Throws sheets::ImportError when no heading is known, or two columns fill one field.
ImportColumns MapHeadings(const QStringList& headings);

// One data row ready to be typed: the texts of the file's columns in the card's form, or
// the reason it is refused.
struct ImportRow {
    int line = 0;
    QString code; // trimmed
    std::vector<std::pair<archive::Field, QString>> values;
    QStringList warnings; // each names the line
    QString refusal;      // empty for a row that can be imported; names line, column, value
};

// A file checked for import. Only what is shown before anything is written is kept: the rows
// themselves are read again from the file, batch by batch, as they are imported, so a sheet
// of any size takes the memory of one batch.
struct ImportPlan {
    // The heading row as written, and the first data rows as the file holds them, for a
    // preview.
    QStringList headings;
    std::vector<sheets::SheetRow> firstRows;
    ImportColumns columns;
    // The data rows in the file.
    qsizetype rowCount = 0;
    // One line naming the ignored columns, empty when every column is known.
    QString columnsWarning;
    // The reason each saved row carries in the stock book: "Importazione <file>".
    QString causale;
    // The file, and for one on disk its size and modification time when it was checked: a
    // file changed since is not imported (ForEachImportRow).
    sheets::SheetFile file;
    sheets::SheetFormat format = sheets::SheetFormat::Csv;
    qint64 fileSize = -1;
    QDateTime fileModified;

    // The rows refused as the file stands (reads it through again).
    qsizetype refusedRows() const;
};

// Raised when the file has changed between its check and its import.
inline const QString kImportFileChangedMessage = QStringLiteral(
    "Il file è stato modificato dopo essere stato controllato: va scelto di nuovo per "
    "importarlo.");

// The stock book's reason for the rows of an imported file.
QString ImportCausale(const QString& filePath);

// Reads the file and prepares every row. Throws sheets::ImportError when the file as a whole
// cannot be imported.
ImportPlan PrepareImport(const QByteArray& bytes, sheets::SheetFormat format);
// The same, heard while the file is read (`progress` measures the file read and can call the
// reading off): nothing when it was called off.
std::optional<ImportPlan> PrepareImport(const QByteArray& bytes, sheets::SheetFormat format,
                                        const sheets::SheetProgress& progress);

// The same for a file on disk, which is read a piece at a time and never held whole.
std::optional<ImportPlan> PrepareImportFile(const QString& path, sheets::SheetFormat format,
                                            const sheets::SheetProgress& progress = {});

// Reads the plan's file again and hands each data row, prepared, to `each` (false stops the
// reading; so does this function's own answer, false). Throws sheets::ImportError, the file
// being read as when it was checked, only if it can no longer be read or has changed since
// (kImportFileChangedMessage).
bool ForEachImportRow(const ImportPlan& plan, const std::function<bool(ImportRow&&)>& each);
// Every data row of the plan, prepared: for a small file.
std::vector<ImportRow> ImportRows(const ImportPlan& plan);

struct ImportOptions {
    // A row whose code is already in the archive updates the last card with that code,
    // in the file's columns only; otherwise every row is a new card.
    bool update = false;
    // Every row checked and counted, nothing written.
    bool dryRun = false;
    // Rows saved as one batch, with one flush of the stock book and one of the archive for
    // all of them: a failure of the archive takes the whole batch back, and the import
    // stops at its first row.
    size_t batchRows = 1024;
};

enum class RowAction { Inserted, Updated, Refused };

// What became of one data row.
struct RowReport {
    int line = 0;
    RowAction action = RowAction::Refused;
    qint64 slot = 0; // the card written (0 for a refused row, or one a dry run would append)
    // The refusal and warnings, and what the window said other than its success message.
    QStringList messages;
};

struct ImportResult {
    int inserted = 0;
    int updated = 0;
    int refused = 0;
    // The archive could not be read or written: the import stopped at `stoppedLine`, that
    // row and those after it untried; `inserted` and `updated` are what was saved before.
    bool stopped = false;
    int stoppedLine = 0;
    int systemError = 0; // the errno behind the stop, 0 when not the system's
    // The file could not be read again as it was checked (changed, or gone): why, for the
    // user. The import stopped (`stopped`) at `stoppedLine`, 0 when it did not start.
    QString fileError;
    // The user called the import off: the rows from `stoppedLine` on were not tried; those
    // before it were saved (or refused) as reported.
    bool cancelled = false;
    std::vector<RowReport> rows;
};

// "N schede inserite, U aggiornate, M righe scartate." with the singular where a number is 1.
QString ImportSummary(int inserted, int updated, int refused);

// How a long import is followed, and called off. Each answers false to call it off.
struct ImportSteps {
    // Heard as the archive's codes are read, before any row is tried (when updating, and
    // in a dry run): called off there, nothing is written.
    archive::ReadProgress codes;
    // Heard before the first row and after each, with the rows done and the rows in all:
    // called off there, the rows saved so far stay and the rest are left untried.
    archive::ReadProgress rows;
};

// Saves every row of the plan by the card's own rules (or only checks it): a new card, or
// with `update` the last card with the row's code, the file's columns over it, in batches
// (ImportOptions::batchRows; updating, a row whose code an earlier row has finds the card as
// that row saved it). onRow, when given, is
// called for each row once its batch is saved, with the number of rows done, so a long
// import can show progress. The rows are read again from the plan's file as they go: a file
// that can no longer be read as it was checked stops the import (ImportResult::fileError).
ImportResult RunImport(CardStore& store, const ImportPlan& plan, const ImportOptions& options,
                       const std::function<void(const RowReport&, qsizetype done)>& onRow = {},
                       const ImportSteps& steps = {});

// A row whose card another seat changed between its reading and its saving; %1 is the slot.
inline const QString kImportChangedElsewhereMessage =
    QStringLiteral("La scheda %1 è stata modificata da un'altra postazione durante "
                   "l'importazione: la riga non è stata importata.");

// The report of an import stopped by the archive: the row that failed and the cards saved
// before it on the first line, the system's reason on the second.
QString ImportStoppedMessage(const ImportResult& result);
// The report of an import called off by the user: where it stopped, what was saved before.
QString ImportCancelledMessage(const ImportResult& result);

} // namespace card
