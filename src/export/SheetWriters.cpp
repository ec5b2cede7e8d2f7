#include "export/SheetWriters.h"

#include "archive/Numbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include <cerrno>
#include <csignal>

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

bool NeedsQuotes(const QString& field) {
    for (QChar c : field)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return true;
    return false;
}

void AppendCsvRow(QByteArray& out, std::span<const QString> fields) {
    bool first = true;
    for (const QString& field : fields) {
        if (!first) out += ';';
        first = false;
        out += CsvField(field);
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

void WriteCsv(const QString& path, qsizetype rows, const std::function<SheetRow(qsizetype)>& row,
              const archive::SaveFileFactory& open) {
    WriteExportSlices(
        path,
        [&](const SliceSink& write) {
            QByteArray bytes = CsvHead();
            for (qsizetype r = 0; r < rows; ++r) {
                AppendCsvRow(bytes, row(r));
                if (bytes.size() >= (1 << 20)) {
                    write(bytes);
                    bytes.clear();
                }
            }
            write(bytes);
        },
        open);
}

struct WorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

[[noreturn]] void Fail(const QString& path, const char* what) {
    throw ExportError(std::string(what) + " " + path.toStdString());
}

void WriteXlsx(const QString& path, qsizetype rows, const std::function<SheetRow(qsizetype)>& row,
               const archive::SaveFileFactory& open) {
    WorkbookWriter book(path, rows);
    for (qsizetype r = 0; r < rows; ++r) {
        const SheetRow cells = row(r);
        for (int c = 0; c < kSheetColumns; ++c) {
            const CellKind kind = Columns()[size_t(c)].kind;
            const QString cell = archive::Trim(cells[size_t(c)]);
            if (cell.isEmpty()) continue;
            const std::optional<double> number =
                kind == CellKind::Text ? std::nullopt : CellNumber(cell);
            if (number)
                book.number(r, c, *number);
            else
                book.text(r, c, cell.toUtf8().constData());
        }
    }
    book.commit(open);
}

// The library builds the workbook in a folder of its own in the temporary folder, named
// after this process: a folder left by an export that was killed (a kill leaves no way out
// that removes it) is then told apart from one still in use, and the next workbook removes
// it.
QString WorkFolderTemplate() {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("%1%2-XXXXXX")
                      .arg(WorkFolderPrefix())
                      .arg(QCoreApplication::applicationPid()));
}

} // namespace

QString WorkFolderPrefix() {
    return QStringLiteral("stockaro-xlsx-");
}

void RemoveAbandonedWorkFolders() {
    const QDir temp(QDir::tempPath());
    const QStringList names =
        temp.entryList({WorkFolderPrefix() + QLatin1Char('*')},
                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // "stockaro-xlsx-<pid>-XXXXXX"
        const QStringList parts = name.mid(WorkFolderPrefix().size()).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid()) continue;
        // Only a process that is gone: one that lives, or belongs to another user, keeps it.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        QDir(temp.filePath(name)).removeRecursively();
    }
}

struct WorkbookWriter::Book {
    QString path;
    QTemporaryDir work{WorkFolderTemplate()};
    QString built;
    std::unique_ptr<lxw_workbook, WorkbookCloser> book;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    std::array<lxw_format*, kSheetColumns> numberFormats{};
};

// From this many rows on, a card's texts could make the sheet's XML pass 4 GB.
constexpr qsizetype kZip64Rows = 100000;

WorkbookWriter::WorkbookWriter(const QString& path, qsizetype rows)
    : book_(std::make_unique<Book>()) {
    Book& b = *book_;
    b.path = path;
    if (rows > kMaxRows)
        throw TooManyRowsError("a workbook sheet holds " + std::to_string(kMaxRows) +
                               " rows, not " + std::to_string(rows));
    RemoveAbandonedWorkFolders();
    if (!b.work.isValid()) Fail(path, "no temporary folder for");
    b.built = b.work.filePath(QStringLiteral("cartella.xlsx"));
    const QByteArray built = QFile::encodeName(b.built);
    QByteArray tmp = QFile::encodeName(b.work.path());

    lxw_workbook_options options{};
    // Rows go out as they are written, so a large archive is never held whole.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    // A large sheet's XML may pass 4 GB before it is compressed: only the zip's 64-bit
    // extensions hold it. Small workbooks keep the plain form every reader knows.
    options.use_zip64 = rows >= kZip64Rows ? LXW_TRUE : LXW_FALSE;
    b.book.reset(workbook_new_opt(built.constData(), &options));
    if (!b.book) Fail(path, "cannot create the workbook for");

    lxw_workbook* book = b.book.get();
    b.sheet = workbook_add_worksheet(book, "Magazzino prodotti");
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    b.text = workbook_add_format(book);
    format_set_num_format(b.text, "@");
    lxw_format* whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");

    for (int c = 0; c < kSheetColumns; ++c) {
        const SheetColumn& column = Columns()[size_t(c)];
        switch (column.kind) {
        case CellKind::Whole:
            b.numberFormats[size_t(c)] = whole;
            break;
        case CellKind::Money:
            b.numberFormats[size_t(c)] = money;
            break;
        case CellKind::Text:
            b.numberFormats[size_t(c)] = b.text;
            break;
        }
        // Text columns are text down to the empty cells, so what the user types there later
        // keeps its leading zeros too.
        worksheet_set_column(b.sheet, lxw_col_t(c), lxw_col_t(c), column.width,
                             column.kind == CellKind::Text ? b.text : nullptr);
        worksheet_write_string(b.sheet, 0, lxw_col_t(c), column.heading, heading);
    }
    worksheet_freeze_panes(b.sheet, 1, 0);
    worksheet_autofilter(b.sheet, 0, 0, lxw_row_t(rows), kSheetColumns - 1);
}

WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::text(qsizetype row, int column, const char* utf8) {
    const lxw_error error = worksheet_write_string(book_->sheet, lxw_row_t(row + 1),
                                                   lxw_col_t(column), utf8, book_->text);
    if (error != LXW_NO_ERROR) Fail(book_->path, lxw_strerror(error));
}

void WorkbookWriter::number(qsizetype row, int column, double value) {
    const lxw_error error =
        worksheet_write_number(book_->sheet, lxw_row_t(row + 1), lxw_col_t(column), value,
                               book_->numberFormats.at(size_t(column)));
    if (error != LXW_NO_ERROR) Fail(book_->path, lxw_strerror(error));
}

void WorkbookWriter::commit(const archive::SaveFileFactory& open) {
    const lxw_error closed = workbook_close(book_->book.release());
    if (closed != LXW_NO_ERROR) Fail(book_->path, lxw_strerror(closed));

    // Handed over in slices: a workbook of a large archive is not held whole either.
    QFile file(book_->built);
    if (!file.open(QIODevice::ReadOnly)) Fail(book_->path, "cannot read the workbook for");
    WriteExportSlices(
        book_->path,
        [&](const SliceSink& write) {
            QByteArray slice;
            while (!(slice = file.read(1 << 20)).isEmpty())
                write(slice);
            if (file.error() != QFileDevice::NoError)
                Fail(book_->path, "cannot read the workbook for");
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

QByteArray CsvField(const QString& raw) {
    const QString field = archive::Trim(raw);
    if (!NeedsQuotes(field)) return field.toUtf8();
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

QByteArray CsvRow(std::span<const QString> fields) {
    QByteArray out;
    AppendCsvRow(out, fields);
    return out;
}

QByteArray CsvHead() {
    QByteArray out = kBom;
    AppendCsvRow(out, Headings());
    return out;
}

QByteArray CsvBytes(std::span<const SheetRow> rows) {
    QByteArray out = CsvHead();
    for (const SheetRow& row : rows)
        AppendCsvRow(out, row);
    return out;
}

ExportRow XlsColumns(const SheetRow& row) {
    // The sheet column of each .xls column's field, found once.
    static const std::array<size_t, kDataColumns> from = [] {
        std::array<size_t, kDataColumns> out{};
        for (int o = 0; o < kDataColumns; ++o) {
            const auto it =
                std::find_if(Columns().begin(), Columns().end(),
                             [o](const SheetColumn& c) { return c.field == ColumnField(o); });
            if (it == Columns().end())
                throw std::logic_error("an .xls column whose field the sheet does not carry");
            out[size_t(o)] = size_t(it - Columns().begin());
        }
        return out;
    }();
    ExportRow out;
    for (size_t o = 0; o < kDataColumns; ++o)
        out[o] = row[from[o]];
    return out;
}

void WriteSheet(ExportFormat format, const QString& path, qsizetype rows,
                const std::function<SheetRow(qsizetype)>& row,
                const archive::SaveFileFactory& open) {
    switch (format) {
    case ExportFormat::Xlsx:
        WriteXlsx(path, rows, row, open);
        return;
    case ExportFormat::Csv:
        WriteCsv(path, rows, row, open);
        return;
    case ExportFormat::Xls:
        break;
    }
    ExportRow current;
    WriteExport(
        path, rows,
        [&](qsizetype r) {
            current = XlsColumns(row(r));
            return std::span<const QString>(current);
        },
        open);
}

} // namespace exporting
