#include "print/Labels.h"

#include "archive/Numbers.h"
#include "print/Barcode.h"
#include "print/Printing.h"

#include <algorithm>
#include <QLocale>

#include <cmath>
#include <optional>

namespace print {

using ui::RectF;

namespace {

// The canvas draws in dots of 1200 to the inch.
constexpr double kDotsPerMm = 1200 / 25.4;

double Dots(double mm) {
    return mm * kDotsPerMm;
}

// Inside a label: the texts and the bars keep clear of its cut edges, which a sheet fed
// slightly askew moves by a millimetre or two; the quiet zones, being blank, may reach
// closer to the edges.
constexpr double kSidePadding = 3.0;
constexpr double kTopPadding = 2.0;
constexpr double kQuietEdge = 1.0;
constexpr double kGap = 0.8;
// Modules no wider than an EAN-13 at its nominal size: wider bars give no better reading
// and leave less height to the texts.
constexpr double kMaxModule = 0.33;

constexpr int kDescriptionSize = 11;
constexpr int kCodeSize = 9;
constexpr int kSmallestCodeSize = 6;
constexpr int kPriceSize = 18;

// The longest start of the text that fits the width in the current font.
QString CutToWidth(ui::Canvas& canvas, const QString& text, double width) {
    if (canvas.textWidth(text) <= width) return text;
    qsizetype fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype mid = (fits + tooLong) / 2;
        (canvas.textWidth(text.left(mid)) <= width ? fits : tooLong) = mid;
    }
    return archive::Trim(text.left(fits));
}

void DrawBars(ui::Canvas& canvas, const Barcode& barcode, const RectF& label, double top,
              double bottom) {
    // Bars and quiet zones across the label, the module a whole number of dots so every
    // bar keeps the same width wherever it falls.
    const double withQuiet =
        (label.right - label.left - 2 * Dots(kQuietEdge)) / barcode.totalModules();
    const double barsOnly = (label.right - label.left - 2 * Dots(kSidePadding)) / barcode.modules;
    const double module =
        std::max(1.0, std::floor(std::min({withQuiet, barsOnly, Dots(kMaxModule)})));

    double descent = 0;
    for (const Bar& b : barcode.bars)
        descent = std::max(descent, b.descent);
    const double barBottom = bottom - descent * module;
    if (barBottom <= top) return;

    // Centred with its quiet zones, which are unequal for an EAN-13.
    const double centre = (label.left + label.right) / 2;
    const double x0 =
        std::round(centre - barcode.totalModules() * module / 2) + barcode.quietLeft * module;
    for (const Bar& b : barcode.bars)
        canvas.fillRect({x0 + b.left * module, top, x0 + (b.left + b.width) * module,
                         barBottom + b.descent * module});
}

void DrawLabel(ui::Canvas& canvas, const LabelContent& content, const RectF& label) {
    const double left = label.left + Dots(kSidePadding);
    const double right = label.right - Dots(kSidePadding);
    const double width = right - left;
    double top = label.top + Dots(kTopPadding);
    double bottom = label.bottom - Dots(kTopPadding);

    // From the top: the description; from the bottom: the price, then the code above it;
    // the bars take the height between.
    canvas.setFont(kLabelFont, kDescriptionSize, ui::FontStyle::Bold);
    const QString description = CutToWidth(canvas, content.description, width);
    if (!description.isEmpty()) {
        canvas.drawText({left, top, right, label.bottom}, description, false);
        top += canvas.textHeight(description) + Dots(kGap);
    }

    if (!content.price.isEmpty()) {
        canvas.setFont(kLabelFont, kPriceSize, ui::FontStyle::Bold);
        const double h = canvas.textHeight(content.price);
        const double w = canvas.textWidth(content.price);
        canvas.drawText({std::max(left, right - w), bottom - h, right, label.bottom}, content.price,
                        false);
        bottom -= h;
    }

    // The code is written whole: a long one gets a smaller size rather than a cut.
    int size = kCodeSize;
    canvas.setFont(kLabelFont, size, ui::FontStyle::Regular);
    while (size > kSmallestCodeSize && canvas.textWidth(content.code) > width)
        canvas.setFont(kLabelFont, --size, ui::FontStyle::Regular);
    const double codeHeight = canvas.textHeight(content.code);
    const double codeWidth = canvas.textWidth(content.code);
    const double codeTop = bottom - codeHeight;
    canvas.drawText(
        {std::max(left, (label.left + label.right - codeWidth) / 2), codeTop, right, label.bottom},
        content.code, false);

    if (const std::optional<Barcode> barcode = MakeBarcode(content.code))
        DrawBars(canvas, *barcode, label, top, codeTop - Dots(kGap) / 2);
}

} // namespace

const std::vector<LabelFormat>& LabelFormats() {
    // The layouts of the common A4 sheets: label size, margins and the distance from one
    // label to the next, as their makers print them on the packet.
    static const std::vector<LabelFormat> formats{
        {QStringLiteral("3x8"), QStringLiteral("A4, 24 etichette 70 x 37 mm (3 x 8)"), 3, 8, 70, 37,
         0, 0.5, 70, 37},
        {QStringLiteral("2x7"), QStringLiteral("A4, 14 etichette 99,1 x 38,1 mm (2 x 7)"), 2, 7,
         99.1, 38.1, 4.65, 15.15, 101.6, 38.1},
        {QStringLiteral("3x7"), QStringLiteral("A4, 21 etichette 63,5 x 38,1 mm (3 x 7)"), 3, 7,
         63.5, 38.1, 7.2, 15.15, 66.04, 38.1},
    };
    return formats;
}

const LabelFormat* FindLabelFormat(const QString& name) {
    for (const LabelFormat& f : LabelFormats())
        if (f.name == name) return &f;
    return nullptr;
}

QString LabelPrice(const QString& priceWithVat) {
    const std::optional<double> value = archive::ParseDecimal(priceWithVat);
    if (!value || *value == 0 || !std::isfinite(*value)) return QString();
    return QStringLiteral("€ ") + archive::TwoDecimalText(*value);
}

LabelContent MakeLabel(const QString& code, const QString& description, const QString& brand,
                       const QString& model, const QString& priceWithVat) {
    QString text = archive::Trim(description);
    if (text.isEmpty()) text = archive::Trim(archive::Trim(brand) + ' ' + archive::Trim(model));
    return {archive::Trim(code), text, LabelPrice(priceWithVat)};
}

std::optional<QString> TooManyLabels(qint64 labels, qint64 copies) {
    if (copies <= 0 || labels <= kMaxLabels / copies) return std::nullopt;
    const QLocale italian(QLocale::Italian);
    return QStringLiteral("Troppe etichette: %1 per %2 copie ciascuna superano le %3 che si possono "
                          "stampare in una volta. Ridurre le copie o le schede da stampare.")
        .arg(labels == 1 ? QStringLiteral("una scheda") : italian.toString(labels) + QStringLiteral(" schede"),
             italian.toString(copies), italian.toString(kMaxLabels));
}

std::vector<LabelContent> RepeatLabels(const std::vector<LabelContent>& labels, int copies) {
    std::vector<LabelContent> out;
    if (copies <= 0) return out;
    out.reserve(labels.size() * static_cast<size_t>(copies));
    for (const LabelContent& l : labels)
        out.insert(out.end(), static_cast<size_t>(copies), l);
    return out;
}

RectF LabelRect(const ui::Canvas& canvas, const LabelFormat& format, int place) {
    const RectF paper = canvas.paperRect();
    const int column = place % format.columns;
    const int row = place / format.columns;
    const double left = paper.left + Dots(format.left + column * format.pitchX);
    const double top = paper.top + Dots(format.top + row * format.pitchY);
    return {left, top, left + Dots(format.width), top + Dots(format.height)};
}

void DrawLabels(ui::Canvas& canvas, const LabelFormat& format,
                const std::vector<LabelContent>& labels, int skip) {
    canvas.setFillBlack();
    int place = std::clamp(skip, 0, format.perSheet() - 1);
    for (const LabelContent& label : labels) {
        if (place == format.perSheet()) {
            canvas.newPage();
            place = 0;
        }
        DrawLabel(canvas, label, LabelRect(canvas, format, place++));
    }
}

std::optional<LabelRequest> AskForLabels(ui::Desktop& desktop, const QString& question,
                                         int& formatIndex) {
    if (!desktop.confirm(question)) return std::nullopt;
    const std::optional<QString> typed =
        desktop.prompt(kCopiesCaption, kLabelCopiesLabel, QStringLiteral("1"));
    if (!typed) return std::nullopt;
    const int preset = CopiesFromText(*typed);

    const std::vector<LabelFormat>& formats = LabelFormats();
    QStringList names;
    for (const LabelFormat& f : formats)
        names << f.description;
    const int current = formatIndex >= 0 && formatIndex < int(formats.size()) ? formatIndex : 0;
    const std::optional<int> chosen =
        desktop.choose(kLabelFormatCaption, kLabelFormatLabel, names, current);
    if (!chosen || *chosen < 0 || *chosen >= int(formats.size())) return std::nullopt;
    formatIndex = *chosen;

    const std::optional<int> copies = ChooseCopies(desktop, preset);
    if (!copies) return std::nullopt;
    return LabelRequest{&formats[size_t(*chosen)], *copies};
}

void PrintLabels(ui::Canvas& canvas, const LabelFormat& format,
                 const std::vector<LabelContent>& labels, int skip) {
    canvas.beginDoc();
    DrawLabels(canvas, format, labels, skip);
    canvas.endDoc();
}

} // namespace print
