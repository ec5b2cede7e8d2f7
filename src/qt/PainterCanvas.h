#pragma once

#include "ui/Canvas.h"

#include <QFont>
#include <QPainter>

#include <memory>

class QPagedPaintDevice;
class QPdfWriter;

namespace qtview {

// The print layouts drawn with QPainter on a paged device: a printer or a PDF file. The
// device's own units are the layout's dots (the device is set to 1200 dots per inch).
class PainterCanvas : public ui::Canvas {
public:
    explicit PainterCanvas(QPagedPaintDevice* device) : device_(device) {}

    void beginDoc() override;
    void newPage() override;
    void endDoc() override;
    int pageWidth() const override;
    int pageHeight() const override;
    void setFillBlack() override;
    void setFont(const QString& family, int size, int style) override;
    double textHeight(const QString& text) override;
    void drawText(const ui::RectF& rect, const QString& text, bool wordWrap) override;
    double textWidth(const QString& text) override;
    void fillRect(const ui::RectF& rect) override;
    ui::RectF paperRect() const override;

protected:
    void setDevice(QPagedPaintDevice* device) { device_ = device; }
    QPagedPaintDevice& device() const { return *device_; }

private:
    QPagedPaintDevice* device_;
    QPainter painter_;
    QFont font_;
};

// A PDF file of A4 pages at 1200 dots per inch, for printing without a printer or a
// display. One document per file.
class PdfFileCanvas : public PainterCanvas {
public:
    explicit PdfFileCanvas(const QString& fileName);
    ~PdfFileCanvas() override;

private:
    std::unique_ptr<QPdfWriter> writer_;
};

} // namespace qtview
