#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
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

// The workbook could not be built: a number that is no number, rows out of their order,
// or a file larger than its form holds.
class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run of consecutive rows of a workbook's sheet, built on any thread: its cells go into
// the sheet's XML as they come, and seal() compresses them there, so that runs built on
// several threads at once are only joined in order by the WorkbookWriter. A run is used
// again once the writer has taken it.
class SheetRows {
public:
    // The columns are the workbook's own, and outlive the run.
    explicit SheetRows(std::span<const WorkbookColumn> columns);
    ~SheetRows();
    SheetRows(SheetRows&&) noexcept;
    SheetRows& operator=(SheetRows&&) noexcept;

    // Data row `row` (0 is the first under the headings) begins; the rows of a run and the
    // runs follow each other with no row left out (an empty row is a row with no cells).
    void startRow(qsizetype row);
    // Cells in the order of their columns; a column left out is an empty cell. A text is
    // UTF-8 and ends at its first NUL; a number takes its column's format (a text column's
    // too), and must be finite.
    void text(int column, std::string_view utf8);
    // The same for a text in Windows-1252, as the archive stores it.
    void cp1252Text(int column, std::string_view bytes);
    void number(int column, double value);
    void endRow();
    // Compresses the rows built so far, on the calling thread.
    void seal();

private:
    friend class WorkbookWriter;
    struct Run;
    std::unique_ptr<Run> run_;
};

// A workbook of one sheet, written front to back into a sink as the rows come: the
// columns' layout and the bold heading row (frozen, with a filter over the data rows) on
// construction, then the runs of data rows in order, then finish(). Nothing is kept but
// the run being written, so a workbook of any size takes the same memory. Throws
// WorkbookError; what the sink throws goes through.
class WorkbookWriter {
public:
    // The data rows a sheet holds under its heading row.
    static constexpr qsizetype kMaxRows = 1048575;
    // `rows` data rows follow: the headings' filter covers them. More than kMaxRows throw
    // at once, before anything is written. `sheetName` and the headings are UTF-8.
    WorkbookWriter(const char* sheetName, std::span<const WorkbookColumn> columns, qsizetype rows,
                   std::function<void(const QByteArray&)> write);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Rows for this workbook's sheet.
    SheetRows newRows() const;
    // The next run of rows, sealed here if it was not yet; it is left empty for the next.
    void put(SheetRows& rows);
    // Ends the sheet and the file. Call it once, after the last row.
    void finish();

private:
    struct Book;
    std::unique_ptr<Book> book_;
};

} // namespace sheets
