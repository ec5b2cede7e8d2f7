#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// LibreOffice as the tests run it: headless, in a profile of its own (so a LibreOffice open
// elsewhere never takes the work over) whose language is set, because Calc reads and shows
// numbers in the language of its profile.

// Converts `input` into the form `convertTo` names (a --convert-to argument: "ods",
// "csv:Text - txt - csv (StarCalc):44,34,76,1" …) inside `outDir`, with Calc set to
// `locale` ("it-IT", "en-US"). Returns the converted file's path; on failure records it in
// the test, with what LibreOffice said, and returns an empty path.
QString ConvertWithLibreOffice(const QString& input, const QString& convertTo,
                               const QString& outDir, const QString& locale = "it-IT");

// One member of a zip package (a workbook, an OpenDocument file), empty when there is none.
QByteArray PackageMember(const QString& path, const char* name);

// A cell as Calc holds it once it has read a file: its type ("float", "string", … or empty
// for an empty cell), its value for a number ("12.5") and the text it shows ("12,50").
struct CalcCell {
    QString type;
    QString value;
    QString text; // paragraphs joined with "\n"

    bool operator==(const CalcCell&) const = default;
};

// The cells of the first sheet of an OpenDocument file LibreOffice wrote, row by row, each
// row as long as its last cell with something in it; repeated rows and columns spelled out
// (up to the last row with something in it). Records a failure and returns nothing when the
// file cannot be read.
std::vector<std::vector<CalcCell>> ReadCalcCells(const QString& odsPath);
