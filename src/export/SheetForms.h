#pragma once

#include "archive/Record.h"
#include "export/ExportWriter.h"
#include "sheets/SheetWriters.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The workbook (.xlsx) and CSV forms of the export. Unlike the .xls table, which keeps the
// nineteen columns it always had, these carry every field of the card, so a sheet written
// here comes back through the import without losing anything.
namespace exporting {

// Every field of the card, one column each.
constexpr int kSheetColumns = archive::kFieldCount;

struct SheetColumn {
    const char* heading; // UTF-8
    archive::Field field;
    CellKind kind;
    int width; // characters, for the workbook
};
// The columns in sheet order: the .xls headings in their order, the threshold beside the
// stock, then the attachments and the folder.
const std::array<SheetColumn, kSheetColumns>& SheetColumns();

// The three files the export can write, chosen by the name's extension (any case).
enum class ExportFormat { Xls, Xlsx, Csv };
std::optional<ExportFormat> FormatOf(const QString& path);
// ".xls", ".xlsx", ".csv".
QString Extension(ExportFormat format);

// The start of the CSV file: the byte-order mark and the heading row. Each row after it has
// the same columns, every field trimmed as the .xls cells are, then written as every CSV of
// the program is (sheets::PutCsvField).
QByteArray CsvHead();

// The export's workbook: one sheet, "Magazzino prodotti", with the columns above, its rows
// handed over in runs, in order (sheets::WorkbookWriter), and written at `path` through the
// same atomic writer as the other forms. A failure never leaves half a workbook at the
// target. Throws ExportError.
class ExportWorkbook {
public:
    // The data rows a sheet holds under its heading row.
    static constexpr qsizetype kMaxRows = sheets::WorkbookWriter::kMaxRows;
    // `rows` data rows follow. More than kMaxRows throw TooManyRowsError at once, before
    // anything is written.
    ExportWorkbook(const QString& path, qsizetype rows);

    // Rows with the export's columns, to be built on any thread.
    static sheets::SheetRows NewRows();
    // Writes the file: `produce` hands each run of rows, in order, to the sink it is given,
    // which takes the run and leaves it empty for the next. `open` makes the temporary
    // file's writer.
    using RowsSink = std::function<void(sheets::SheetRows&)>;
    void write(const std::function<void(const RowsSink&)>& produce,
               const archive::SaveFileFactory& open = archive::PlainSaveFile);

private:
    QString path_;
    qsizetype rows_;
};

// A workbook asked to hold more rows than a sheet has.
class TooManyRowsError : public ExportError {
public:
    using ExportError::ExportError;
};
// What the user reads then.
inline const QString kTooManyRowsMessage = QStringLiteral(
    "Il formato .xlsx accoglie al massimo 1.048.575 schede: per esportare l'intero archivio "
    "scegliere il formato .xls o .csv.");

} // namespace exporting
