#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// Reading the first sheet of a spreadsheet file into rows of texts: CSV as spreadsheets
// save it, Excel workbooks (.xlsx) and OpenDocument sheets (.ods). Nothing here knows the
// card: a cell is only a text, numbers already written the card's way (comma decimals,
// whole numbers without any), so the import can treat every source alike.
namespace card {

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

    bool operator==(const SheetRow&) const = default;
};

// The heading row first, then the data rows; rows with nothing in any cell are left out.
struct Sheet {
    std::vector<SheetRow> rows;
};

enum class SheetFormat { Csv, Xlsx, Ods };
// The format a file name's extension names (any case), or nothing.
std::optional<SheetFormat> SheetFormatOf(const QString& path);

// A number cell of a workbook as the card writes numbers: "12", "12,5", "0,25".
QString CardNumberText(double value);

// The sheet of a CSV file: UTF-8 with or without a byte-order mark, or Windows-1252 when
// the bytes are not UTF-8 (what many spreadsheets save as "CSV"); ";", "," or a tab between
// fields, chosen as the one that splits the heading row into the most headings `known`
// accepts (ties: ";", then tab, then ","). Throws ImportError.
Sheet ReadCsvSheet(const QByteArray& bytes, const std::function<bool(const QString&)>& known);
// The first worksheet of a workbook or of an OpenDocument spreadsheet. Text cells stay as
// they are; number cells become CardNumberText; dates read as day/month/year. Throws
// ImportError when the file is not such a spreadsheet.
Sheet ReadXlsxSheet(const QByteArray& bytes);
Sheet ReadOdsSheet(const QByteArray& bytes);

} // namespace card
