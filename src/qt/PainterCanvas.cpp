#include "qt/PainterCanvas.h"

#include "qt/DrawModule.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QSaveFile>

#include <stdexcept>

namespace qtview {

void PainterCanvas::beginDoc() {
    if (!painter_.begin(device_))
        throw ui::PrintError("Impossibile avviare la stampa: la stampante o il file scelto "
                             "non sono disponibili.");
}

void PainterCanvas::newPage() {
    if (!device_->newPage()) throw ui::PrintError("La stampante ha rifiutato una nuova pagina.");
}

void PainterCanvas::endDoc() {
    if (painter_.isActive() && !painter_.end())
        throw ui::PrintError("La stampa non è stata completata.");
}

void PainterCanvas::abandon() {
    if (painter_.isActive()) painter_.end();
}

int PainterCanvas::pageWidth() const {
    return device_->width();
}
int PainterCanvas::pageHeight() const {
    return device_->height();
}

void PainterCanvas::setFillBlack() {
    painter_.setPen(QPen(Qt::black));
    painter_.setBrush(Qt::black);
    painter_.setBackgroundMode(Qt::TransparentMode);
}

void PainterCanvas::setFont(const QString& family, int size, int style) {
    // The layouts' sizes are in units of 1/96 inch on paper, the units their widths were
    // made for: a list line of 110 characters at size 10 then fits across an A4 page
    // between the margins, where in points its last column would be cut off.
    QFont f(family);
    f.setPointSizeF(size * 72.0 / 96.0);
    // Without the family itself, another fixed-pitch face keeps the columns aligned.
    f.setStyleHint(QFont::TypeWriter);
    f.setBold(style & ui::FontStyle::Bold);
    f.setUnderline(style & ui::FontStyle::Underline);
    font_ = QFont(f, device_);
    if (painter_.isActive()) painter_.setFont(font_);
}

double PainterCanvas::textHeight(const QString&) {
    // The height of a line of the current font: every text of a line takes that much.
    return QFontMetricsF(font_, device_).height();
}

void PainterCanvas::drawText(const ui::RectF& r, const QString& text, bool wordWrap) {
    painter_.setFont(font_);
    const QRectF rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    painter_.drawText(rect, Qt::AlignLeft | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : 0), text);
}

double PainterCanvas::textWidth(const QString& text) {
    return QFontMetricsF(font_, device_).horizontalAdvance(text);
}

void PainterCanvas::fillRect(const ui::RectF& r) {
    // No pen: a bar is exactly as wide as asked, not widened by an outline.
    painter_.fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::black);
}

ui::RectF PainterCanvas::paperRect() const {
    const QPageLayout layout = device_->pageLayout();
    const int dpi = device_->logicalDpiX();
    const QRect paper = layout.fullRectPixels(dpi);
    const QRect printable = layout.paintRectPixels(dpi);
    return {double(paper.left() - printable.left()), double(paper.top() - printable.top()),
            double(paper.right() + 1 - printable.left()),
            double(paper.bottom() + 1 - printable.top())};
}

PdfFile::PdfFile(QString fileName, const QPageLayout& layout)
    : fileName_(std::move(fileName)), buffer_(std::make_unique<QBuffer>()) {
    buffer_->open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(buffer_.get());
    writer_->setResolution(1200);
    writer_->setPageLayout(layout);
    writer_->setCreator(QStringLiteral("Stockaro"));
}

PdfFile::~PdfFile() {
    // The writer goes first: it must not touch the buffer once the buffer has gone.
    writer_.reset();
}

QPagedPaintDevice* PdfFile::device() const {
    return writer_.get();
}

void PdfFile::commit() {
    // Unbuffered, so a write the disk refuses in part is seen here and not lost in a
    // buffer that Qt flushes without a word.
    const QByteArray& bytes = buffer_->data();
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        throw ui::PrintError(drawmodule::PdfFailure(fileName_).toStdString());
    }
}

PdfFileCanvas::PdfFileCanvas(const QString& fileName)
    : PainterCanvas(nullptr),
      pdf_(std::make_unique<PdfFile>(
          fileName, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(3.5, 3.5, 3.5, 3.5), QPageLayout::Millimeter))) {
    setDevice(pdf_->device());
}

PdfFileCanvas::~PdfFileCanvas() {
    abandon();
}

void PdfFileCanvas::endDoc() {
    PainterCanvas::endDoc();
    pdf_->commit();
}

} // namespace qtview
