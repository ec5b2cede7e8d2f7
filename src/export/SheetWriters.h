#pragma once

#include "archive/Record.h"
#include "export/ExportWriter.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>

// The workbook (.xlsx) and CSV forms of the export. Unlike the .xls table, which keeps the
// nineteen columns it always had, these carry every field of the card, so a sheet written
// here comes back through the import without losing anything.
namespace exporting {

// Every field of the card, one column each.
constexpr int kSheetColumns = archive::kFieldCount;
using SheetRow = std::array<QString, kSheetColumns>;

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

// One CSV field or row as written: RFC 4180 quoting (a field holding ";", a double quote
// or a line break goes in double quotes, a quote inside doubled), ";" between fields, CRLF
// after the row. Fields are trimmed as the .xls cells are. CsvField is one field alone.
QByteArray CsvRow(std::span<const QString> fields);
QByteArray CsvField(const QString& field);
// The whole CSV file: UTF-8 with a byte-order mark (so spreadsheets do not guess the code
// page), the heading row, then the rows.
QByteArray CsvBytes(std::span<const SheetRow> rows);

// The start of the CSV file: the byte-order mark and the heading row.
QByteArray CsvHead();

// The workbook is built in a folder of the temporary folder whose name starts with this and
// carries the process id; RemoveAbandonedWorkFolders removes those of processes that have
// ended without removing theirs (killed), which every new workbook does first.
QString WorkFolderPrefix();
void RemoveAbandonedWorkFolders();

// The workbook built cell by cell, its rows in order: the column layout and the heading
// row on construction, then the cells of the data rows, then commit(), which closes the
// workbook and puts it at `path` through the same atomic writer as the other forms. The
// library builds it in a private temporary folder and keeps only the current row in
// memory; a failure never leaves half a workbook at the target. Throws ExportError.
class WorkbookWriter {
public:
    // The data rows a sheet holds under its heading row.
    static constexpr qsizetype kMaxRows = 1048575;
    // `rows` data rows follow: the headings' filter covers them. More than kMaxRows throw
    // TooManyRowsError at once, before anything is written.
    WorkbookWriter(const QString& path, qsizetype rows);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Data row 0 is the first under the headings; a cell never written stays empty. A text
    // is UTF-8 and ends at its first NUL; a number takes its column's format.
    void text(qsizetype row, int column, const char* utf8);
    void number(qsizetype row, int column, double value);
    void commit(const archive::SaveFileFactory& open = archive::PlainSaveFile);

private:
    struct Book;
    std::unique_ptr<Book> book_;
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

// Writes `rows` rows, each produced by `row`, to `path` in the given form, replacing the
// file atomically as the .xls export does. Throws ExportError. `open` makes the writer of
// the file's temporary copy (a test's may fail part of the way).
void WriteSheet(ExportFormat format, const QString& path, qsizetype rows,
                const std::function<SheetRow(qsizetype)>& row,
                const archive::SaveFileFactory& open = archive::PlainSaveFile);

// The .xls file from the same rows (its nineteen columns).
ExportRow XlsColumns(const SheetRow& row);

} // namespace exporting
