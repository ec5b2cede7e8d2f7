#pragma once

#include "archive/SaveFile.h"
#include "export/ExportWriter.h"
#include "export/SheetForms.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// The export's files written from texts, one cell at a time, the plain way: the reference
// the tests hold the program's own writers to. The program streams the archive's bytes
// (export/ArchiveExport.cpp); these take decoded texts, as a user would read them in the
// cards, and must come to the same bytes.
namespace reference {

// The value of a stored number text ("12,50", "3", "1E5"), or nothing when the text is not
// a number a spreadsheet could show as one. The text is expected trimmed.
std::optional<double> CellNumber(const QString& text);

// The whole .xls file for these rows.
QByteArray ExportBytes(const std::vector<exporting::ExportRow>& rows);

// Replaces the file at `path` with `bytes`, through the export's atomic writer.
void WriteExport(const QString& path, const QByteArray& bytes,
                 const archive::SaveFileFactory& open = archive::PlainSaveFile);
// The .xls file of `rows` grid rows produced one at a time by `row` (kDataColumns texts
// each), encoded and handed to the atomic writer in slices of about a megabyte.
void WriteExport(const QString& path, qsizetype rows,
                 const std::function<std::span<const QString>(qsizetype)>& row,
                 const archive::SaveFileFactory& open = archive::PlainSaveFile);

// The texts of one row of the full sheets, in the order of exporting::SheetColumns().
using SheetRow = std::array<QString, exporting::kSheetColumns>;
// The .xls columns of such a row.
exporting::ExportRow XlsColumns(const SheetRow& row);

// Writes `rows` rows, each produced by `row`, to `path` in the given form, as the export
// writes that form.
void WriteSheet(exporting::ExportFormat format, const QString& path, qsizetype rows,
                const std::function<SheetRow(qsizetype)>& row,
                const archive::SaveFileFactory& open = archive::PlainSaveFile);

} // namespace reference
