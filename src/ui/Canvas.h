#pragma once

#include <QString>

#include <stdexcept>

namespace ui {

// The printer or the file refused the document: it could not be started, a page could not
// be added, or the end did not reach the device. The text is for the user.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A rectangle in printer dots: left, top, right, bottom.
struct RectF {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Font styles a print uses, combined as bits.
enum FontStyle : int { Regular = 0, Bold = 1, Underline = 2 };

// The printer as the print layouts see it: pages measured in dots, text placed in
// rectangles, heights measured in the current font. The Qt implementation draws on a
// printer or a PDF file; the tests record what is drawn with fixed metrics.
class Canvas {
public:
    virtual ~Canvas() = default;

    // One print job: begin, pages, end.
    virtual void beginDoc() = 0;
    virtual void newPage() = 0;
    virtual void endDoc() = 0;

    // The printable page, in dots.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;

    // Text is drawn solid, opaque black.
    virtual void setFillBlack() = 0;
    // Family, size in 1/96 inch (the unit the layouts were measured in), style bits.
    virtual void setFont(const QString& family, int size, int style) = 0;
    // Height of the text in the current font, in dots.
    virtual double textHeight(const QString& text) = 0;
    // Draws the text from the rectangle's top-left corner, on one line unless wordWrap.
    virtual void drawText(const RectF& rect, const QString& text, bool wordWrap) = 0;

    // Width of the text on one line in the current font, in dots: what a layout needs to
    // cut a text to a width or to centre it.
    virtual double textWidth(const QString& text) = 0;
    // Fills the rectangle solid black, edge to edge: the bars of a barcode, which must keep
    // their exact widths at any resolution.
    virtual void fillRect(const RectF& rect) = 0;
    // The whole sheet of paper in the page's dots. The page starts where the printer can
    // print, so a sheet whose printer keeps margins starts at a negative left and top;
    // label sheets are measured from the paper's own corner.
    virtual RectF paperRect() const = 0;
};

} // namespace ui
