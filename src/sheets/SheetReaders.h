#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

// Reading the first sheet of a spreadsheet file into rows of texts: CSV as spreadsheets
// save it, Excel workbooks (.xlsx) and OpenDocument sheets (.ods). Nothing here knows the
// card: a cell is only a text, numbers already written as the program writes decimals
// (comma decimals, whole numbers without any), so the import can treat every source alike.
// From the archive it takes only the Windows-1252 code page, the trimming of blanks and the
// decimal texts, so a sheet's bytes, blanks and numbers read as the ones typed in the program.
namespace sheets {

// A file that cannot be imported at all (unreadable, not a spreadsheet, no known heading).
// Raised before anything is written; the message is for the user, in Italian.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// One logical CSV row and the number of the physical line it starts on (1 = the first
// line of the file). A quoted field may span lines, so the next row's number can jump.
struct CsvRow {
    int line = 0;
    QStringList fields;

    bool operator==(const CsvRow&) const = default;
};

// Splits decoded CSV text into rows with the given separator. Quoting as spreadsheets
// write it: a field that starts with a double quote runs to the next lone double quote
// and may hold separators, line breaks and doubled quotes (one quote each); a quote
// inside an unquoted field is an ordinary character, and so is anything after the
// closing quote up to the next separator. A row ends at CRLF, LF or a lone CR. A line
// with nothing on it is not a row. An opening quote that is never closed raises
// ImportError naming its line.
std::vector<CsvRow> ParseCsv(const QString& text, QChar separator);

// One row of the sheet: the number people see beside it (the first line of a CSV row,
// the row number of a workbook) and its cells from the first column on.
struct SheetRow {
    int line = 0;
    QStringList cells;
    // Number cells as the sheet shows them through their format, by column, where that
    // differs from their text in `cells`: "00012" beside "12". A text field of the card takes
    // what the user sees, a number field the value.
    std::map<int, QString> shown;
    // The columns whose cell holds a formula with no result stored in the file: no text is
    // known for it, and the import refuses the row when it needs that column.
    std::vector<int> noResult;

    bool operator==(const SheetRow&) const = default;
};

// The heading row first, then the data rows; rows with nothing in any cell (and no formula
// without its result) are left out.
struct Sheet {
    std::vector<SheetRow> rows;
};

// Heard while a sheet is read, with a measure of the file read so far and of the whole;
// false calls the reading off, and the reader then throws ReadCalledOff.
using SheetProgress = std::function<bool(qint64 done, qint64 total)>;
struct ReadCalledOff {};

enum class SheetFormat { Csv, Xlsx, Ods };

// A spreadsheet file to read: from disk, a piece at a time, so a large sheet is never held
// whole; or bytes already in memory (tests, a file just received).
struct SheetFile {
    QString path;
    QByteArray bytes;
    bool inMemory = false;

    static SheetFile OnDisk(const QString& path) { return {path, {}, false}; }
    static SheetFile InMemory(const QByteArray& bytes) { return {{}, bytes, true}; }
};

// Each row as it is read, the heading row first, empty rows left out as in Sheet. False stops
// the reading: nothing more is read.
using RowSink = std::function<bool(SheetRow&&)>;

// Which number cells of a workbook are worked out as their format shows them (SheetRow::shown),
// which costs more than the rest of the cell: all of them unless told. A caller may need
// them only in the first rows (a preview, the heading row counted), or only in some columns.
struct ShownCells {
    qint64 firstRows = -1;     // every row when negative
    std::vector<bool> columns; // every column when empty; past its end, none
    bool wanted(qint64 row, qint64 column) const {
        if (firstRows >= 0 && row >= firstRows) return false;
        return columns.empty() || (column < qint64(columns.size()) && columns[size_t(column)]);
    }
};

// Reads the first sheet of `file` row by row, handing each to `sink`: the memory it takes does
// not grow with the file. `known` (CSV only) tells the headings this program knows, to choose
// the separator. The same refusals as the Read*Sheet functions below, raised as the reading
// reaches them: a caller that must not act on half a file reads it through once first. False
// when the sink stopped the reading. A file on disk that cannot be opened raises ImportError.
//
// `wholeRows`, when not negative: the rows past that many, heading counted, come with each
// cell of a CSV empty when it holds only blanks and a mark ("x") otherwise, and each number
// cell of a workbook as that mark. Enough to count rows and tell which columns hold
// something, for a pass that only checks the file; every refusal is found as when the texts
// are made.
bool ReadSheetRows(const SheetFile& file, SheetFormat format,
                   const std::function<bool(const QString&)>& known, const RowSink& sink,
                   const SheetProgress& progress = {}, const ShownCells& shown = {},
                   qint64 wholeRows = -1);
// The format a file name's extension names (any case), or nothing.
std::optional<SheetFormat> SheetFormatOf(const QString& path);
// For a spreadsheet file of a kind this program does not read (.xls, .xlsm, .numbers, ...),
// the message that says so and how to save it in a form it reads; nothing for any other name.
std::optional<QString> UnreadSpreadsheetMessage(const QString& path);

// The largest file the readers take as bytes in memory (64 MB), where it is held whole while
// it is read. A file on disk (ReadSheetRows, SheetFile::OnDisk) is read a piece at a time and
// is not weighed.
constexpr qint64 kMaxImportFileBytes = qint64(64) << 20;
// Throws ImportError, naming the limit, for a file of more than kMaxImportFileBytes bytes: to
// be asked before the file is read into memory.
void CheckImportFileSize(qint64 size);

// A number cell of a workbook as the program writes decimals: "12", "12,5", "0,25".
QString DecimalCellText(double value);

// The sheet of a CSV file: UTF-8 with or without a byte-order mark, UTF-16 with its mark
// (either byte order: the "Unicode" text of the spreadsheets), or Windows-1252 when the bytes
// are not UTF-8 and hold no UTF-8 character of more than one byte (what many spreadsheets
// save as "CSV"); a file that mixes UTF-8 with bytes that are not is refused, naming the line
// of the first such byte. ";", "," or a tab between fields,
// chosen as the one that splits the heading row into the most headings `known` accepts
// (ties: ";", then tab, then ","). Throws ImportError, or ReadCalledOff.
Sheet ReadCsvSheet(const QByteArray& bytes, const std::function<bool(const QString&)>& known,
                   const SheetProgress& progress = {});
// The first worksheet of a workbook or of an OpenDocument spreadsheet. Text cells stay as
// they are; number cells become DecimalCellText (and keep what their format shows in
// `shown`); dates read as day/month/year, from the workbook's own first day (1900 or 1904).
// A formula cell gives its stored result. Throws ImportError when the file is not such a
// spreadsheet or declares a DTD (which no spreadsheet program writes, and whose entities
// could blow a small file up to gigabytes), or ReadCalledOff.
Sheet ReadXlsxSheet(const QByteArray& bytes, const SheetProgress& progress = {});
Sheet ReadOdsSheet(const QByteArray& bytes, const SheetProgress& progress = {});

} // namespace sheets
