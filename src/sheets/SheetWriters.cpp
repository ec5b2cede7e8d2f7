#include "sheets/SheetWriters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>

namespace sheets {

char* PutCsvField(char* out, std::string_view bytes) {
    constexpr char kQuoteWhen[] = {kCsvSeparator, '"', '\r', '\n'};
    const bool quoted = bytes.find_first_of(std::string_view(kQuoteWhen, sizeof kQuoteWhen)) !=
                        std::string_view::npos;
    if (!quoted) {
        std::memcpy(out, bytes.data(), bytes.size());
        return out + bytes.size();
    }
    *out++ = '"';
    for (const char c : bytes) {
        *out++ = c;
        if (c == '"') *out++ = '"';
    }
    *out++ = '"';
    return out;
}

void AppendCsvField(QByteArray& out, std::string_view utf8) {
    const qsizetype start = out.size();
    out.resize(start + qsizetype(CsvFieldRoom(utf8.size())));
    const char* end = PutCsvField(out.data() + start, utf8);
    out.truncate(qsizetype(end - out.constData()));
}

void AppendCsvField(QByteArray& out, const QString& field) {
    const QByteArray utf8 = field.toUtf8();
    AppendCsvField(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void AppendCsvRow(QByteArray& out, std::span<const QString> fields) {
    bool first = true;
    for (const QString& field : fields) {
        if (!first) out += kCsvSeparator;
        first = false;
        AppendCsvField(out, field);
    }
    out += QByteArrayView(kCsvRowEnd);
}

namespace {

struct WorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

[[noreturn]] void Fail(const char* what) {
    throw WorkbookError(std::string("workbook: ") + what);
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

// From this many rows on, the texts of a row could make the sheet's XML pass 4 GB.
constexpr qsizetype kZip64Rows = 100000;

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
    QTemporaryDir work{WorkFolderTemplate()};
    QString built;
    std::unique_ptr<lxw_workbook, WorkbookCloser> book;
    lxw_worksheet* sheet = nullptr;
    lxw_format* text = nullptr;
    std::vector<lxw_format*> numberFormats; // by column
};

WorkbookWriter::WorkbookWriter(const char* sheetName, std::span<const WorkbookColumn> columns,
                               qsizetype rows)
    : book_(std::make_unique<Book>()) {
    Book& b = *book_;
    if (rows > kMaxRows)
        throw WorkbookError("a workbook sheet holds " + std::to_string(kMaxRows) + " rows, not " +
                            std::to_string(rows));
    RemoveAbandonedWorkFolders();
    if (!b.work.isValid()) Fail("no temporary folder");
    b.built = b.work.filePath(QStringLiteral("cartella.xlsx"));
    const QByteArray built = QFile::encodeName(b.built);
    QByteArray tmp = QFile::encodeName(b.work.path());

    lxw_workbook_options options{};
    // Rows go out as they are written, so a large sheet is never held whole.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    // A large sheet's XML may pass 4 GB before it is compressed: only the zip's 64-bit
    // extensions hold it. Small workbooks keep the plain form every reader knows.
    options.use_zip64 = rows >= kZip64Rows ? LXW_TRUE : LXW_FALSE;
    b.book.reset(workbook_new_opt(built.constData(), &options));
    if (!b.book) Fail("cannot be created");

    lxw_workbook* book = b.book.get();
    b.sheet = workbook_add_worksheet(book, sheetName);
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    lxw_format* text = b.text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");

    for (size_t c = 0; c < columns.size(); ++c) {
        const WorkbookColumn& column = columns[c];
        lxw_format* format = column.kind == ColumnKind::Whole   ? whole
                             : column.kind == ColumnKind::Money ? money
                                                                : text;
        b.numberFormats.push_back(format);
        // Text columns are text down to the empty cells, so what the user types there later
        // keeps its leading zeros too.
        worksheet_set_column(b.sheet, lxw_col_t(c), lxw_col_t(c), column.width,
                             column.kind == ColumnKind::Text ? text : nullptr);
        worksheet_write_string(b.sheet, 0, lxw_col_t(c), column.heading, heading);
    }
    worksheet_freeze_panes(b.sheet, 1, 0);
    if (!columns.empty())
        worksheet_autofilter(b.sheet, 0, 0, lxw_row_t(rows), lxw_col_t(columns.size() - 1));
}

WorkbookWriter::~WorkbookWriter() = default;

void WorkbookWriter::text(qsizetype row, int column, const char* utf8) {
    const lxw_error error = worksheet_write_string(book_->sheet, lxw_row_t(row + 1),
                                                   lxw_col_t(column), utf8, book_->text);
    if (error != LXW_NO_ERROR) Fail(lxw_strerror(error));
}

void WorkbookWriter::number(qsizetype row, int column, double value) {
    const lxw_error error =
        worksheet_write_number(book_->sheet, lxw_row_t(row + 1), lxw_col_t(column), value,
                               book_->numberFormats.at(size_t(column)));
    if (error != LXW_NO_ERROR) Fail(lxw_strerror(error));
}

void WorkbookWriter::finish(const std::function<void(const QByteArray&)>& write) {
    if (!book_->book) Fail("finished twice");
    const lxw_error closed = workbook_close(book_->book.release());
    if (closed != LXW_NO_ERROR) Fail(lxw_strerror(closed));

    QFile file(book_->built);
    if (!file.open(QIODevice::ReadOnly)) Fail("cannot be read back");
    QByteArray slice;
    while (!(slice = file.read(1 << 20)).isEmpty())
        write(slice);
    if (file.error() != QFileDevice::NoError) Fail("cannot be read back");
}

} // namespace sheets
