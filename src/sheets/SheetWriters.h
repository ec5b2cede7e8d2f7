#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

// Writing the spreadsheet files other programs open: CSV rows and Excel workbooks (.xlsx).
// The texts and the columns are the caller's, and so is the file: the bytes go to a sink,
// so that whoever writes them can replace the target whole or not at all.
namespace sheets {

// The CSV this program writes: ";" between fields (the separator an Italian spreadsheet
// expects), CRLF after each row, UTF-8 after a byte-order mark so no spreadsheet guesses
// the code page.
inline constexpr char kCsvSeparator = ';';
inline constexpr std::string_view kCsvRowEnd = "\r\n";
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The most bytes PutCsvField writes for a field of `size` bytes: every byte a doubled
// quote, and the quotes around them.
constexpr size_t CsvFieldRoom(size_t size) {
    return 2 * size + 2;
}
// The one quoting of a CSV field, for every CSV the program writes: a field holding the
// separator, a double quote or a line break (CR or LF) goes in double quotes with each
// quote inside doubled; any other field goes as it is. Nothing is trimmed or re-encoded:
// `bytes` are UTF-8 (or any code page that keeps ASCII as it is). Writes at `out`, which
// has room for CsvFieldRoom(bytes.size()) bytes, and returns the end of what it wrote.
char* PutCsvField(char* out, std::string_view bytes);
// The same, appended to `out`, for a field in UTF-8 or as a text.
void AppendCsvField(QByteArray& out, std::string_view utf8);
void AppendCsvField(QByteArray& out, const QString& field);
// The fields of one row, each quoted as above, separated, then the row's end.
void AppendCsvRow(QByteArray& out, std::span<const QString> fields);

// What a workbook column holds, which chooses the number format of its cells: text (kept
// as text down to the empty cells, so leading zeros typed later stay), whole numbers, or
// amounts with two decimals.
enum class ColumnKind { Text, Whole, Money };
struct WorkbookColumn {
    const char* heading; // UTF-8
    ColumnKind kind;
    int width; // characters
};

// The workbook could not be built, or its bytes not read back.
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A workbook of one sheet built cell by cell, its rows in order: the columns' layout, the
// bold heading row (frozen, with a filter over the data rows) on construction, then the
// cells of the data rows, then finish(). The library builds it in a private folder of the
// temporary folder and keeps only the current row in memory. Throws WorkbookError.
class WorkbookWriter {
public:
    // The data rows a sheet holds under its heading row.
    static constexpr qsizetype kMaxRows = 1048575;
    // `rows` data rows follow: the headings' filter covers them. More than kMaxRows throw
    // at once, before anything is written. `sheetName` and the headings are UTF-8.
    WorkbookWriter(const char* sheetName, std::span<const WorkbookColumn> columns, qsizetype rows);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Data row 0 is the first under the headings; a cell never written stays empty. A text
    // is UTF-8 and ends at its first NUL; a number takes its column's format.
    void text(qsizetype row, int column, const char* utf8);
    void number(qsizetype row, int column, double value);
    // Closes the workbook and hands its bytes to `write` a slice at a time (a large
    // workbook is never held whole). Call it once, after the last cell.
    void finish(const std::function<void(const QByteArray&)>& write);

private:
    struct Book;
    std::unique_ptr<Book> book_;
};

// A workbook is built in a folder of the temporary folder whose name starts with this and
// carries the process id; RemoveAbandonedWorkFolders removes those of processes that have
// ended without removing theirs (killed), which every new workbook does first.
QString WorkFolderPrefix();
void RemoveAbandonedWorkFolders();

} // namespace sheets
