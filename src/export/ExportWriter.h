#pragma once

#include "archive/Record.h"
#include "archive/SaveFile.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <stdexcept>
#include <string_view>

// The spreadsheet file of the archive: an HTML table with the Office spreadsheet markup,
// which Excel and Open Office open as a worksheet. Single-byte Windows-1252, as its meta
// element declares, and not a single line break anywhere. Nothing here knows a window: the
// export streams the archive's bytes through the fixed pieces below (ArchiveExport.h), and
// a typed text (a retouched cell) goes through AppendCell.
namespace exporting {

// The texts of one data row: the record fields of the grid's columns 1 to 19.
constexpr int kDataColumns = 19;
using ExportRow = std::array<QString, kDataColumns>;

inline const QString kExportFileName = QStringLiteral("Magazzino.xls");

// The heading cells of the file, in column order: the fields' spreadsheet headings (one of
// them not the grid's: "Estremi documento acquisto"), with the file's own widths.
struct FileHeading {
    const char* text; // UTF-8
    int width;
};
const std::array<FileHeading, kDataColumns>& FileHeadings();

// What a column holds: text, a whole number (stock, threshold, VAT rate) or an amount.
using CellKind = archive::FieldKind;
// The field and kind of each of the nineteen columns, 0 = "Codice articolo".
archive::Field ColumnField(int column);
CellKind ColumnKind(int column);
// A field's stored bytes trimmed of blanks and control characters. Bytes up to 32 are
// those same characters in Windows-1252, so trimming the bytes trims the text.
std::string_view TrimmedBytes(std::string_view raw);

// The fixed pieces of the file, for the writers that build its rows from something else
// than texts (the archive's own bytes): everything before the first data row, the tags
// around rows and cells, and the closing tags.
const QByteArray& ExportHead();
namespace markup {
inline constexpr std::string_view kRowStart = "<tr>";
inline constexpr std::string_view kRowEnd = "</tr>";
inline constexpr std::string_view kCellEnd = "</td>";
inline constexpr std::string_view kTail = "</table></body></html>";
// Every cell's sdnum names the language 1033 (English, United States), because Calc reads
// the sdval beside it in that language: under 1040 (Italian) the point of "12.5" is no
// decimal mark and every amount with cents became 0. The number format in sdnum is written
// in that language too ("0.00"); the 0 between them lets Calc show it in the user's own
// language, so an Italian Calc shows 12,50 and an English one 12.50.
//
// A text cell, marked as text for both spreadsheet programs (Excel reads
// mso-number-format, Calc sdnum), so a code like "0012", "1E5" or a note beginning with
// "=" stays exactly as stored.
inline constexpr std::string_view kTextCell =
    "<td style=\"text-align: left; mso-number-format:\\@;\" sdnum=\"1033;0;@\">";
// A number cell: this, the value, kValueAgain, the value again, then the end of its kind.
inline constexpr std::string_view kMoneyCell =
    "<td style=\"text-align: left; mso-number-format:Fixed;\" x:num=\"";
inline constexpr std::string_view kWholeCell =
    "<td style=\"text-align: left; mso-number-format:0;\" x:num=\"";
inline constexpr std::string_view kValueAgain = "\" sdval=\"";
inline constexpr std::string_view kMoneyCellEnd = "\" sdnum=\"1033;0;0.00\">";
inline constexpr std::string_view kWholeCellEnd = "\" sdnum=\"1033;0;0\">";
} // namespace markup
// A number cell's value as the file writes it: the shortest text that reads back as the
// same double, with a point ("12.5", "-3", "1e+20").
QByteArray NumberText(double value);

// How one cell text goes into the file: trimmed of blanks and control characters at both
// ends; &, < and > as entities, so the spreadsheet shows them as typed instead of reading
// markup; a control character inside the text (0x00-0x1F: line breaks, tabs, escapes) as
// a character reference, so the file keeps no line break and no raw control byte; a character
// Windows-1252 cannot hold as a numeric character reference (&#8364; style), so the spreadsheet
// still shows the real character.
void AppendCell(QByteArray& out, const QString& text);

// The file could not be written; the previous file, if any, is left as it was.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file written in place could not be written whole, and its old bytes could not be put
// back either: the old file is lost from its place, and a copy of it waits in `copy`.
class OldFileLostError : public ExportError {
public:
    explicit OldFileLostError(const QString& copy)
        : ExportError("the old file could not be put back; its copy is " + copy.toStdString()),
          copy_(copy) {}
    const QString& copy() const { return copy_; }

private:
    QString copy_;
};
// What the user is told then: the export failed, the old file is not as it was, and where
// its copy is.
QString OldFileLostMessage(const QString& path, const QString& copy);

// Writes a file into `path`, replacing it whole: `produce` hands each slice of bytes to the
// sink it is given, as many times as it likes. The bytes go to a temporary file beside the
// target, which is renamed over it only once complete: a failed export leaves the old file
// whole and no temporary file behind. Only where the folder refuses a new file but the file
// itself may be written are the bytes written into it in place, after a copy of the old
// bytes is kept in the temporary folder: if the new file cannot be written whole, they are
// put back (or, failing that, OldFileLostError names the copy). Throws ExportError. `open`
// makes the temporary file's writer (a test's may fail part of the way).
using SliceSink = std::function<void(const QByteArray&)>;
void WriteExportSlices(const QString& path, const std::function<void(const SliceSink&)>& produce,
                       const archive::SaveFileFactory& open = archive::PlainSaveFile);

} // namespace exporting
