#pragma once

#include "archive/Record.h"
#include "export/ExportWriter.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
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
// after the row. Fields are trimmed as the .xls cells are.
QByteArray CsvRow(std::span<const QString> fields);
// The whole CSV file: UTF-8 with a byte-order mark (so spreadsheets do not guess the code
// page), the heading row, then the rows.
QByteArray CsvBytes(std::span<const SheetRow> rows);

// Writes `rows` rows, each produced by `row`, to `path` in the given form, replacing the
// file atomically as the .xls export does. Throws ExportError.
void WriteSheet(ExportFormat format, const QString& path, qsizetype rows,
                const std::function<SheetRow(qsizetype)>& row);

// The .xls file from the same rows (its nineteen columns).
ExportRow XlsColumns(const SheetRow& row);

} // namespace exporting
