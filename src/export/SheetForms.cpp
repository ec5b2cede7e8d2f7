#include "export/SheetForms.h"

#include <string>

namespace exporting {

using archive::Field;

namespace {

// The columns in sheet order with their widths in the workbook; headings and kinds are the
// field table's.
struct SheetLayout {
    Field field;
    int width;
};
constexpr std::array<SheetLayout, kSheetColumns> kLayout{{
    {Field::varCodice, 18},       {Field::varTipologia, 18},   {Field::varMarca, 18},
    {Field::varModello, 18},      {Field::varDescrizione, 40}, {Field::varAccessori, 40},
    {Field::varFornitore, 25},    {Field::varRecapiti, 30},    {Field::varData, 14},
    {Field::varDocumento, 30},    {Field::varOrdine, 25},      {Field::varGiacenza, 10},
    {Field::varSottoscorta, 10},  {Field::varCosto, 12},       {Field::varValore, 12},
    {Field::varPrezzo, 14},       {Field::varPercIva, 9},      {Field::varPrezzo_con_Iva, 14},
    {Field::varCollocazione, 28}, {Field::varNote, 40},        {Field::varFile01, 30},
    {Field::varFile02, 30},       {Field::varFile03, 30},      {Field::varDesc01, 30},
    {Field::varDesc02, 30},       {Field::varDesc03, 30},      {Field::varCartella, 30},
    {Field::varCartellaDesc, 30},
}};

const std::array<SheetColumn, kSheetColumns>& Columns() {
    static const std::array<SheetColumn, kSheetColumns> columns = [] {
        std::array<SheetColumn, kSheetColumns> out{};
        for (size_t c = 0; c < kSheetColumns; ++c) {
            const archive::FieldInfo& f = archive::Info(kLayout[c].field);
            out[c] = {f.heading, f.field, f.kind, kLayout[c].width};
        }
        return out;
    }();
    return columns;
}

sheets::ColumnKind WorkbookKind(CellKind kind) {
    switch (kind) {
    case CellKind::Whole:
        return sheets::ColumnKind::Whole;
    case CellKind::Money:
        return sheets::ColumnKind::Money;
    case CellKind::Text:
        break;
    }
    return sheets::ColumnKind::Text;
}

const std::array<sheets::WorkbookColumn, kSheetColumns>& WorkbookColumns() {
    static const std::array<sheets::WorkbookColumn, kSheetColumns> columns = [] {
        std::array<sheets::WorkbookColumn, kSheetColumns> out{};
        for (size_t c = 0; c < kSheetColumns; ++c)
            out[c] = {Columns()[c].heading, WorkbookKind(Columns()[c].kind), Columns()[c].width};
        return out;
    }();
    return columns;
}

// The workbook's own failures become the export's, naming the file.
template <class Step> void AsExportError(const QString& path, Step&& step) {
    try {
        step();
    } catch (const sheets::WorkbookError& e) {
        throw ExportError(std::string(e.what()) + " " + path.toStdString());
    }
}

} // namespace

ExportWorkbook::ExportWorkbook(const QString& path, qsizetype rows) : path_(path), rows_(rows) {
    if (rows > kMaxRows)
        throw TooManyRowsError("a workbook sheet holds " + std::to_string(kMaxRows) +
                               " rows, not " + std::to_string(rows));
}

sheets::SheetRows ExportWorkbook::NewRows() {
    return sheets::SheetRows(WorkbookColumns());
}

void ExportWorkbook::write(const std::function<void(const RowsSink&)>& produce,
                           const archive::SaveFileFactory& open) {
    // Written into the file as it is built: a workbook of a large archive is never held
    // whole, nor built anywhere but beside its target.
    WriteExportSlices(
        path_,
        [&](const SliceSink& sink) {
            AsExportError(path_, [&] {
                sheets::WorkbookWriter book("Magazzino prodotti", WorkbookColumns(), rows_, sink);
                produce([&book](sheets::SheetRows& rows) { book.put(rows); });
                book.finish();
            });
        },
        open);
}

const std::array<SheetColumn, kSheetColumns>& SheetColumns() {
    return Columns();
}

std::optional<ExportFormat> FormatOf(const QString& path) {
    const QString name = path.toLower();
    if (name.endsWith(QLatin1String(".xls"))) return ExportFormat::Xls;
    if (name.endsWith(QLatin1String(".xlsx"))) return ExportFormat::Xlsx;
    if (name.endsWith(QLatin1String(".csv"))) return ExportFormat::Csv;
    return std::nullopt;
}

QString Extension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral(".xlsx");
    case ExportFormat::Csv:
        return QStringLiteral(".csv");
    case ExportFormat::Xls:
        break;
    }
    return QStringLiteral(".xls");
}

QByteArray CsvHead() {
    QByteArray out(sheets::kUtf8Bom.data(), qsizetype(sheets::kUtf8Bom.size()));
    std::array<QString, kSheetColumns> headings;
    for (size_t c = 0; c < kSheetColumns; ++c)
        headings[c] = QString::fromUtf8(Columns()[c].heading);
    sheets::AppendCsvRow(out, headings);
    return out;
}

} // namespace exporting
