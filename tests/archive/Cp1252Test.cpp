/*
 * Checks the conversion between Windows-1252 bytes and QString in both directions. Decoding is
 * compared with a table for bytes 0x80 to 0x9F and with the byte's own number elsewhere; then
 * every byte must survive the round trip, and characters without a byte must turn into question
 * marks.
 */
#include "archive/Cp1252.h"

#include <gtest/gtest.h>

#include <array>

using archive::DecodeCp1252;
using archive::EncodeCp1252;

namespace {

// The characters of bytes 0x80-0x9F as Windows shows them; the five undefined bytes are
// the C1 controls of the same number.
constexpr std::array<char16_t, 32> kWindowsHighRange = {
    u'€', 0x0081, u'‚',   u'ƒ', u'„',   u'…',   u'†', u'‡',   u'ˆ', u'‰', u'Š',
    u'‹', u'Œ',   0x008D, u'Ž', 0x008F, 0x0090, u'‘', u'’',   u'“', u'”', u'•',
    u'–', u'—',   u'˜',   u'™', u'š',   u'›',   u'œ', 0x009D, u'ž', u'Ÿ',
};

TEST(Cp1252, DecodesEveryByteAsWindowsDoes) {
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString decoded = DecodeCp1252(&byte, 1);
        ASSERT_EQ(decoded.size(), 1) << "byte " << b;
        // Byte 0x80 takes entry 0 of the table, the euro sign; 0xE8 lies outside it and gives
        // U+00E8.
        const char16_t expected =
            (b >= 0x80 && b < 0xA0) ? kWindowsHighRange[b - 0x80] : char16_t(b);
        EXPECT_EQ(decoded.at(0).unicode(), expected) << "byte " << b;
    }
}

TEST(Cp1252, EveryByteSurvivesDecodeAndEncode) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(EncodeCp1252(DecodeCp1252(all)), all);
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    struct Case {
        const char* what;
        QString text;
        QByteArray bytes;
    };
    // The character beyond the basic plane takes two QChars, yet must give one question mark, not
    // two.
    const Case cases[] = {
        {"euro and accents are inside", QStringLiteral("5€ è à"), QByteArray("5\x80 \xE8 \xE0")},
        {"a Greek letter is not", QStringLiteral("αβ x"), QByteArray("?? x")},
        {"U+0080 is not the euro byte", QString(QChar(0x0080)), QByteArray("?")},
        {"an undefined byte's control maps back", QString(QChar(0x008D)), QByteArray("\x8D")},
        {"a character beyond the basic plane is one character",
         QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b"),
         QByteArray("a?b")},
        {"a lone surrogate", QString(QChar(0xD800)) + QStringLiteral("z"), QByteArray("?z")},
        {"a question mark stays itself", QStringLiteral("?"), QByteArray("?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeCp1252(c.text), c.bytes) << c.what;
}

} // namespace
