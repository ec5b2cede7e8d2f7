// The card's rules without a window: how each field is tidied, what Save refuses, the two
// calculations and when two cards are the same for the user.

#include "card/Card.h"

#include <gtest/gtest.h>

using archive::Field;
using card::Card;

namespace {

// Each case types one raw text into a blank card, lets normalise rewrite it and reads the same
// field back. The rule depends on the field: a cost gets at least two decimals and is rounded at
// four, so 12,123456 becomes 12,1235, while a stock is rounded to a whole number, so 3,6 becomes
// 4. An empty number becomes a written zero in its field's own form, 0,00 or 0.
TEST(CardModel, NormaliseTidiesEveryFieldAsLeavingItsBoxWould) {
    struct Case {
        Field field;
        const char* typed;
        const char* tidied;
    };
    const Case cases[] = {
        {Field::varCosto, "12,5", "12,50"},
        {Field::varCosto, "12,123456", "12,1235"},
        {Field::varCosto, "", "0,00"},
        {Field::varPrezzo, " 7 ", "7,00"},
        {Field::varGiacenza, "007", "7"},
        {Field::varGiacenza, "3,6", "4"},
        {Field::varSottoscorta, "", "0"},
        {Field::varPercIva, "220", "22"},
        {Field::varCodice, "  A-1 ", "  A-1 "}, // a text keeps its blanks: the record trims
        {Field::varData, QByteArray(60, 'x').constData(), QByteArray(50, 'x').constData()},
    };
    for (const Case& c : cases) {
        // A new card for each case, so that no text left by an earlier one can affect the result.
        Card card;
        card.setText(c.field, QString::fromUtf8(c.typed));
        card.normalise();
        EXPECT_EQ(card.text(c.field), QString::fromUtf8(c.tidied))
            << archive::Info(c.field).name << " \"" << c.typed << "\"";
    }
}

// SaveRefusal gives back an empty optional when the card may be saved, otherwise the field at
// fault and the message for the user. The decimal sign is the comma, so 12.5 is refused where 12,5
// would be read.
TEST(CardModel, SaveRefusesNoCodeAndNumbersItCannotRead) {
    struct Case {
        const char* name;
        Field field;
        const char* text;
        std::optional<card::Refusal> refusal;
    };
    const card::Refusal noCode{
        Field::varCodice,
        QStringLiteral(
            "Attenzione: per salvare la scheda è necessario indicare il codice articolo.")};
    const Case cases[] = {
        {"no code", Field::varCodice, "   ", noCode},
        {"stock", Field::varGiacenza, "tre",
         card::Refusal{Field::varGiacenza,
                       QStringLiteral("Il valore del campo Giacenza non è un numero valido.")}},
        {"cost", Field::varCosto, "12.5",
         card::Refusal{Field::varCosto,
                       QStringLiteral("Il valore del campo Costo non è un numero valido.")}},
        {"VAT rate", Field::varPercIva, "x",
         card::Refusal{Field::varPercIva,
                       QStringLiteral("Il valore del campo Perc. IVA non è un numero valido.")}},
        // The value is worked out again, never read; an empty number is zero.
        {"value not read", Field::varValore, "molto", std::nullopt},
        {"empty cost", Field::varCosto, "", std::nullopt},
    };
    for (const Case& c : cases) {
        Card card;
        // A valid code goes in first, so that only the field under test can cause a refusal. In
        // the "no code" case the next line overwrites it with blanks, which count as no code.
        card.setText(Field::varCodice, QStringLiteral("A"));
        card.setText(c.field, QString::fromUtf8(c.text));
        EXPECT_EQ(card::SaveRefusal(card), c.refusal) << c.name;
    }
}

TEST(CardModel, PrepareForSaveRefusesANumberItsTidyingCannotReadAndLeavesTheCardAsGiven) {
    Card card;
    card.setText(Field::varCodice, QStringLiteral("IVA"));
    // A number, but the amount rule writes it back as "1E20,00", which is not one: the
    // calculations would store zero prices.
    card.setText(Field::varPrezzo, QStringLiteral("1e20"));
    // PrepareForSave works on the card it is handed, so the copy has to be taken before the call.
    const Card given = card;
    const std::optional<card::Refusal> refused = card::PrepareForSave(card);
    // Stops the test here if nothing was refused, since the lines below read through the optional.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->field, Field::varPrezzo);
    EXPECT_EQ(refused->message,
              QStringLiteral("Il valore del campo Prezzo senza IVA non è un numero valido."));
    // The whole card is compared, so a refusal must also undo any tidying already done. sameAs
    // would not do here: it takes 12,5 and 12,50 as equal and would miss a rewritten number.
    EXPECT_EQ(card, given);
}

// The results are worked out from the other fields: 2,5 times 4 gives a value of 10,00, replacing
// the 999 typed there, and 10 plus 22 per cent gives 12,20.
TEST(CardModel, PrepareForSaveCompletesTheCalculations) {
    Card card;
    card.setText(Field::varCodice, QStringLiteral("A"));
    card.setText(Field::varCosto, QStringLiteral("2,5"));
    card.setText(Field::varGiacenza, QStringLiteral("4"));
    card.setText(Field::varPrezzo, QStringLiteral("10"));
    card.setText(Field::varPercIva, QStringLiteral("22"));
    card.setText(Field::varSottoscorta, QString());
    card.setText(Field::varValore, QStringLiteral("999"));
    // An empty optional means the card was accepted, so false is the success here.
    ASSERT_FALSE(card::PrepareForSave(card));
    EXPECT_EQ(card.text(Field::varCosto), "2,50");
    EXPECT_EQ(card.text(Field::varValore), "10,00");
    EXPECT_EQ(card.text(Field::varPrezzo), "10,00");
    EXPECT_EQ(card.text(Field::varPrezzo_con_Iva), "12,20");
    EXPECT_EQ(card.text(Field::varSottoscorta), "0");
}

// One bad number resets the whole calculation: the readable stock of 5 goes to zero along with the
// cost and the result, and the call returns false.
TEST(CardModel, CalculationsThatCannotReadTheirNumbersGoBackToZero) {
    Card card;
    card.setText(Field::varCosto, QStringLiteral("abc"));
    card.setText(Field::varGiacenza, QStringLiteral("5"));
    card.setText(Field::varValore, QStringLiteral("7,00"));
    EXPECT_FALSE(card.workOutValue());
    EXPECT_EQ(card.text(Field::varCosto), "0,00");
    EXPECT_EQ(card.text(Field::varGiacenza), "0");
    EXPECT_EQ(card.text(Field::varValore), "0,00");

    card.setText(Field::varPrezzo, QStringLiteral("10"));
    // Here the price of 10 can be read, yet it is zeroed too, together with the empty rate and the
    // total.
    card.setText(Field::varPercIva, QString());
    card.setText(Field::varPrezzo_con_Iva, QStringLiteral("??"));
    EXPECT_FALSE(card.workOutPriceWithVat());
    EXPECT_EQ(card.text(Field::varPrezzo), "0,00");
    EXPECT_EQ(card.text(Field::varPercIva), "0");
    EXPECT_EQ(card.text(Field::varPrezzo_con_Iva), "0,00");

    // 0,1 + 0,2 is worked out as the 0,30 it is shown as, not 0,30000000000000004.
    card.setText(Field::varCosto, QStringLiteral("0,1"));
    // Cost and stock both have to be set again, because the failed call above left them at zero.
    card.setText(Field::varGiacenza, QStringLiteral("3"));
    EXPECT_TRUE(card.workOutValue());
    EXPECT_EQ(card.text(Field::varValore), "0,30");
}

TEST(CardModel, TheSameCardComparesNumbersByValueAndTextsTrimmed) {
    Card a;
    a.setText(Field::varCodice, QStringLiteral("A"));
    a.setText(Field::varCosto, QStringLiteral("12,5"));
    Card b = a;
    b.setText(Field::varCodice, QStringLiteral(" A "));
    b.setText(Field::varCosto, QStringLiteral("12,50"));
    b.setText(Field::varGiacenza, QString()); // an empty number box is zero
    EXPECT_TRUE(a.sameAs(b));
    b.setText(Field::varNote, QStringLiteral("x"));
    EXPECT_FALSE(a.sameAs(b));
    // Starts again from an equal card; otherwise the note added above would be enough to make the
    // two differ.
    b = a;
    b.setText(Field::varCosto, QStringLiteral("12,51"));
    EXPECT_FALSE(a.sameAs(b));
    // A text that is no number does not match a readable one, so this edit still counts as a
    // change.
    b.setText(Field::varCosto, QStringLiteral("dodici"));
    EXPECT_FALSE(a.sameAs(b));
}

TEST(CardModel, ARecordGoesInAndComesBackTrimmed) {
    archive::recordtype record;
    record.set(Field::varCodice, QStringLiteral("A"));
    record.set(Field::varNote, QStringLiteral("due\r\nrighe"));
    record.set(Field::varFile01, QStringLiteral("/home/anna/foto.jpg"));
    const Card card = Card::FromRecord(record);
    EXPECT_EQ(card.text(Field::varNote), "due\r\nrighe");
    EXPECT_EQ(card.text(Field::varFile01), "/home/anna/foto.jpg");
    EXPECT_EQ(card.text(Field::varCosto), ""); // as stored: no zero text added
    // The round trip is exact to the byte: reading a card and writing it back untouched leaves the
    // stored record as it was, empty numbers included.
    EXPECT_EQ(card.record().bytes(), record.bytes());
    // The prefix of the control's name depends on the field: lbl for this file path, txt for the
    // price below.
    EXPECT_EQ(card::ControlName(Field::varFile01), "lblFile01");
    EXPECT_EQ(card::ControlName(Field::varPrezzo_con_Iva), "txtPrezzo_con_Iva");
}

} // namespace
