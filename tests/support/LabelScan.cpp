/*
 * Turns one PDF page into a grey image held in memory and looks for a barcode in each label's
 * rectangle. ScanLabelSheet runs pdftoppm, ParsePgm checks and unpacks its output, and Pixels
 * converts the sheet's millimetres into image positions. A page that can't be rendered or parsed
 * gives no result at all, whereas a label without a readable code still gives an empty entry.
 */
#include "LabelScan.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

namespace {

// Used both for rendering and for converting millimetres; the two must agree or the rectangles
// miss the labels.
constexpr int kDpi = 300;

// A binary greyscale PGM ("P5") as pdftoppm -gray writes it.
struct GreyImage {
    int width = 0, height = 0;
    // One byte per pixel, row after row without padding, so pixel (x, y) is at y * width + x.
    QByteArray pixels;
};

std::optional<GreyImage> ParsePgm(const QByteArray& bytes) {
    // Header: "P5", width, height, maximum, each separated by blanks, then one blank.
    qsizetype pos = 0;
    // Skips leading blanks and returns the next word, leaving pos on the blank after it. At the
    // end of the data it returns an empty word, which the checks below refuse.
    auto token = [&]() -> QByteArray {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        const qsizetype start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return bytes.mid(start, pos - start);
    };
    if (token() != "P5") return std::nullopt;
    GreyImage image;
    image.width = token().toInt();
    image.height = token().toInt();
    // A maximum of 255 means one byte per pixel. Words that are not numbers convert to 0 and are
    // refused here as well.
    if (token().toInt() != 255 || image.width <= 0 || image.height <= 0) return std::nullopt;
    // Skips exactly one blank: a pixel may have the same value as a blank, so skipping more could
    // eat image data.
    ++pos;
    image.pixels = bytes.mid(pos);
    // The product is computed in qsizetype so that large sizes don't overflow an int. Extra bytes
    // at the end are accepted, missing ones are not.
    if (image.pixels.size() < qsizetype(image.width) * image.height) return std::nullopt;
    return image;
}

int Pixels(double mm) {
    // Rounds to the nearest pixel: 25.4 mm gives 300, and 10 mm gives 118.11, so 118.
    return static_cast<int>(std::lround(mm / 25.4 * kDpi));
}

QString SymbologyName(ZXing::BarcodeFormat f) {
    switch (f) {
    case ZXing::BarcodeFormat::EAN13:
        return QStringLiteral("EAN-13");
    case ZXing::BarcodeFormat::Code128:
        return QStringLiteral("Code 128");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

std::optional<std::vector<ScannedLabel>> ScanLabelSheet(const QString& pdf, int page,
                                                        const SheetGeometry& sheet, QString* why) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        if (why) *why = QStringLiteral("pdftoppm is not installed (poppler-utils)");
        return std::nullopt;
    }
    QProcess p;
    // First and last page are the same, and with no output name pdftoppm writes the image to its
    // standard output.
    p.start(tool, {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"),
                   QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                   QString::number(page), pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        if (why)
            *why =
                QStringLiteral("pdftoppm failed: ") + QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    const std::optional<GreyImage> image = ParsePgm(p.readAllStandardOutput());
    if (!image) {
        if (why) *why = QStringLiteral("pdftoppm gave no greyscale image");
        return std::nullopt;
    }

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    // Only codes that run along the image's rows are looked for; one turned by 90 degrees counts
    // as not found.
    hints.setTryRotate(false);

    std::vector<ScannedLabel> labels;
    for (int row = 0; row < sheet.rows; ++row) {
        for (int column = 0; column < sheet.columns; ++column) {
            // Only this label's own area, so a code read there is this label's.
            const int x0 = std::clamp(Pixels(sheet.left + column * sheet.pitchX), 0, image->width);
            const int y0 = std::clamp(Pixels(sheet.top + row * sheet.pitchY), 0, image->height);
            // The right edge is converted from its full distance, not as x0 plus a rounded width,
            // so rounding errors don't add up. With left 10, pitch 70 and width 60, column 1 spans
            // 80 to 140 mm, pixels 945 to 1654.
            const int x1 = std::clamp(Pixels(sheet.left + column * sheet.pitchX + sheet.width), 0,
                                      image->width);
            const int y1 =
                std::clamp(Pixels(sheet.top + row * sheet.pitchY + sheet.height), 0, image->height);
            ScannedLabel scanned;
            // A label wholly off the page is clamped to an empty rectangle and skips decoding.
            if (x1 > x0 && y1 > y0) {
                // The view points into the page's own pixels without copying them. It starts at
                // the label's corner and uses the page width as row stride, so the image must live
                // until decoding is done.
                const auto* data = reinterpret_cast<const uint8_t*>(image->pixels.constData()) +
                                   qsizetype(y0) * image->width + x0;
                const ZXing::ImageView view(data, x1 - x0, y1 - y0, ZXing::ImageFormat::Lum,
                                            image->width);
                const ZXing::Result result = ZXing::ReadBarcode(view, hints);
                if (result.isValid()) {
                    scanned.text = QString::fromStdString(result.text());
                    scanned.symbology = SymbologyName(result.format());
                }
            }
            // Added even when nothing was read, so the label at (row, column) is always at index
            // row * columns + column.
            labels.push_back(scanned);
        }
    }
    return labels;
}
