/*
 * Builds the export files from decoded texts, cell by cell, and passes the bytes to the export's
 * own writers. WriteSheet picks the path: .xlsx goes through ExportWorkbook, .csv gathers in one
 * byte array, and .xls narrows each full row with XlsColumns and goes through ExportEncoder.
 * CellNumber decides for both .xls and .xlsx whether a cell becomes a number or stays text. The
 * row callbacks are asked for rows in rising order, starting from 0.
 */
#include "ReferenceExport.h"

#include "archive/Numbers.h"
#include "sheets/SheetWriters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace reference {

using exporting::CellKind;
using exporting::kDataColumns;
namespace markup = exporting::markup;

namespace {

// A threshold, not a cap: the size is checked after a whole row, so a slice of 1,048,576 bytes or
// more goes out with its last row complete.
constexpr qsizetype kSlice = 1 << 20;

// The opening tag of a data cell, which tells the spreadsheet how to read the text. A
// number column's cell carries the value in both programs' attributes and a format that
// shows money with two decimals; a text there that is not a number stays text.
void AppendCellStart(QByteArray& out, CellKind kind, const QString& text) {
    // A text column is never parsed, so a code such as "0012" keeps its zeros. Trimming serves the
    // parse alone; addRow passes the cell's text on untrimmed.
    const std::optional<double> value =
        kind == CellKind::Text ? std::nullopt : CellNumber(archive::Trim(text));
    if (!value) {
        out += QByteArrayView(markup::kTextCell);
        return;
    }
    const QByteArray number = exporting::NumberText(*value);
    const bool money = kind == CellKind::Money;
    out += QByteArrayView(money ? markup::kMoneyCell : markup::kWholeCell);
    out += number;
    out += QByteArrayView(markup::kValueAgain);
    out += number;
    out += QByteArrayView(money ? markup::kMoneyCellEnd : markup::kWholeCellEnd);
}

// Builds the .xls file piece by piece: the head with the heading row on construction, then
// one data row per call, then the closing tags; the bytes can be taken out as they grow.
class ExportEncoder {
public:
    ExportEncoder() : bytes_(exporting::ExportHead()) {}

    // The length is checked before anything is appended, so a row of the wrong size throws and
    // leaves the pending bytes as they were.
    void addRow(std::span<const QString> cells) {
        if (cells.size() != kDataColumns) throw std::logic_error("an export row has 19 cells");
        bytes_ += QByteArrayView(markup::kRowStart);
        for (int c = 0; c < kDataColumns; ++c) {
            const QString& cell = cells[size_t(c)];
            AppendCellStart(bytes_, exporting::ColumnKind(c), cell);
            exporting::AppendCell(bytes_, cell);
            bytes_ += QByteArrayView(markup::kCellEnd);
        }
        bytes_ += QByteArrayView(markup::kRowEnd);
    }
    // Call it once, after the last row and before the last take(), or the file lacks its closing
    // tags.
    void finish() { bytes_ += QByteArrayView(markup::kTail); }
    qsizetype pending() const { return bytes_.size(); }
    // The swap leaves the buffer empty and the encoder ready for more rows. The head is put in on
    // construction only, so it goes out with the first slice and is not repeated.
    QByteArray take() {
        QByteArray out;
        out.swap(bytes_);
        return out;
    }

private:
    QByteArray bytes_;
};

void WriteCsv(const QString& path, qsizetype rows, const std::function<SheetRow(qsizetype)>& row,
              const archive::SaveFileFactory& open) {
    exporting::WriteExportSlices(
        path,
        [&](const exporting::SliceSink& write) {
            QByteArray bytes = exporting::CsvHead();
            for (qsizetype r = 0; r < rows; ++r) {
                SheetRow fields = row(r);
                for (QString& field : fields)
                    field = archive::Trim(field);
                sheets::AppendCsvRow(bytes, fields);
                if (bytes.size() >= kSlice) {
                    write(bytes);
                    bytes.clear();
                }
            }
            // Unconditional, so an export of no rows still gets its heading line.
            write(bytes);
        },
        open);
}

void WriteXlsx(const QString& path, qsizetype rows, const std::function<SheetRow(qsizetype)>& row,
               const archive::SaveFileFactory& open) {
    exporting::ExportWorkbook book(path, rows);
    book.write(
        [&](const exporting::ExportWorkbook::RowsSink& put) {
            // Runs of a few rows, which the workbook joins as it joins the export's blocks.
            sheets::SheetRows run = exporting::ExportWorkbook::NewRows();
            for (qsizetype r = 0; r < rows; ++r) {
                const SheetRow cells = row(r);
                run.startRow(r);
                for (int c = 0; c < exporting::kSheetColumns; ++c) {
                    const CellKind kind = exporting::SheetColumns()[size_t(c)].kind;
                    const QString cell = archive::Trim(cells[size_t(c)]);
                    // An empty cell is left out of the row. The cells that follow keep their place
                    // because each is added with its own column number.
                    if (cell.isEmpty()) continue;
                    const std::optional<double> number =
                        kind == CellKind::Text ? std::nullopt : CellNumber(cell);
                    if (number)
                        run.number(c, *number);
                    else
                        run.text(c, cell.toUtf8().toStdString());
                }
                run.endRow();
                // Hands the run over after rows 6, 13, 20 and so on. With 10 rows, the first call
                // comes after rows 0 to 6 and the one below the loop covers 7 to 9. The run is not
                // reset here, so the loop relies on the sink leaving it ready for the next rows.
                if (r % 7 == 6) put(run);
            }
            put(run);
        },
        open);
}

} // namespace

// Asks for at least one digit before parsing, which turns away empty text and a lone comma. Text
// with a digit in it may still fail in ParseDecimal, and an infinite or NaN result is refused too;
// the callers then write the cell as text.
std::optional<double> CellNumber(const QString& text) {
    // A lone comma passes for zero in the card's boxes, but a cell showing "," is no number.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const std::optional<double> value = archive::ParseDecimal(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Holds the whole file in memory, unlike the slice-wise WriteExport. No rows give the head
// followed directly by the closing tags.
QByteArray ExportBytes(const std::vector<exporting::ExportRow>& rows) {
    ExportEncoder encoder;
    for (const exporting::ExportRow& row : rows)
        encoder.addRow(row);
    encoder.finish();
    return encoder.take();
}

void WriteExport(const QString& path, const QByteArray& bytes,
                 const archive::SaveFileFactory& open) {
    exporting::WriteExportSlices(
        path, [&](const exporting::SliceSink& write) { write(bytes); }, open);
}

// The span that the callback returns is read at once by addRow, so its texts need to stay valid
// only until the next call of the callback.
void WriteExport(const QString& path, qsizetype rows,
                 const std::function<std::span<const QString>(qsizetype)>& row,
                 const archive::SaveFileFactory& open) {
    exporting::WriteExportSlices(
        path,
        [&](const exporting::SliceSink& write) {
            ExportEncoder encoder;
            for (qsizetype r = 0; r < rows; ++r) {
                encoder.addRow(row(r));
                if (encoder.pending() >= kSlice) write(encoder.take());
            }
            encoder.finish();
            write(encoder.take());
        },
        open);
}

// Matches columns by field, not by position: if .xls column 2 has the field that the sheet carries
// in column 4, out[2] takes row[4]. A field the sheet lacks throws instead of leaving an empty
// cell.
exporting::ExportRow XlsColumns(const SheetRow& row) {
    const auto& columns = exporting::SheetColumns();
    exporting::ExportRow out;
    for (int o = 0; o < kDataColumns; ++o) {
        const auto it = std::find_if(columns.begin(), columns.end(), [o](const auto& c) {
            return c.field == exporting::ColumnField(o);
        });
        if (it == columns.end())
            throw std::logic_error("an .xls column whose field the sheet does not carry");
        out[size_t(o)] = row[size_t(it - columns.begin())];
    }
    return out;
}

void WriteSheet(exporting::ExportFormat format, const QString& path, qsizetype rows,
                const std::function<SheetRow(qsizetype)>& row,
                const archive::SaveFileFactory& open) {
    switch (format) {
    case exporting::ExportFormat::Xlsx:
        WriteXlsx(path, rows, row, open);
        return;
    case exporting::ExportFormat::Csv:
        WriteCsv(path, rows, row, open);
        return;
    case exporting::ExportFormat::Xls:
        break;
    }
    // Lives outside the callback because the returned span points into it; each call overwrites
    // the row before.
    exporting::ExportRow current;
    WriteExport(
        path, rows,
        [&](qsizetype r) {
            current = XlsColumns(row(r));
            return std::span<const QString>(current);
        },
        open);
}

} // namespace reference
