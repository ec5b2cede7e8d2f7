// Label sheets printed into real PDF files and read back as a till reads them: every
// label's barcode must give back exactly the card's code, in the label's own place.

#include "LabelScan.h"
#include "TempFolder.h"
#include "print/Labels.h"
#include "qt/PainterCanvas.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

struct Expected {
    const char* code;
    const char* symbology;
};

// Codes as shops write them: a till's EAN-13 (one with leading zeros), thirteen digits
// whose check digit is wrong (so not an EAN), letters, blanks, commas, leading zeros, an
// accented letter, and the longest code a card holds.
const Expected kCodes[] = {
    {"4006381333931", "EAN-13"},   {"0012345678905", "EAN-13"},
    {"4006381333932", "Code 128"}, {"000123", "Code 128"},
    {"AB 12,3", "Code 128"},       {"vite M4 x 20, inox", "Code 128"},
    {"Caffè 250 g", "Code 128"},   {"ART-2024/XL, rosso scuro 00017", "Code 128"},
    {"  0", "Code 128"},           {"x", "Code 128"},
};

std::vector<print::LabelContent> Labels() {
    std::vector<print::LabelContent> labels;
    for (const Expected& e : kCodes)
        labels.push_back(print::MakeLabel(QString::fromUtf8(e.code),
                                          QStringLiteral("Descrizione dell'articolo ") +
                                              QString::fromUtf8(e.code),
                                          QString(), QString(), QStringLiteral("12,2")));
    return labels;
}

struct SheetCase {
    const char* format;
    SheetGeometry sheet;
};

class LabelSheetReadBack : public ::testing::TestWithParam<SheetCase> {};

TEST_P(LabelSheetReadBack, EveryLabelGivesBackItsCodeInItsPlace) {
    const SheetCase& c = GetParam();
    const print::LabelFormat* format = print::FindLabelFormat(QString::fromLatin1(c.format));
    ASSERT_NE(format, nullptr);
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("etichette.pdf"));
    const std::vector<print::LabelContent> labels = Labels();
    {
        qtview::PdfFileCanvas pdf(file);
        print::PrintLabels(pdf, *format, labels);
    }
    QString why;
    const auto scanned = ScanLabelSheet(file, 1, c.sheet, &why);
    ASSERT_TRUE(scanned) << why.toStdString();
    ASSERT_EQ(scanned->size(), size_t(c.sheet.columns * c.sheet.rows));
    for (size_t i = 0; i < scanned->size(); ++i) {
        if (i < std::size(kCodes)) {
            // The card's code is trimmed on the label as in the card window.
            const QString code = QString::fromUtf8(kCodes[i].code).trimmed();
            EXPECT_EQ((*scanned)[i].text, code) << "place " << i;
            EXPECT_EQ((*scanned)[i].symbology, QString::fromUtf8(kCodes[i].symbology))
                << code.toStdString();
        } else {
            EXPECT_EQ((*scanned)[i].text, QString()) << "place " << i << " should be blank";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LabelSheetReadBack,
    ::testing::Values(SheetCase{"3x8", {3, 8, 70, 37, 0, 0.5, 70, 37}},
                      SheetCase{"2x7", {2, 7, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1}},
                      SheetCase{"3x7", {3, 7, 63.5, 38.1, 7.2, 15.15, 66.04, 38.1}}),
    [](const auto& test) { return std::string("Sheet") + test.param.format; });

// A sheet already partly used: the labels start at the chosen place, and those that do not
// fit go on to the next sheet from its first place.
TEST(LabelSheets, PartlyUsedSheetThenTheNextOne) {
    const print::LabelFormat* format = print::FindLabelFormat(QStringLiteral("2x7"));
    ASSERT_NE(format, nullptr);
    const SheetGeometry sheet{2, 7, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1};
    std::vector<print::LabelContent> labels;
    for (int i = 1; i <= 16; ++i)
        labels.push_back(print::MakeLabel(QStringLiteral("COD-%1").arg(i), QStringLiteral("Art."),
                                          QString(), QString(), QString()));
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("etichette.pdf"));
    {
        qtview::PdfFileCanvas pdf(file);
        print::PrintLabels(pdf, *format, labels, 3);
    }
    QString why;
    const auto first = ScanLabelSheet(file, 1, sheet, &why);
    ASSERT_TRUE(first) << why.toStdString();
    const auto second = ScanLabelSheet(file, 2, sheet, &why);
    ASSERT_TRUE(second) << why.toStdString();
    for (int place = 0; place < 14; ++place) {
        EXPECT_EQ((*first)[place].text,
                  place < 3 ? QString() : QStringLiteral("COD-%1").arg(place - 2))
            << "sheet 1, place " << place;
        EXPECT_EQ((*second)[place].text,
                  place < 5 ? QStringLiteral("COD-%1").arg(place + 12) : QString())
            << "sheet 2, place " << place;
    }
}

} // namespace
