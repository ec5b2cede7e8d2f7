#pragma once

#include <QString>

#include <optional>
#include <vector>

// Reads label sheets back as a till would: the PDF page rendered at 300 dots per inch by
// poppler's pdftoppm, then the barcode of every label place decoded by zxing-cpp.

// Where the labels sit on the paper, in millimetres, typed out by each test.
struct SheetGeometry {
    int columns = 0;
    int rows = 0;
    double width = 0, height = 0;  // one label
    double left = 0, top = 0;      // the first label's corner
    double pitchX = 0, pitchY = 0; // from one label to the next
};

// What one label place gave: the decoded text and its symbology ("EAN-13", "Code 128"),
// both empty when no barcode was found there.
struct ScannedLabel {
    QString text;
    QString symbology;
};

// Every place of one page, in reading order. Nothing when the page could not be rendered
// (the message says why).
std::optional<std::vector<ScannedLabel>>
ScanLabelSheet(const QString& pdf, int page, const SheetGeometry& sheet, QString* why = nullptr);
