/*
 * Checks how the card window's boxes treat typed, pasted and finished text: which characters they
 * keep, how long a text may grow, where Enter leads and how leaving a box rewrites it. Type and
 * Press send the key-down and key-up of a keyboard, so the key rules run; a plain setText skips
 * them and stands for a paste. Moving the focus elsewhere sets off the leaving rule. The
 * NumericKeyDown tests need no window: they hand the rule a key and a character and look at what
 * it leaves in them.
 */
#include "CardWindowFixture.h"

#include "card/EntryRules.h"

namespace {

// Types text into a box as the keyboard would: key down (which may discard the key or
// empty the box first), the character, key up.
void Type(ui::Edit& box, const QString& chars) {
    for (QChar c : chars) {
        // Letters and digits carry their upper-case code as the key, so 'a' arrives as 'A' with
        // the character 'a'. Punctuation arrives with key 0 and can be told apart by its character
        // alone.
        ui::Key key = c.isLetterOrNumber() ? static_cast<ui::Key>(c.toUpper().unicode()) : 0;
        QChar ch = c;
        box.keyDown(key, ch);
        // keyDown changes both variables in place, and a discarded key comes back with both
        // cleared. The text is read after the call because keyDown may just have emptied the box.
        if (key != 0 || !ch.isNull()) box.setText(box.text() + ch);
        box.keyUp();
    }
}

// For keys that type nothing: the character is null and no text is added.
void Press(ui::Edit& box, ui::Key key) {
    QChar none;
    box.keyDown(key, none);
    box.keyUp();
}

TEST_F(CardWindowTest, EnterMovesAlongTheRingOfTheTwentyBoxes) {
    const char* const ring[] = {
        "txtCodice",    "txtTipologia", "txtMarca",          "txtModello",      "txtDescrizione",
        "txtAccessori", "txtFornitore", "txtRecapiti",       "txtData",         "txtDocumento",
        "txtOrdine",    "txtGiacenza",  "txtSottoscorta",    "txtCosto",        "txtValore",
        "txtPrezzo",    "txtPercIva",   "txtPrezzo_con_Iva", "txtCollocazione", "txtNote"};
    for (int i = 0; i < 20; ++i) {
        auto* from = dynamic_cast<ui::Edit*>(card.find(QString::fromLatin1(ring[i])));
        // The pointer is dereferenced next, so a control that is not an Edit has to stop the test
        // here.
        ASSERT_NE(from, nullptr) << ring[i];
        card.setFocus(*from);
        Press(*from, ui::keys::Enter);
        ASSERT_NE(card.focused(), nullptr);
        // The remainder closes the ring: for i = 19, (19 + 1) % 20 is 0, so Enter in txtNote must
        // lead back to txtCodice.
        EXPECT_EQ(card.focused()->name(), QString::fromLatin1(ring[(i + 1) % 20])) << ring[i];
    }
}

TEST_F(CardWindowTest, NoBoxKeepsMoreThanItsFieldStores) {
    struct Cap {
        // A reference, so the loops work on the window's own box even through a const row.
        ui::Edit& box;
        QChar fill;
        int width;
    };
    for (const Cap& c : {Cap{card.txtCodice, 'x', 30}, Cap{card.txtTipologia, 'x', 250},
                         Cap{card.txtData, 'x', 50}, Cap{card.txtCosto, '9', 15},
                         Cap{card.txtGiacenza, '9', 15}, Cap{card.txtPercIva, '9', 2}}) {
        c.box.setText(QString());
        // The first characters are kept, wherever the new one went in.
        Type(c.box, QString(c.width, c.fill));
        // One character over the width, and different from the fill: with width 2, "99" followed
        // by 1 must stay "99", not become "91".
        Type(c.box, QStringLiteral("1"));
        EXPECT_EQ(c.box.text(), QString(c.width, c.fill)) << c.box.name().toStdString();
    }
}

TEST_F(CardWindowTest, NumericBoxesAcceptOnlyTheirCharacters) {
    struct Filter {
        ui::Edit& box;
        const char* typed;
        const char* kept;
    };
    for (const Filter& f :
         {Filter{card.txtGiacenza, "1,-.a2", "12"}, Filter{card.txtSottoscorta, "3 4", "34"},
          Filter{card.txtPercIva, "2,2", "22"}, Filter{card.txtCosto, "1,5.a0", "1,50"},
          Filter{card.txtPrezzo_con_Iva, "-9,9", "9,9"}, Filter{card.txtMarca, "a,-.1", "a,-.1"}}) {
        f.box.setText(QString());
        // A refused character leaves the earlier ones in place: "1,5.a0" loses the point and the
        // letter and ends as "1,50". txtMarca is the contrast, a text box that keeps the same
        // punctuation.
        Type(f.box, QString::fromLatin1(f.typed));
        EXPECT_EQ(f.box.text(), QString::fromLatin1(f.kept)) << f.box.name().toStdString();
    }
}

TEST(NumericKeyDown, EditingKeysPassAndKeysThatTypeNothingAreDiscarded) {
    using card::BoxKind;
    struct Row {
        BoxKind kind;
        ui::Key key;
        char16_t ch;
        bool discarded;
    };
    const Row rows[] = {
        {BoxKind::Whole, ui::keys::Backspace, 0, false},
        {BoxKind::Whole, ui::keys::Delete, 0, false},
        {BoxKind::Money, ui::keys::Left, 0, false},
        {BoxKind::Money, ui::keys::Right, 0, false},
        {BoxKind::Whole, ui::keys::Home, 0, true},
        {BoxKind::Money, ui::keys::Up, 0, true},
        {BoxKind::Money, ui::keys::F1, 0, true},
        {BoxKind::Money, 'V', 0, true}, // Ctrl+V
        {BoxKind::Money, 0, u',', false},
        {BoxKind::Whole, 0, u',', true},
        {BoxKind::Whole, '7', u'7', false},
    };
    for (const Row& r : rows) {
        // Copies, because the rule clears its arguments in place and the row is still needed for
        // the message.
        ui::Key key = r.key;
        QChar ch = r.ch ? QChar(r.ch) : QChar();
        // The result is false for discarded and accepted keys alike, so a refusal has to be read
        // from key and ch.
        EXPECT_FALSE(card::NumericKeyDown(r.kind, key, ch, QStringLiteral("12")));
        // Both must be empty to count as discarded: Backspace has no character but keeps its key,
        // and a comma in an amount has key 0 but keeps its character.
        EXPECT_EQ(key == 0 && ch.isNull(), r.discarded) << "key " << r.key << " char " << int(r.ch);
    }
}

// The keypad's decimal key types the comma in an amount, whether the layout gives it a
// point or a comma; in a whole number it is refused, and the main keyboard's point too.
TEST(NumericKeyDown, KeypadDecimalKeyTypesTheCommaInAmountsOnly) {
    using card::BoxKind;
    const struct {
        BoxKind kind;
        ui::Key key;
        char16_t sent;
        char16_t typed; // 0: discarded
    } rows[] = {
        {BoxKind::Money, ui::keys::Decimal, u'.', u','},
        {BoxKind::Money, ui::keys::Decimal, u',', u','},
        {BoxKind::Money, 0, u'.', 0},
        {BoxKind::Whole, ui::keys::Decimal, u'.', 0},
        {BoxKind::Whole, ui::keys::Decimal, u',', 0},
    };
    for (const auto& r : rows) {
        ui::Key key = r.key;
        QChar ch(r.sent);
        card::NumericKeyDown(r.kind, key, ch, QStringLiteral("12"));
        // The typed character comes back through ch: a point sent with the Decimal key must return
        // as a comma, and a refused one as a null QChar.
        EXPECT_EQ(ch, r.typed ? QChar(r.typed) : QChar()) << int(r.kind) << " " << int(r.sent);
    }
}

TEST_F(CardWindowTest, ABoxGrownPastFifteenCharactersIsEmptiedByTheNextKey) {
    card.setFocus(card.txtCosto);
    card.txtCosto.setText(QString());
    Type(card.txtCosto, QString(15, '9'));
    card.setFocus(card.txtValore); // leaving appends ",00": 18 characters
    EXPECT_EQ(card.txtCosto.text(), QString(15, '9') + ",00");

    // Editing keys leave it alone (the key-up then cuts it to the width)...
    QChar none;
    ui::Key left = ui::keys::Left;
    // Key-down alone, since Press would also send the key-up, and its cut would hide that the 18
    // characters survived.
    card.txtCosto.keyDown(left, none);
    EXPECT_EQ(card.txtCosto.text().size(), 18);
    // ...any other key empties it before it takes effect.
    Type(card.txtCosto, QStringLiteral("4"));
    // Without the emptying, the 4 would land behind the nines and the box would still begin with
    // them.
    EXPECT_EQ(card.txtCosto.text(), "4");
}

TEST_F(CardWindowTest, LeavingABoxRewritesItsText) {
    struct Exit {
        ui::Edit& box;
        const char* typed;
        const char* shown;
    };
    // Amounts end with two to four decimals: "2,71828" rounds to "2,7183", "1,250" drops its last
    // zero, and "0,00001" rounds away to "0,00". Text that is no number, such as "1,2,3", becomes
    // zero. Whole numbers lose leading zeros and round, "12,5" giving 13, while the VAT rate is
    // cut to two characters, "123" giving "12".
    const Exit rows[] = {
        {card.txtCosto, "5", "5,00"},
        {card.txtCosto, "5,5", "5,50"},
        {card.txtValore, "05,25", "5,25"},
        {card.txtPrezzo, "1,250", "1,25"},
        {card.txtCosto, "2,71828", "2,7183"},
        {card.txtCosto, "0,00001", "0,00"},
        {card.txtCosto, "1,2,3", "0,00"},
        {card.txtCosto, ",", "0,00"},
        {card.txtPrezzo_con_Iva, "", "0,00"},
        {card.txtPrezzo_con_Iva, "   ", "0,00"},
        {card.txtCosto, "abc", "0,00"},
        {card.txtGiacenza, "007", "7"},
        {card.txtGiacenza, "12,5", "13"},
        {card.txtSottoscorta, "", "0"},
        {card.txtSottoscorta, " x ", "0"},
        {card.txtPercIva, "07", "7"},
        {card.txtPercIva, "7", "7"},
        {card.txtPercIva, "123", "12"},
        {card.txtCodice, "  spazi  ", "  spazi  "},
    };
    for (const Exit& r : rows) {
        card.setFocus(r.box);
        r.box.setText(QString::fromLatin1(r.typed)); // pasted: no key rule ran
        // The focus has to land on a different box, or nothing is left and the rule does not run.
        card.setFocus(r.box.name() == "txtNote" ? card.txtCodice : card.txtNote);
        EXPECT_EQ(r.box.text(), QString::fromLatin1(r.shown))
            << r.box.name().toStdString() << " with '" << r.typed << "'";
    }
    // A pasted text longer than a text box's width is cut when the box is left.
    card.setFocus(card.txtCodice);
    // No key-up follows setText, so the cut from 40 to 30 has to come from the focus change.
    card.txtCodice.setText(QString(40, 'c'));
    card.setFocus(card.txtMarca);
    EXPECT_EQ(card.txtCodice.text(), QString(30, 'c'));
}

TEST_F(CardWindowTest, ExitRuleRunsForAPushButtonButNotForACommandImage) {
    card.setFocus(card.txtCosto);
    card.txtCosto.setText("5,5");
    card.cmdPrimo.click(); // command images take no focus
    EXPECT_EQ(card.txtCosto.text(), "5,5");
    // Focus is set without a click, so the rewriting to "5,50" comes from leaving txtCosto and not
    // from the button's command.
    card.setFocus(card.btnValore);
    EXPECT_EQ(card.txtCosto.text(), "5,50");
}

} // namespace
