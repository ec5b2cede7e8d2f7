#include "export/SheetWriters.h"

#include "archive/Numbers.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>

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

// The .xls columns are the first nineteen of the sheet without the threshold.
constexpr int kThresholdColumn = 12;

bool NeedsQuotes(const QString& field) {
    for (QChar c : field)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return true;
    return false;
}

void AppendCsvRow(QByteArray& out, std::span<const QString> fields) {
    bool first = true;
    for (const QString& raw : fields) {
        if (!first) out += ';';
        first = false;
        const QString field = archive::Trim(raw);
        if (NeedsQuotes(field)) {
            QString quoted = field;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += '"';
            out += quoted.toUtf8();
            out += '"';
        } else {
            out += field.toUtf8();
        }
    }
    out += "\r\n";
}

std::array<QString, kSheetColumns> Headings() {
    std::array<QString, kSheetColumns> h;
    for (int c = 0; c < kSheetColumns; ++c)
        h[size_t(c)] = QString::fromUtf8(Columns()[size_t(c)].heading);
    return h;
}

const QByteArray kBom("\xEF\xBB\xBF");

void WriteCsv(const QString& path, qsizetype rows, const std::function<SheetRow(qsizetype)>& row) {
    WriteExportSlices(path, [&](const SliceSink& write) {
        QByteArray bytes = kBom;
        AppendCsvRow(bytes, Headings());
        for (qsizetype r = 0; r < rows; ++r) {
            AppendCsvRow(bytes, row(r));
            if (bytes.size() >= (1 << 20)) {
                write(bytes);
                bytes.clear();
            }
        }
        write(bytes);
    });
}

struct WorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

[[noreturn]] void Fail(const QString& path, const char* what) {
    throw ExportError(std::string(what) + " " + path.toStdString());
}

// The workbook is built by the library in a private temporary folder and then handed to the
// same atomic writer as the other forms, so a failure never leaves a half workbook at the
// target and the old file stays whole.
void WriteXlsx(const QString& path, qsizetype rows, const std::function<SheetRow(qsizetype)>& row) {
    QTemporaryDir work;
    if (!work.isValid()) Fail(path, "no temporary folder for");
    const QByteArray built = QFile::encodeName(work.filePath(QStringLiteral("cartella.xlsx")));
    QByteArray tmp = QFile::encodeName(work.path());

    lxw_workbook_options options{};
    // Rows go out as they are written, so a large archive is never held whole.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    lxw_workbook* book = workbook_new_opt(built.constData(), &options);
    if (!book) Fail(path, "cannot create the workbook for");
    std::unique_ptr<lxw_workbook, WorkbookCloser> closeOnThrow(book);

    lxw_worksheet* sheet = workbook_add_worksheet(book, "Magazzino prodotti");
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    const auto formatOf = [&](CellKind kind) {
        switch (kind) {
        case CellKind::Whole:
            return whole;
        case CellKind::Money:
            return money;
        case CellKind::Text:
            break;
        }
        return text;
    };

    for (int c = 0; c < kSheetColumns; ++c) {
        const SheetColumn& column = Columns()[size_t(c)];
        // Text columns are text down to the empty cells, so what the user types there later
        // keeps its leading zeros too.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), column.width,
                             column.kind == CellKind::Text ? text : nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), column.heading, heading);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), kSheetColumns - 1);

    for (qsizetype r = 0; r < rows; ++r) {
        const SheetRow cells = row(r);
        const lxw_row_t at = lxw_row_t(r + 1);
        for (int c = 0; c < kSheetColumns; ++c) {
            const CellKind kind = Columns()[size_t(c)].kind;
            const QString cell = archive::Trim(cells[size_t(c)]);
            if (cell.isEmpty()) continue;
            lxw_error error;
            const std::optional<double> number =
                kind == CellKind::Text ? std::nullopt : CellNumber(cell);
            if (number)
                error = worksheet_write_number(sheet, at, lxw_col_t(c), *number, formatOf(kind));
            else
                error = worksheet_write_string(sheet, at, lxw_col_t(c), cell.toUtf8().constData(),
                                               text);
            if (error != LXW_NO_ERROR) Fail(path, lxw_strerror(error));
        }
    }
    const lxw_error closed = workbook_close(closeOnThrow.release());
    if (closed != LXW_NO_ERROR) Fail(path, lxw_strerror(closed));

    QFile file(work.filePath(QStringLiteral("cartella.xlsx")));
    if (!file.open(QIODevice::ReadOnly)) Fail(path, "cannot read the workbook for");
    const QByteArray bytes = file.readAll();
    WriteExport(path, bytes);
}

} // namespace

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

QByteArray CsvRow(std::span<const QString> fields) {
    QByteArray out;
    AppendCsvRow(out, fields);
    return out;
}

QByteArray CsvBytes(std::span<const SheetRow> rows) {
    QByteArray out = kBom;
    AppendCsvRow(out, Headings());
    for (const SheetRow& row : rows)
        AppendCsvRow(out, row);
    return out;
}

ExportRow XlsColumns(const SheetRow& row) {
    ExportRow out;
    int o = 0;
    for (int c = 0; c < kSheetColumns && o < kDataColumns; ++c)
        if (c != kThresholdColumn) out[size_t(o++)] = row[size_t(c)];
    return out;
}

void WriteSheet(ExportFormat format, const QString& path, qsizetype rows,
                const std::function<SheetRow(qsizetype)>& row) {
    switch (format) {
    case ExportFormat::Xlsx:
        WriteXlsx(path, rows, row);
        return;
    case ExportFormat::Csv:
        WriteCsv(path, rows, row);
        return;
    case ExportFormat::Xls:
        break;
    }
    ExportRow current;
    WriteExport(path, rows, [&](qsizetype r) {
        current = XlsColumns(row(r));
        return std::span<const QString>(current);
    });
}

} // namespace exporting
