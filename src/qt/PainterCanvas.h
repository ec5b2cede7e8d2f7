#pragma once

#include "ui/Canvas.h"

#include <QFont>
#include <QPainter>

#include <memory>

class QBuffer;
class QPageLayout;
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
    // Ends a document left half-drawn (a failure on the way), before its device goes.
    void abandon();
    QPagedPaintDevice& device() const { return *device_; }

private:
    QPagedPaintDevice* device_;
    QPainter painter_;
    QFont font_;
};

// One PDF file written the safe way: drawn in memory, then written into a temporary file
// beside the target and renamed over it only by commit(), once the painter has ended and
// every byte was taken by the disk. A full disk, a vanished folder or an abandoned print
// leave an earlier file whole and no temporary file behind.
class PdfFile {
public:
    PdfFile(QString fileName, const QPageLayout& layout);
    ~PdfFile();
    QPagedPaintDevice* device() const;
    // Renames the finished file over the target; throws std::runtime_error on any write
    // that failed on the way, leaving the target as it was.
    void commit();

private:
    QString fileName_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfWriter> writer_;
};

// A PDF file of A4 pages at 1200 dots per inch, for printing without a printer or a
// display. One document per file; the file is replaced when the document ends.
class PdfFileCanvas : public PainterCanvas {
public:
    explicit PdfFileCanvas(const QString& fileName);
    ~PdfFileCanvas() override;
    void endDoc() override;

private:
    std::unique_ptr<PdfFile> pdf_;
};

} // namespace qtview
