/*
 * Checks a fixed-size card record byte by byte as well as through its accessors. Each field is a
 * length byte followed by its text in a one-byte code page, and the fields lie end to end without
 * gaps. A hand-typed table of names, widths and offsets serves as the reference: the layout tests
 * compare the program's own table with it, then write through set and look at raw bytes, or write
 * raw bytes and read through get. The remaining tests cover trimming, cutting, encoding, damaged
 * length bytes, the blank card, and each field's zero text and printed label.
 */
#include "archive/Record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

using namespace archive;

namespace {

// The file layout, written out here on its own so that a slip in the program's table
// cannot hide behind the same slip in the test.
struct Slot {
    Field field;
    const char* name;
    // The most text bytes the field can hold, not counting its length byte.
    int width;
    // Position of the length byte from the start of the record; the text begins one byte later.
    int offset;
};
// Each offset is the previous offset plus the previous width plus 1 for the length byte: varCodice
// gives 0 + 30 + 1 = 31, and varCartellaDesc ends at 4699 + 250 + 1 = 4950, the record size.
// Changing one width therefore moves every offset after it. A row left out would be zero-filled
// with a null name, which the name comparison below reports.
const Slot kLayout[kFieldCount] = {
    {Field::varCodice, "varCodice", 30, 0},
    {Field::varTipologia, "varTipologia", 250, 31},
    {Field::varMarca, "varMarca", 250, 282},
    {Field::varModello, "varModello", 250, 533},
    {Field::varAccessori, "varAccessori", 250, 784},
    {Field::varDescrizione, "varDescrizione", 250, 1035},
    {Field::varFornitore, "varFornitore", 250, 1286},
    {Field::varRecapiti, "varRecapiti", 250, 1537},
    {Field::varData, "varData", 50, 1788},
    {Field::varCosto, "varCosto", 15, 1839},
    {Field::varValore, "varValore", 15, 1855},
    {Field::varDocumento, "varDocumento", 250, 1871},
    {Field::varOrdine, "varOrdine", 250, 2122},
    {Field::varPrezzo, "varPrezzo", 15, 2373},
    {Field::varPercIva, "varPercIva", 2, 2389},
    {Field::varPrezzo_con_Iva, "varPrezzo_con_Iva", 15, 2392},
    {Field::varCollocazione, "varCollocazione", 250, 2408},
    {Field::varGiacenza, "varGiacenza", 15, 2659},
    {Field::varSottoscorta, "varSottoscorta", 15, 2675},
    {Field::varNote, "varNote", 250, 2691},
    {Field::varFile01, "varFile01", 250, 2942},
    {Field::varFile02, "varFile02", 250, 3193},
    {Field::varFile03, "varFile03", 250, 3444},
    {Field::varDesc01, "varDesc01", 250, 3695},
    {Field::varDesc02, "varDesc02", 250, 3946},
    {Field::varDesc03, "varDesc03", 250, 4197},
    {Field::varCartella, "varCartella", 250, 4448},
    {Field::varCartellaDesc, "varCartellaDesc", 250, 4699},
};

TEST(RecordLayout, TableMatchesTheFile) {
    // The 28 length bytes plus 4922 bytes of text make 4950, so there is no room for padding or an
    // extra member in the type.
    EXPECT_EQ(sizeof(recordtype), 4950u);
    for (const Slot& s : kLayout) {
        const FieldInfo& info = Info(s.field);
        EXPECT_STREQ(info.name, s.name);
        EXPECT_EQ(info.width, s.width) << s.name;
        EXPECT_EQ(info.offset, s.offset) << s.name;
    }
}

// Each field, written with more text than it holds, touches exactly its own bytes.
TEST(RecordLayout, EachFieldWritesItsLengthByteAndTextInPlace) {
    for (const Slot& s : kLayout) {
        recordtype r;
        // Five characters too many force a cut in every field: varPercIva gets 7 and must keep 2.
        r.set(s.field, QString(s.width + 5, QLatin1Char('x')));
        const auto& b = r.bytes();
        // The walk covers the whole record, not just the field, so a stray write anywhere shows
        // up. For varCodice, byte 0 must be 30, bytes 1 to 30 must be 'x' and the rest 0.
        for (int i = 0; i < kRecordSize; ++i) {
            int expected = 0;
            if (i == s.offset)
                expected = s.width;
            else if (i > s.offset && i <= s.offset + s.width)
                expected = 'x';
            ASSERT_EQ(b[i], expected) << s.name << " byte " << i;
        }
    }
}

// A record assembled byte by byte, as an earlier copy of the program would have written it.
TEST(RecordLayout, ReadsEveryFieldOfARecordBuiltByHand) {
    recordtype r;
    for (const Slot& s : kLayout) {
        // Two names are longer than their fields and are cut here: varPercIva becomes "va" and
        // varPrezzo_con_Iva becomes "varPrezzo_con_I".
        const int length = static_cast<int>(std::min<size_t>(std::strlen(s.name), size_t(s.width)));
        r.data()[s.offset] = std::uint8_t(length);
        std::memcpy(r.data() + s.offset + 1, s.name, length);
    }
    // Reading starts only once all fields are filled, so a get that ran past its own bytes would
    // pick up a neighbour's text.
    for (const Slot& s : kLayout)
        EXPECT_EQ(r.get(s.field), QString::fromLatin1(s.name).left(s.width)) << s.name;
}

TEST(Record, NewRecordIsAllZero) {
    recordtype r;
    for (std::uint8_t b : r.bytes())
        ASSERT_EQ(b, 0);
    // A length byte of 0 must read as empty text.
    for (const Slot& s : kLayout)
        EXPECT_TRUE(r.get(s.field).isEmpty()) << s.name;
}

TEST(Record, StoresTheTrimmedTextCutToItsWidth) {
    struct Case {
        const char* what;
        Field field;
        QString text;
        QString stored;
    };
    // Every character outside the code page takes one '?', even this one, which is two UTF-16
    // units in a QString. In the last case below, 29 letters and one '?' fill the 30 places and
    // the final "b" is cut off.
    const QString forty = QStringLiteral("ABCDEFGHIJ").repeated(4);
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const Case cases[] = {
        {"code of 40 cut to 30", Field::varCodice, forty, forty.left(30)},
        {"VAT of 3 cut to 2", Field::varPercIva, QStringLiteral("123"), QStringLiteral("12")},
        {"blanks around", Field::varMarca, QStringLiteral("  Acme \t"), QStringLiteral("Acme")},
        {"controls around", Field::varNote, QStringLiteral("\r\nnota\n"), QStringLiteral("nota")},
        {"inner blanks stay", Field::varModello, QStringLiteral(" a  b "), QStringLiteral("a  b")},
        {"blanks only", Field::varData, QStringLiteral("    "), QString()},
        {"trimmed before the cut", Field::varPercIva, QStringLiteral("   22"),
         QStringLiteral("22")},
        {"euro survives", Field::varPrezzo, QStringLiteral("5€"), QStringLiteral("5€")},
        {"Greek letter", Field::varDescrizione, QStringLiteral("Ωmega è"),
         QStringLiteral("?mega è")},
        {"a surrogate pair takes one place", Field::varCodice,
         QString(29, QLatin1Char('a')) + emoji + QStringLiteral("b"),
         QString(29, QLatin1Char('a')) + QStringLiteral("?")},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one case's bytes from affecting the next.
        recordtype r;
        r.set(c.field, c.text);
        EXPECT_EQ(r.get(c.field), c.stored) << c.what;
        // The length byte counts stored bytes. It can be compared with the QString size because
        // each stored character here is one UTF-16 unit and one byte.
        EXPECT_EQ(r.bytes()[Info(c.field).offset], c.stored.size()) << c.what;
    }
}

TEST(Record, StoresWindows1252Bytes) {
    recordtype r;
    r.set(Field::varCosto, QStringLiteral("€ è"));
    // 1839 is the length byte of varCosto, so the text starts at field[1]. The field accepts text
    // that is not a number.
    const std::uint8_t* field = r.data() + 1839;
    EXPECT_EQ(field[0], 3);
    EXPECT_EQ(field[1], 0x80);
    EXPECT_EQ(field[2], 0x20);
    EXPECT_EQ(field[3], 0xE8);
}

TEST(Record, ShorterTextLeavesNothingOfTheLongerOne) {
    recordtype r;
    r.set(Field::varDescrizione, QString(250, QLatin1Char('z')));
    r.set(Field::varDescrizione, QStringLiteral("ok"));
    const std::uint8_t* field = r.data() + 1035;
    EXPECT_EQ(field[0], 2);
    // Bytes 1 and 2 hold "ok"; the rest of the old 250 letters must be zeroed, not merely hidden
    // behind the shorter length.
    for (int i = 3; i <= 250; ++i)
        ASSERT_EQ(field[i], 0) << "byte " << i << " of the field";
    EXPECT_EQ(r.get(Field::varDescrizione), QStringLiteral("ok"));
    // And the neighbours are untouched.
    EXPECT_EQ(r.data()[1035 + 251], 0);
    // 1034 is the last text byte of varAccessori, and 1035 + 251 = 1286 is the length byte of
    // varFornitore.
    EXPECT_EQ(r.data()[1034], 0);
}

// A damaged file may claim more text than the field holds.
TEST(Record, LengthByteAboveTheWidthYieldsTheWholeField) {
    recordtype r;
    r.set(Field::varPrezzo_con_Iva, QStringLiteral("9,99")); // the field after the VAT
    // The field has two text bytes, so vat[3] is already the length byte of varPrezzo_con_Iva.
    // Trusting the 200 would run into that field's "9,99"; get must stop at the width and return
    // just "22".
    std::uint8_t* vat = r.data() + 2389;
    vat[0] = 200;
    vat[1] = '2';
    vat[2] = '2';
    EXPECT_EQ(r.get(Field::varPercIva), QStringLiteral("22"));

    recordtype full;
    std::memset(full.data(), 'q', kRecordSize);
    // The same limit for the first field, with every byte after it non-zero: 255 is claimed and 30
    // letters come back.
    full.data()[0] = 255;
    EXPECT_EQ(full.get(Field::varCodice), QString(30, QLatin1Char('q')));
}

TEST(Record, BlankCardHoldsTheDeleteValues) {
    const recordtype blank = recordtype::blankCard();
    for (const Slot& s : kLayout) {
        QString expected;
        switch (s.field) {
        case Field::varCodice:
            expected = QStringLiteral("SCHEDA VUOTA");
            break;
        case Field::varCosto:
        case Field::varValore:
        case Field::varPrezzo:
        case Field::varPrezzo_con_Iva:
            expected = QStringLiteral("0,00");
            break;
        case Field::varPercIva:
        case Field::varGiacenza:
        case Field::varSottoscorta:
            expected = QStringLiteral("0");
            break;
        case Field::varNote:
            expected = QStringLiteral("Scheda disponibile per registrare nuovi dati.");
            break;
        default:
            break;
        }
        EXPECT_EQ(blank.get(s.field), expected) << s.name;
        // Checks the raw length byte too, so text that reads correctly must also be stored at its
        // exact length, such as 12 for "SCHEDA VUOTA".
        EXPECT_EQ(blank.bytes()[s.offset], expected.size()) << s.name;
    }
}

// What a blank card shows in each field and how the printed card labels it, typed out
// field by field; the threshold, the attachments and the folder are not printed.
TEST(RecordFields, EachFieldHasItsZeroTextAndPrintedLabel) {
    struct Case {
        Field field;
        // The value ZeroText gives for the field. It differs from blankCard in two places:
        // varCodice and varNote are empty here, while the blank card puts a text in both.
        const char* zero;
        // Null means the field has no printed label.
        const char* printLabel;
    };
    const Case cases[] = {
        {Field::varCodice, "", "Codice articolo:"},
        {Field::varTipologia, "", "Tipologia:"},
        {Field::varMarca, "", "Marca:"},
        {Field::varModello, "", "Modello:"},
        {Field::varAccessori, "", "Accessori:"},
        {Field::varDescrizione, "", "Descrizione:"},
        {Field::varFornitore, "", "Fornitore:"},
        {Field::varRecapiti, "", "Recapiti:"},
        {Field::varData, "", "Data acquisto:"},
        {Field::varCosto, "0,00", "Costo:"},
        {Field::varValore, "0,00", "Valore (costo x giacenza):"},
        {Field::varDocumento, "", "Documento acquisto:"},
        {Field::varOrdine, "", "Modalità ordine merce:"},
        {Field::varPrezzo, "0,00", "Prezzo senza IVA:"},
        {Field::varPercIva, "0", "Perc. IVA:"},
        {Field::varPrezzo_con_Iva, "0,00", "Prezzo con IVA:"},
        {Field::varCollocazione, "", "Collocazione in magazzino:"},
        {Field::varGiacenza, "0", "Giacenza:"},
        {Field::varSottoscorta, "0", nullptr},
        {Field::varNote, "", "Note:"},
        {Field::varFile01, "", nullptr},
        {Field::varFile02, "", nullptr},
        {Field::varFile03, "", nullptr},
        {Field::varDesc01, "", nullptr},
        {Field::varDesc02, "", nullptr},
        {Field::varDesc03, "", nullptr},
        {Field::varCartella, "", nullptr},
        {Field::varCartellaDesc, "", nullptr},
    };
    // Adding a field to the record stops compilation here until this table gets a row for it.
    static_assert(std::size(cases) == kFieldCount);
    for (const Case& c : cases) {
        const FieldInfo& info = Info(c.field);
        EXPECT_EQ(ZeroText(c.field), QString::fromUtf8(c.zero)) << info.name;
        // A null label needs its own check, since the other branch compares the characters. That
        // comparison is byte by byte, so "Modalità" must be encoded alike in both sources.
        if (c.printLabel)
            EXPECT_STREQ(info.printLabel, c.printLabel) << info.name;
        else
            EXPECT_EQ(info.printLabel, nullptr) << info.name;
    }
}

} // namespace
