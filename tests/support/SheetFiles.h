#pragma once

#include "sheets/SheetReaders.h"

#include <QByteArray>

#include <ostream>
#include <utility>
#include <vector>

// Spreadsheet files made in memory for the tests of their reading: zip packages, workbooks
// and OpenDocument sheets around the XML a test writes out.

// A zip package made in memory from its members.
QByteArray Package(const std::vector<std::pair<const char*, QByteArray>>& members);

// An OpenDocument spreadsheet around its content.xml.
QByteArray OdsFile(const QByteArray& content);

// A workbook whose first worksheet holds `rows` (the <row> elements), with the styles
// given and the workbook's properties (<workbookPr .../>).
QByteArray XlsxFile(const QByteArray& rows, const QByteArray& styles = {},
                    const QByteArray& workbookPr = {});

// The content.xml of an OpenDocument sheet whose first table holds `rows`.
QByteArray OdsContent(const QByteArray& rows);

// A text cell of an OpenDocument sheet, and an inline text cell of a workbook (at
// `reference`, or with no reference when it is empty).
QByteArray OdsText(const char* text, const char* attributes = "");
QByteArray XlsxText(const char* reference, const char* text);

namespace sheets {
// Lets gtest show rows when a comparison fails.
void PrintTo(const SheetRow& r, std::ostream* os);
} // namespace sheets
