#pragma once

#include "ui/Controls.h"
#include "ui/UnattendedDesktop.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class TfrmMagazzino;

// Bringing cards in from a spreadsheet saved as CSV. Each data row is typed into the card
// window as a user would do it (New, every column's box filled and left, Save), so the
// window's own entry rules, calculations and save decide what is stored; nothing here
// writes the archive or repeats a rule of the card. Nothing here prints either: the
// caller decides where the messages go.
namespace card {

// A file that cannot be imported at all (unreadable text, bad headings). Raised before
// anything is written; the message is for the user, in Italian.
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

// A whole CSV file: the separator found, the heading row (always line 1) and the data
// rows after it.
struct CsvTable {
    QChar separator;
    CsvRow heading;
    std::vector<CsvRow> rows;
};

// Decodes the file's bytes (UTF-8, with or without a byte-order mark), chooses the
// separator from the heading row and splits the file. The separator is the one of ";"
// and "," that splits the heading row into headings this program knows; when both or
// neither do, ";" if the row has one outside quotes, else ",". Text that is not UTF-8,
// an empty file, an empty first line and an unclosed quote raise ImportError.
CsvTable ReadCsv(const QByteArray& bytes);

// The card box (tab index 0-19) a column heading fills, compared exactly after trimming;
// nothing for a heading this program does not know.
std::optional<int> HeadingBox(const QString& heading);
// Every accepted heading, in the order of the boxes, for the messages.
QStringList KnownHeadings();

// For each column of the heading row, the box it fills. An empty heading row, an empty
// or unknown heading and two columns for one box raise ImportError.
std::vector<int> MapHeadings(const CsvRow& heading);

// A file ready to be typed in: the box of each column and the data rows.
struct ImportPlan {
    std::vector<int> columns;
    std::vector<CsvRow> rows;
};

// ReadCsv and MapHeadings together: everything that can refuse the whole file, done
// before the archive is touched.
ImportPlan PrepareImport(const QByteArray& bytes);

// The desktop under the card window during an import: nobody is in front of it, so it
// keeps every text the window shows (questions too, which it answers No) for the caller
// to report, closes a modal window at once, opens nothing and offers no file.
class RecordingDesktop : public ui::UnattendedDesktop {
public:
    // Nothing is launched on behalf of a file being imported, and a window opened by a
    // row is closed before it shows anything.
    void showModal(ui::Form& form) override { form.close(); }
};

// What became of one data row.
struct RowOutcome {
    int line = 0;          // the row's first line in the file
    bool inserted = false; // the card was saved as a new card
    qint64 slot = 0;       // its slot when inserted
    // What the window said during the row, without the save's success message, in the
    // order shown, with their exact characters (line breaks as the window writes them).
    // Without the access message either when the archive failed: the stop says it once.
    std::vector<QString> messages;
    // The save could not reach the archive: the import stopped at this row.
    bool archiveFailed = false;
    int systemError = 0; // the errno behind it, 0 when not the system's
};

// Types every row of the plan into the card window and saves it. The window must belong
// to an application whose desktop is `desktop` (the window's messages are read back from
// it). A row with more fields than there are headings is not typed at all and is reported
// as refused. onRow, when given, is called after each row, so a long import can report as
// it goes. The first row whose save cannot reach the archive ends the import: the rows
// after it would only fail the same way, and each would say so.
std::vector<RowOutcome> ImportRows(TfrmMagazzino& window, RecordingDesktop& desktop,
                                   const ImportPlan& plan,
                                   const std::function<void(const RowOutcome&)>& onRow = {});

// The message of a row refused for its number of fields.
QString TooManyFieldsMessage(int fields, int headings);

// The report of an import stopped by the archive: the row that failed and the cards
// saved before it on the first line, the system's reason on the second.
QString ImportStoppedMessage(const RowOutcome& failed, int insertedBefore);

} // namespace card
