// The label layout on a recording printer: which barcode a code gets, the texts a label
// shows, and where each label and its bars fall on the sheet.

#include "RecordingCanvas.h"
#include "print/Barcode.h"
#include "print/Labels.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The recording printer's coordinates are taken at 1200 dots per inch, and an inch is 25.4 mm, so
// one millimetre is about 47.24 dots and a 70 mm label about 3307 dots wide.
constexpr double kDotsPerMm = 1200 / 25.4;

// The last EAN digit is a checksum over the first twelve, weighted 1 and 3 in turn. For
// 400638133393 that is 20 + 3 x 23 = 89, and 1 more reaches the next multiple of ten, so a final 1
// is accepted and a final 2 is not. A code that fails still gets a barcode, as Code 128.
TEST(Barcode, ValidThirteenDigitEanGetsEan13EverythingElseCode128) {
    struct Case {
        const char* code;
        bool ean;
    } const cases[] = {
        {"4006381333931", true},   {"0012345678905", true},   {"9780306406157", true},
        {"4006381333932", false},  // wrong check digit
        {"400638133393", false},   // twelve digits
        {"40063813339310", false}, // fourteen
        {"400638133393A", false},  {" 4006381333931", false}, {"", false},
    };
    for (const Case& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(print::IsEan13(code), c.ean) << c.code;
        const std::optional<print::Barcode> b = print::MakeBarcode(code);
        // An empty code yields no barcode at all, so the loop has to move on here, before the
        // checks below read through the optional.
        if (code.isEmpty()) {
            EXPECT_FALSE(b);
            continue;
        }
        ASSERT_TRUE(b) << c.code;
        EXPECT_EQ(b->symbology, c.ean ? print::Symbology::Ean13 : print::Symbology::Code128)
            << c.code;
    }
}

// Widths and positions are counted in modules, the width of the thinnest bar. An EAN-13 has 3 + 42
// + 5 + 42 + 3 = 95 of them, guards included, and its quiet zones differ: 11 on the left, 7 on the
// right.
TEST(Barcode, QuietZonesAndBarsOfEachSymbology) {
    const std::optional<print::Barcode> ean = print::MakeBarcode(QStringLiteral("4006381333931"));
    ASSERT_TRUE(ean);
    EXPECT_EQ(ean->modules, 95);
    EXPECT_EQ(ean->quietLeft, 11);
    EXPECT_EQ(ean->quietRight, 7);
    // Start, centre and end guards (two bars each) reach below the digits' bars.
    EXPECT_EQ(std::count_if(ean->bars.begin(), ean->bars.end(),
                            [](const print::Bar& b) { return b.descent > 0; }),
              6);

    // The sample mixes letters, a space, digits and a comma. Its expected width of 112 modules
    // leaves each character a symbol of its own, so the pair "12" is not packed into one.
    const std::optional<print::Barcode> code128 = print::MakeBarcode(QStringLiteral("AB 12,3"));
    ASSERT_TRUE(code128);
    EXPECT_EQ(code128->quietLeft, 10);
    EXPECT_EQ(code128->quietRight, 10);
    // Start, 7 characters, check: 11 modules each; stop: 13.
    EXPECT_EQ(code128->modules, 11 * 9 + 13);
    ASSERT_FALSE(code128->bars.empty());
    // The first bar starts at 0 and the last one ends exactly at the module count, so the quiet
    // zones are not part of that count and whoever places the bars has to add them.
    EXPECT_EQ(code128->bars.front().left, 0);
    EXPECT_EQ(code128->bars.back().left + code128->bars.back().width, code128->modules);
    for (const print::Bar& b : code128->bars)
        EXPECT_EQ(b.descent, 0);
}

TEST(Barcode, CharacterBeyondLatin1CannotBeCoded) {
    // The euro sign is U+20AC, past the Latin-1 end at U+00FF, and one such character refuses the
    // whole code. The è below is U+00E8 and can be coded.
    EXPECT_FALSE(print::MakeBarcode(QStringLiteral("BUONO 10€")));
    EXPECT_TRUE(print::MakeBarcode(QStringLiteral("Caffè")));
}

// The stored text uses a decimal comma and may have blanks around it. It is rounded to two
// decimals, so 9,999 becomes 10,00, and thousands are not grouped. Zero, empty text and text that
// is not wholly a number give an empty string, which leaves the label without a price.
TEST(LabelTexts, PriceWithVatWithTwoDecimals) {
    struct Case {
        const char* stored;
        const char* shown;
    } const cases[] = {
        {"12,2", "€ 12,20"},
        {"12,20", "€ 12,20"},
        {"0,5", "€ 0,50"},
        {"1234", "€ 1234,00"},
        {"9,999", "€ 10,00"},
        {" 3,1 ", "€ 3,10"},
        {"0,00", ""},
        {"0", ""},
        {"", ""},
        {"abc", ""},
        {"12,2x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print::LabelPrice(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown))
            << c.stored;
}

// Brand and model stand in when the description is empty after trimming. They are trimmed too and
// joined by a single blank.
TEST(LabelTexts, DescriptionOrElseBrandAndModel) {
    const print::LabelContent full = print::MakeLabel(
        QStringLiteral("  TR-001 "), QStringLiteral(" Trapano "), QStringLiteral("Bosch"),
        QStringLiteral("PSB 500"), QStringLiteral("59,9"));
    EXPECT_EQ(full.code, QStringLiteral("TR-001"));
    EXPECT_EQ(full.description, QStringLiteral("Trapano"));
    EXPECT_EQ(full.price, QStringLiteral("€ 59,90"));

    EXPECT_EQ(print::MakeLabel(QStringLiteral("A"), QStringLiteral("  "), QStringLiteral(" Bosch "),
                               QStringLiteral("PSB 500"), QString())
                  .description,
              QStringLiteral("Bosch PSB 500"));
    // With no brand the model stands alone, without a leading blank from the join.
    EXPECT_EQ(print::MakeLabel(QStringLiteral("A"), QString(), QString(), QStringLiteral("PSB"),
                               QString())
                  .description,
              QStringLiteral("PSB"));
}

// Copies of one label stay next to each other, A A A B B B rather than A B A B A B, so they come
// off the sheet together. Zero copies give an empty list.
TEST(LabelTexts, EachLabelRepeatedForItsCopies) {
    const std::vector<print::LabelContent> two{{QStringLiteral("A"), {}, {}},
                                               {QStringLiteral("B"), {}, {}}};
    std::vector<QString> codes;
    for (const print::LabelContent& l : print::RepeatLabels(two, 3))
        codes.push_back(l.code);
    EXPECT_EQ(codes, (std::vector<QString>{"A", "A", "A", "B", "B", "B"}));
    EXPECT_TRUE(print::RepeatLabels(two, 0).empty());
}

// A print holds at most 100,000 labels, counted before they are made: up to the edge they
// print, one past it the user is told the limit.
TEST(LabelTexts, MoreLabelsThanAPrintHoldsAreRefusedNamingTheLimit) {
    EXPECT_EQ(print::TooManyLabels(1, 100000), std::nullopt);
    // 400 cards of 250 copies make exactly 100,000, which is still accepted; no value means that
    // there is nothing to refuse.
    EXPECT_EQ(print::TooManyLabels(400, 250), std::nullopt);
    EXPECT_EQ(print::TooManyLabels(1, 100001),
              QString::fromUtf8("Troppe etichette: una scheda per 100.001 copie ciascuna superano "
                                "le 100.000 che si possono stampare in una volta. Ridurre le "
                                "copie o le schede da stampare."));
    // 3 x 999,999,999 is 2,999,999,997, more than a 32-bit int can hold. A product wrapped to a
    // negative number would pass as below the limit, so the count needs a wider type. This case
    // also covers the plural wording, where the one above has "una scheda".
    EXPECT_EQ(print::TooManyLabels(3, 999999999),
              QString::fromUtf8("Troppe etichette: 3 schede per 999.999.999 copie ciascuna "
                                "superano le 100.000 che si possono stampare in una volta. "
                                "Ridurre le copie o le schede da stampare."));
}

// One label place of a sheet on the recording printer, from the sheet's measures in mm.
ui::RectF Place(const RecordingCanvas& canvas, double leftMm, double topMm, double widthMm,
                double heightMm) {
    // Sheet measures start at the paper's own corner, so its offset on the canvas is added before
    // the millimetres. The third column of a 70 mm pitch starts 140 mm, about 6614 dots, from
    // there.
    const double left = canvas.paper.left + leftMm * kDotsPerMm;
    const double top = canvas.paper.top + topMm * kDotsPerMm;
    return {left, top, left + widthMm * kDotsPerMm, top + heightMm * kDotsPerMm};
}

// The slack of a hundredth of a dot absorbs floating-point error from the conversion of
// millimetres, so that a bar lying exactly on the edge still counts as inside.
bool Inside(const ui::RectF& r, const ui::RectF& area) {
    return r.left >= area.left - 0.01 && r.right <= area.right + 0.01 && r.top >= area.top - 0.01 &&
           r.bottom <= area.bottom + 0.01;
}

// The operations drawn for each label, split at the label's first text.
struct DrawnLabel {
    std::vector<RecordingCanvas::Op> texts;
    std::vector<ui::RectF> bars;
};

// Works only if each label draws exactly textsPerLabel texts and its first text before its bars. A
// label opens at a text once the previous one is full, and bars go to the label open at that
// moment, so a bar ahead of the first text would find no label to join. Other operations are
// passed over.
std::vector<DrawnLabel> SplitLabels(const RecordingCanvas& canvas, int textsPerLabel) {
    std::vector<DrawnLabel> labels;
    for (const RecordingCanvas::Op& op : canvas.ops) {
        if (op.kind == RecordingCanvas::Op::Text) {
            if (labels.empty() || int(labels.back().texts.size()) == textsPerLabel)
                labels.emplace_back();
            labels.back().texts.push_back(op);
        } else if (op.kind == RecordingCanvas::Op::Fill) {
            labels.back().bars.push_back(op.rect);
        }
    }
    return labels;
}

// Measures are in millimetres, and the pitch is the distance from one label's edge to the next
// one's. In the 2x7 format it is 101.6 for a width of 99.1, which leaves a gap of 2.5 between
// columns.
TEST(LabelLayout, EveryLabelInItsPlaceWithTheQuietZonesInsideIt) {
    struct Case {
        const char* format;
        int columns;
        double width, height, left, top, pitchX, pitchY;
    } const cases[] = {
        {"3x8", 3, 70, 37, 0, 0.5, 70, 37},
        {"2x7", 2, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1},
        {"3x7", 3, 63.5, 38.1, 7.2, 15.15, 66.04, 38.1},
    };
    // An EAN-13, a short code and the longest a card holds, once in each column.
    const QString codes[] = {QStringLiteral("4006381333931"), QStringLiteral("A1"),
                             QStringLiteral("ART-2024/XL, rosso scuro 00017")};
    for (const Case& c : cases) {
        const print::LabelFormat* format = print::FindLabelFormat(QString::fromLatin1(c.format));
        ASSERT_NE(format, nullptr) << c.format;
        std::vector<print::LabelContent> labels;
        for (const QString& code : codes)
            labels.push_back({code, QStringLiteral("Descrizione"), QStringLiteral("€ 1,00")});

        RecordingCanvas canvas;
        print::PrintLabels(canvas, *format, labels);
        EXPECT_EQ(canvas.count(RecordingCanvas::Op::NewPage), 0);
        // Description, price and code are all filled in above, so each label has the three texts
        // that the split counts on.
        const std::vector<DrawnLabel> drawn = SplitLabels(canvas, 3);
        ASSERT_EQ(drawn.size(), 3u) << c.format;

        for (int i = 0; i < 3; ++i) {
            // Places fill row by row. With three columns the three labels share the first row; in
            // the 2x7 format the third one, i = 2, wraps to column 0 of row 1, whose top is 15.15
            // + 38.1 = 53.25 mm.
            const int column = i % c.columns, row = i / c.columns;
            const ui::RectF place = Place(canvas, c.left + column * c.pitchX,
                                          c.top + row * c.pitchY, c.width, c.height);
            // The barcode is made again from the same code to learn how many bars and which quiet
            // zones the drawing must show: one filled rectangle for each bar.
            const std::optional<print::Barcode> barcode = print::MakeBarcode(codes[i]);
            ASSERT_TRUE(barcode);
            const std::vector<ui::RectF>& bars = drawn[size_t(i)].bars;
            ASSERT_EQ(bars.size(), barcode->bars.size()) << c.format << " " << i;
            double narrowest = 1e9, first = 1e9, last = -1e9;
            for (const ui::RectF& b : bars) {
                EXPECT_TRUE(Inside(b, place)) << c.format << " label " << i;
                narrowest = std::min(narrowest, b.right - b.left);
                first = std::min(first, b.left);
                last = std::max(last, b.right);
            }
            // The narrowest bar is one module, a whole number of dots.
            EXPECT_EQ(narrowest, std::floor(narrowest));
            // Zero is a whole number as well, so the check above would let a bar of no width
            // through.
            EXPECT_GE(narrowest, 1.0);
            // The narrowest bar serves as the module here, so an EAN-13 needs at least 11 times
            // its width free on the left and 7 times on the right, inside the label.
            EXPECT_GE(first - place.left, barcode->quietLeft * narrowest) << c.format << " " << i;
            EXPECT_GE(place.right - last, barcode->quietRight * narrowest) << c.format << " " << i;
            for (const RecordingCanvas::Op& t : drawn[size_t(i)].texts) {
                EXPECT_GE(t.rect.left, place.left) << t.text.toStdString();
                // The right edge comes from the measured text width, not from the rectangle passed
                // with the text, so a text too long for its label is noticed. The height below is
                // checked in the same way.
                EXPECT_LE(t.rect.left + canvas.widthOf(t.size, t.text), place.right)
                    << t.text.toStdString();
                EXPECT_GE(t.rect.top, place.top) << t.text.toStdString();
                EXPECT_LE(t.rect.top + canvas.heightOf(t.size, t.text), place.bottom)
                    << t.text.toStdString();
                // No text is drawn over the bars.
                for (const ui::RectF& b : bars)
                    EXPECT_TRUE(t.rect.top >= b.bottom ||
                                t.rect.top + canvas.heightOf(t.size, t.text) <= b.top)
                        << t.text.toStdString();
            }
        }
    }
}

TEST(LabelLayout, TextsOfOneLabel) {
    const print::LabelFormat& format = print::LabelFormats().front();
    const QString longDescription =
        QStringLiteral("Evidenziatore giallo fluorescente punta a scalpello confezione da dieci");
    RecordingCanvas canvas;
    print::PrintLabels(canvas, format,
                       {{QStringLiteral("AB 12,3"), longDescription, QStringLiteral("€ 12,20")},
                        {QStringLiteral("C"), QStringLiteral("Viti"), QString()}});
    const std::vector<RecordingCanvas::Op> texts = canvas.texts();
    // Three texts for the first label and two for the second, which has no price. Labels therefore
    // do not always take three places in this list, and the indexes below depend on that.
    ASSERT_EQ(texts.size(), 5u);
    const ui::RectF first = Place(canvas, 0, 0.5, 70, 37);

    // The description, cut at a whole character to the label's width, in bold.
    EXPECT_TRUE(longDescription.startsWith(texts[0].text));
    EXPECT_LT(texts[0].text.size(), longDescription.size());
    // A lower bound as well, since an empty string would also pass as a shortened start of the
    // description.
    EXPECT_GT(texts[0].text.size(), 10);
    EXPECT_LE(texts[0].rect.left + canvas.widthOf(texts[0].size, texts[0].text), first.right);
    EXPECT_EQ(texts[0].style, ui::FontStyle::Bold);
    EXPECT_EQ(texts[0].family, QStringLiteral("Arial"));
    // The price, large and bold, the widest text; then the code, whole.
    EXPECT_EQ(texts[1].text, QStringLiteral("€ 12,20"));
    EXPECT_EQ(texts[1].style, ui::FontStyle::Bold);
    EXPECT_GT(texts[1].size, texts[0].size);
    EXPECT_EQ(texts[2].text, QStringLiteral("AB 12,3"));
    // Tops grow down the page, so the price lies below the code although it is drawn before it.
    EXPECT_GT(texts[1].rect.top, texts[2].rect.top);
    // The code is centred on the label.
    const double codeCentre = texts[2].rect.left + canvas.widthOf(texts[2].size, texts[2].text) / 2;
    EXPECT_NEAR(codeCentre, (first.left + first.right) / 2, 1.0);

    // A short description stays whole; no price, no price text.
    EXPECT_EQ(texts[3].text, QStringLiteral("Viti"));
    EXPECT_EQ(texts[4].text, QStringLiteral("C"));
}

// A code that cannot be turned into bars does not drop its label: the description and the code are
// still written, in that order, and nothing is filled.
TEST(LabelLayout, CodeWithoutBarcodeStillWritten) {
    RecordingCanvas canvas;
    print::PrintLabels(canvas, print::LabelFormats().front(),
                       {{QStringLiteral("BUONO 10€"), QStringLiteral("Buono"), QString()}});
    EXPECT_EQ(canvas.count(RecordingCanvas::Op::Fill), 0);
    ASSERT_EQ(canvas.texts().size(), 2u);
    EXPECT_EQ(canvas.texts()[1].text, QStringLiteral("BUONO 10€"));
}

TEST(LabelLayout, FullSheetGoesOnToTheNextAndSkippedPlacesStayBlank) {
    const print::LabelFormat* format = print::FindLabelFormat(QStringLiteral("3x8"));
    ASSERT_NE(format, nullptr);
    std::vector<print::LabelContent> labels;
    // 25 labels are one more than the 24 places of a 3x8 sheet. They carry a code and nothing
    // else, so each label draws one text and counting texts counts labels.
    for (int i = 0; i < 25; ++i)
        labels.push_back({QStringLiteral("C%1").arg(i), QString(), QString()});

    // Skipped places use up the first sheet: with 5 skipped, 24 - 5 = 19 labels fit, and the first
    // goes to column 2 of row 1, at 140 mm and 0.5 + 37 = 37.5 mm. With 23 skipped a single label
    // fits, in the last place, at 0.5 + 7 x 37 = 259.5 mm.
    struct Case {
        int skip;
        int breakBefore; // index of the first label on the second sheet
        double firstLeftMm, firstTopMm;
    } const cases[] = {{0, 24, 0, 0.5}, {5, 19, 140, 37.5}, {23, 1, 140, 259.5}};
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        print::PrintLabels(canvas, *format, labels, c.skip);
        // Skipping 23 is the edge case: 23 + 25 = 48 places fill two sheets exactly, and no third,
        // blank one may follow.
        ASSERT_EQ(canvas.count(RecordingCanvas::Op::NewPage), 1) << c.skip;
        // Both sheets belong to a single print job, however many places are skipped.
        EXPECT_EQ(canvas.count(RecordingCanvas::Op::Begin), 1);
        EXPECT_EQ(canvas.count(RecordingCanvas::Op::End), 1);
        int index = -1;
        bool broken = false;
        for (const RecordingCanvas::Op& op : canvas.ops) {
            if (op.kind == RecordingCanvas::Op::NewPage) {
                broken = true;
                // The index still points at the last label drawn, so the next one is the first on
                // the new sheet.
                EXPECT_EQ(index + 1, c.breakBefore) << c.skip;
            }
            if (op.kind != RecordingCanvas::Op::Text) continue;
            ++index;
            if (index == 0) {
                const ui::RectF place = Place(canvas, c.firstLeftMm, c.firstTopMm, 70, 37);
                // The bottom is left open at 1e9, so this checks the left, top and right edges of
                // the text's rectangle.
                EXPECT_TRUE(Inside(op.rect, {place.left, place.top, place.right, 1e9})) << c.skip;
            }
            if (index == c.breakBefore) {
                EXPECT_TRUE(broken);
                // The next sheet starts at its first place.
                EXPECT_LT(op.rect.left, canvas.paper.left + 70 * kDotsPerMm);
                // 37.5 mm is the bottom of the first row, 0.5 + 37. Skipped places apply to the
                // first sheet alone, so even after skipping 23 the second sheet begins at its top
                // left.
                EXPECT_LT(op.rect.top, canvas.paper.top + 37.5 * kDotsPerMm);
            }
        }
    }
}

} // namespace
