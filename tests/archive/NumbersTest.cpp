#include "archive/Numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace archive;

namespace {

TEST(Trim, RemovesBlanksAndControlsAtBothEndsOnly) {
    struct Case {
        QString text, trimmed;
    };
    const Case cases[] = {
        {QStringLiteral(" \t a  b \r\n"), QStringLiteral("a  b")},
        {QStringLiteral("\x01x\x1f"), QStringLiteral("x")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        // A no-break space is above 32: it is text, not a blank.
        {QStringLiteral("\u00A0x\u00A0"), QStringLiteral("\u00A0x\u00A0")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trim(c.text), c.trimmed) << c.text.toStdString();
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

class ParseDecimalTest : public testing::TestWithParam<ParseCase> {};

// The text as typed, and the same as a card's stored bytes: the passes over the archive
// read the plain forms without decoding them, and must read every form alike.
TEST_P(ParseDecimalTest, ReadsTheTextOrFails) {
    const ParseCase& c = GetParam();
    const std::optional<double> values[] = {ParseDecimal(QString::fromUtf8(c.text)),
                                            ParseDecimalBytes(c.text)};
    for (const std::optional<double>& value : values) {
        if (!c.value) {
            EXPECT_FALSE(value.has_value()) << "'" << c.text << "' read as " << *value;
        } else {
            ASSERT_TRUE(value.has_value()) << "'" << c.text << "'";
            EXPECT_EQ(*value, *c.value)
                << "'" << c.text << "'"; // exact: the nearest double, not merely close to it
        }
    }
}

const ParseCase kParseCases[] = {
    {"12,50", 12.5},
    {" 7 ", 7},
    {"  12,5  ", 12.5},
    {"-3", -3},
    {"+4", 4},
    {"1E3", 1000},
    {"2,5e-2", 0.025},
    {"0,1", 0.1},
    {"2,7183", 2.7183},
    {"007", 7},
    {"0,3", 0.3},
    {"-0,07", -0.07},
    {"1234567890123456789", 1234567890123456789.0},   // 19 digits: read without decoding
    {"12345678901234567890", 12345678901234567890.0}, // 20: by the text reader
    {"123456789,0123456789", 123456789.0123456789},
    // A comma is a number on its own.
    {",", 0},
    {"+,", 0},
    {",5", 0.5},
    {"5,", 5},
    // An exponent sign without digits is an exponent of 0.
    {"5E", 5},
    {"5e+", 5},
    {"1E308", 1e308},
    {"1E-400", 0}, // too small for a double: zero, not a failure
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"abc", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"E5", std::nullopt},
    {"1,2,3", std::nullopt},
    {"1.5", std::nullopt},
    {"1 000", std::nullopt},
    {"12,5x", std::nullopt},
    {"--5", std::nullopt},
    {"\t5", std::nullopt}, // only the blank itself is skipped
    {"5\t", std::nullopt},
    {"1E309", std::nullopt},   // too large for a double
    {"1E500", std::nullopt},   // the exponent stops at 500 ...
    {"1E-5000", std::nullopt}, // ... and a digit left over fails
    {"0E5000", std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Table, ParseDecimalTest, testing::ValuesIn(kParseCases));

// Plain numbers (a sign, up to 19 digits, a comma anywhere among them) are read without the
// C library's text reader: each must come out as the very double that reader gives, which is
// its correctly rounded long double made a double.
TEST(ParseDecimal, PlainNumbersReadAsTheTextReaderReadsThem) {
    std::mt19937_64 random(20261218);
    for (int i = 0; i < 20000; ++i) {
        const int count = 1 + int(random() % 19);
        std::string digits;
        for (int d = 0; d < count; ++d)
            digits += char('0' + random() % 10);
        const size_t comma = random() % (digits.size() + 1);
        const bool negative = random() % 2 == 1;
        const std::string written = (negative ? "-" : "") + digits.substr(0, comma) +
                                    (comma < digits.size() ? "," + digits.substr(comma) : "");
        const std::string c = (negative ? "-" : "") + (comma == 0 ? "0" : digits.substr(0, comma)) +
                              "." + digits.substr(comma) + "0";
        long double reference = 0;
        ASSERT_EQ(std::from_chars(c.data(), c.data() + c.size(), reference).ec, std::errc());
        const std::optional<double> read = ParseDecimal(QString::fromStdString(written));
        ASSERT_TRUE(read) << written;
        ASSERT_EQ(*read, static_cast<double>(reference)) << written;
        ASSERT_EQ(ParseDecimalBytes(written), read) << written;
    }
}

TEST(RequireDecimal, ThrowsWhereParsingFails) {
    EXPECT_EQ(RequireDecimal(QStringLiteral("1,5")), 1.5);
    EXPECT_THROW(RequireDecimal(QStringLiteral("1.5")), ConversionError);
    EXPECT_THROW(RequireDecimal(QString()), ConversionError);
    EXPECT_EQ(RequireDecimalBytes("1,5"), 1.5);
    EXPECT_EQ(RequireDecimalBytes(" 1E1"), 10);
    EXPECT_THROW(RequireDecimalBytes("1.5"), ConversionError);
    // A byte the code page reads as a letter: no number, decoded or not.
    EXPECT_THROW(RequireDecimalBytes("\xa4 5"), ConversionError);
}

TEST(FormatDecimal, WritesTheGeneralForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {5, "5"},
        {12.5, "12,5"},
        {-2, "-2"},
        {100, "100"},
        {0.0001, "0,0001"},
        {0.00025, "0,00025"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {-1e14, "-100000000000000"},
        {4503599627370497.0, "4,5035996273705E15"}, // whole, but past 15 digits
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1234567890123456.0, "1,23456789012346E15"},
        {123456789012345.6, "123456789012346"}, // 15 significant digits, rounded
        {0.00005, "5E-5"},
        {0.00009, "9E-5"},
        {1.5e20, "1,5E20"},
        {-1.5e-7, "-1,5E-7"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {0.0, "0"},
        {-0.0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDecimal(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(FormatDecimal, ItsTextReadsBackAsTheSameNumber) {
    for (double v : {12.5, -0.0001, 2.7183, 1e15, -1.5e-7, 123456789012345.0, 1e300})
        EXPECT_EQ(ParseDecimal(FormatDecimal(v)), v) << v;
}

TEST(Rounder, RoundsHalvesUpInExtendedPrecision) {
    struct Case {
        double value;
        int decimals;
        double rounded;
    };
    const Case cases[] = {
        {0.125, 2, 0.13},
        {12.5, 0, 13},
        {-5, 2, -5},
        {-2.5, 0, -2},
        {7, 0, 7},
        {-7, 0, -7},
        {-0.4, 0, 0},
        {2.71828, 4, 2.7183},
        {5.5, -1, 6}, // no decimals below zero
        // 1.15 is stored just below its half; in double arithmetic 1.15 * 10 would round
        // to exactly 11.5 and go up, the extended product keeps it below.
        {1.15, 1, 1.1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rounder(c.value, c.decimals), c.rounded)
            << c.value << " to " << c.decimals << " decimals";
    EXPECT_EQ(FormatDecimal(Rounder(-0.4, 0)), QStringLiteral("0"));
}

TEST(LeftRightStr, ClipToTheText) {
    const QString abc = QStringLiteral("abc");
    EXPECT_EQ(LeftStr(abc, 5), abc);
    EXPECT_EQ(LeftStr(abc, 2), QStringLiteral("ab"));
    EXPECT_EQ(LeftStr(abc, 0), QString());
    EXPECT_EQ(RightStr(abc, 2), QStringLiteral("bc"));
    EXPECT_EQ(RightStr(abc, 5), abc);
    EXPECT_EQ(RightStr(QString(), 3), QString());
}

TEST(IsStrANumber, OnlyDigits) {
    EXPECT_TRUE(IsStrANumber(QString()));
    EXPECT_TRUE(IsStrANumber(QStringLiteral("0123456789")));
    for (const char* text : {"1,5", " 3", "3 ", "-1", "+1", "1.5", "x"})
        EXPECT_FALSE(IsStrANumber(QString::fromLatin1(text))) << text;
}

TEST(CompleteDecimals, GivesAtLeastTwoDecimals) {
    struct Case {
        const char* text;
        const char* completed;
    };
    const Case cases[] = {
        {"5", "5,00"},        {"-3", "-3,00"},     {"5,5", "5,50"},      {"5,25", "5,25"},
        {"2,7183", "2,7183"}, {"1E15", "1E15,00"}, {"1,5E20", "1,5E20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompleteDecimals(QString::fromLatin1(c.text)), QString::fromLatin1(c.completed))
            << c.text;
}

TEST(NormalizeMoneyText, LeavesAnAmountWithTwoToFourDecimals) {
    struct Case {
        QString text;
        QString normalized;
    };
    const Case cases[] = {
        {QStringLiteral("5"), QStringLiteral("5,00")},
        {QStringLiteral("5,5"), QStringLiteral("5,50")},
        {QStringLiteral("05,25"), QStringLiteral("5,25")},
        {QStringLiteral("1,250"), QStringLiteral("1,25")},
        {QStringLiteral("2,71828"), QStringLiteral("2,7183")},
        {QStringLiteral("0,00005"), QStringLiteral("0,0001")},
        {QStringLiteral("0,00001"), QStringLiteral("0,00")},
        {QStringLiteral("-1,5"), QStringLiteral("-1,50")},
        {QStringLiteral(" 5 "), QStringLiteral("5,00")},
        {QStringLiteral(","), QStringLiteral("0,00")},
        {QStringLiteral("1,2,3"), QStringLiteral("0,00")},
        {QStringLiteral("   "), QStringLiteral("0,00")},
        {QString(), QStringLiteral("0,00")},
        {QStringLiteral("\t5"), QStringLiteral("0,00")},
        {QStringLiteral("999999999999999"), QStringLiteral("999999999999999,00")},
        // Cut to 15 characters before it is read.
        {QStringLiteral("9999999999999999"), QStringLiteral("999999999999999,00")},
        {QStringLiteral("1234567890,123456"), QStringLiteral("1234567890,1234")},
        {QStringLiteral("12345678901234x"), QStringLiteral("0,00")},
        {QStringLiteral("123456789012345x"), QStringLiteral("123456789012345,00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeMoneyText(c.text), c.normalized) << c.text.toStdString();
}

TEST(NormalizeWholeText, LeavesAWholeNumber) {
    struct Case {
        QString text;
        int width;
        QString normalized;
    };
    const Case cases[] = {
        {QStringLiteral("7"), 2, QStringLiteral("7")},
        {QStringLiteral("07"), 2, QStringLiteral("7")},
        {QStringLiteral("123"), 2, QStringLiteral("12")},
        {QStringLiteral("7 x"), 2, QStringLiteral("7")}, // the cut comes before the check
        {QStringLiteral("12,5"), 15, QStringLiteral("13")},
        {QStringLiteral("-2"), 15, QStringLiteral("-2")},
        {QStringLiteral("-0,4"), 15, QStringLiteral("0")},
        {QString(), 15, QStringLiteral("0")},
        {QStringLiteral("  "), 15, QStringLiteral("0")},
        {QStringLiteral("abc"), 15, QStringLiteral("0")},
        {QStringLiteral("1,2,3"), 15, QStringLiteral("0")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeWholeText(c.text, c.width), c.normalized)
            << c.text.toStdString() << " in " << c.width;
}

TEST(TwoDecimalText, RoundsTheNumberAsItIsShown) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {37.5, "37,50"},
        {0.1 + 0.2, "0,30"},
        {10.0 / 3, "3,33"},
        {0.125, "0,13"},
        {-2, "-2,00"},
        {1e15, "1E15,00"},
        // 0.1 * 2.85 is a hair above 0.285 and would round up; the text "0,285" reads back
        // as the double just below the half, which rounds down.
        {0.1 * 2.85, "0,28"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwoDecimalText(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_THROW(TwoDecimalText(std::numeric_limits<double>::infinity()), ConversionError);
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
    const QString text = QStringLiteral("Città ÈZz 9-ß");
    EXPECT_EQ(AsciiLower(text), QStringLiteral("città Èzz 9-ß"));
    EXPECT_EQ(AsciiUpper(text), QStringLiteral("CITTà ÈZZ 9-ß"));
}

} // namespace
