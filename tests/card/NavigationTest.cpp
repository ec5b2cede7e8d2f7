/*
 * Checks moving through the archive from the card window: the First, Previous, Next and Last
 * handlers, showSlot, and what appears when the window is shown. A test stores cards in the
 * fixture's folder, puts the window in a starting state, calls a handler directly and then reads
 * the controls, the messages gathered by the desktop and the archive bytes. The position label is
 * both input and result, since the table writes a starting slot into it before the command. Plain
 * moves run from that table, while field display, blank cards, unsaved text and an unreachable
 * archive have tests of their own.
 */
#include "CardWindowFixture.h"

#include "ExpectedTexts.h"
#include "archive/Record.h"

#include <QDir>

using archive::Field;

namespace {

enum class Cmd { First, Previous, Next, Last };

// One row of the table: the starting state, one command and what must be seen afterwards. An empty
// position stands for a window that shows no stored slot.
struct NavCase {
    const char* name;
    int cards;          // -1: no archive file at all
    const char* before; // lblPosizione before the command
    Cmd command;
    const char* after;   // lblPosizione afterwards
    const char* code;    // txtCodice afterwards
    // The value "access" is a marker, which the test body replaces with kExpectedAccessMessage.
    const char* message; // nullptr: no message
};

const char* const kEmpty = "L'archivio non contiene nessuna scheda.";
const char* const kUntouched = "typed"; // the code typed before the command

// Where the code column is kUntouched, no card may have been loaded. With three cards and position
// 7, Next stays put silently but Previous must report an access error. From an empty position both
// Next and Previous land on slot 1.
const NavCase kCases[] = {
    {"first_no_archive", -1, "", Cmd::First, "", kUntouched, kEmpty},
    {"last_no_archive", -1, "", Cmd::Last, "", kUntouched, kEmpty},
    {"next_no_archive_empties_slot", -1, "2", Cmd::Next, "", kUntouched, kEmpty},
    {"previous_on_first_no_archive", -1, "1", Cmd::Previous, "1", kUntouched, nullptr},
    {"previous_unstored_empty_archive", 0, "", Cmd::Previous, "", kUntouched, kEmpty},
    {"first", 3, "", Cmd::First, "1", "A", nullptr},
    {"last", 3, "1", Cmd::Last, "3", "C", nullptr},
    {"next_from_unstored", 3, "", Cmd::Next, "1", "A", nullptr},
    {"previous_from_unstored", 3, "", Cmd::Previous, "1", "A", nullptr},
    {"next", 3, "1", Cmd::Next, "2", "B", nullptr},
    {"previous", 3, "3", Cmd::Previous, "2", "B", nullptr},
    {"previous_from_second", 3, "2", Cmd::Previous, "1", "A", nullptr},
    {"next_on_last_stays", 3, "3", Cmd::Next, "3", kUntouched, nullptr},
    {"next_past_end_stays", 3, "7", Cmd::Next, "7", kUntouched, nullptr},
    {"previous_on_first_stays", 3, "1", Cmd::Previous, "1", kUntouched, nullptr},
    {"previous_past_end_fails", 3, "7", Cmd::Previous, "7", kUntouched, "access"},
    {"next_damaged_slot_fails", 3, "x1", Cmd::Next, "x1", kUntouched, "access"},
    {"previous_damaged_slot_fails", 3, "x1", Cmd::Previous, "x1", kUntouched, "access"},
};

class NavigationTable : public CardWindowTest, public ::testing::WithParamInterface<NavCase> {};

// The archive has to be written before the command runs, because the handler reads it at that
// moment. A count of -1 skips the writing, so no file exists, while 0 writes an empty list of
// cards.
TEST_P(NavigationTable, MovesAndReports) {
    const NavCase& c = GetParam();
    if (c.cards >= 0) {
        std::vector<archive::recordtype> cards;
        for (int i = 0; i < c.cards; ++i)
            cards.push_back(CardWithCode(QString(QChar('A' + i))));
        folder.writeCards(cards);
    }
    // This text is a probe: it survives only if the command loads no card over it.
    card.txtCodice.setText(QString::fromLatin1(kUntouched));
    card.lblPosizione.setText(QString::fromLatin1(c.before));

    switch (c.command) {
    case Cmd::First:
        card.cmdPrimoClick();
        break;
    case Cmd::Previous:
        card.cmdIndietroClick();
        break;
    case Cmd::Next:
        card.cmdAvantiClick();
        break;
    case Cmd::Last:
        card.cmdUltimoClick();
        break;
    }

    EXPECT_EQ(card.lblPosizione.text(), QString::fromLatin1(c.after));
    EXPECT_EQ(card.txtCodice.text(), QString::fromLatin1(c.code));
    if (!c.message) {
        EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front().toStdString();
    } else {
        // This must be an ASSERT, since front() on an empty list is undefined behaviour.
        ASSERT_EQ(desktop.messages.size(), 1u);
        const QString expected = QString::fromLatin1(c.message) == QLatin1String("access")
                                     ? kExpectedAccessMessage
                                     : QString::fromLatin1(c.message);
        EXPECT_EQ(desktop.messages.front(), expected);
    }
    // Every command opens the archive, so a missing one is created empty.
    ASSERT_TRUE(folder.archiveExists());
    // Moving must not change the archive's size. For a row with -1 cards, qMax gives 0, so the
    // newly created file must be empty.
    EXPECT_EQ(folder.readArchive().size(), qMax(c.cards, 0) * archive::kRecordSize);
}

// GoogleTest needs these names to be unique and made only of letters, digits and underscores, so
// each row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Card, NavigationTable, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CardWindowTest, LoadCardShowsEveryFieldTrimmedAndAsStored) {
    archive::recordtype r;
    for (const archive::FieldInfo& f : archive::Fields())
        r.set(f.field, QString::fromLatin1(f.name).mid(3)); // "Codice", "Tipologia", ...
    // Bytes written by another program: blanks around a text, an amount not normalised.
    const QByteArray raw = "  12,5 ";
    // A stored field is a length byte followed by its text. Writing the bytes directly bypasses
    // set(): here the length is 7, for two blanks, "12,5" and one more blank, and the window must
    // show just "12,5".
    std::uint8_t* cost = r.data() + archive::Info(Field::varCosto).offset;
    cost[0] = static_cast<std::uint8_t>(raw.size());
    std::copy(raw.begin(), raw.end(), cost + 1);
    folder.writeCards({CardWithCode("first"), r});

    card.cmdUltimoClick();

    EXPECT_EQ(card.lblPosizione.text(), "2");
    EXPECT_EQ(card.txtCosto.text(), "12,5");
    for (const archive::FieldInfo& f : archive::Fields()) {
        // The cost was overwritten by hand above, so it no longer holds its own name.
        if (f.field == Field::varCosto) continue;
        // Each field holds its name, cut to the field's width ("Pe" for the VAT rate).
        EXPECT_EQ(card.fieldControl(f.field).text(),
                  QString::fromLatin1(f.name).mid(3).left(f.width))
            << f.name;
    }
    // The attachment texts go to the hidden labels, never shown.
    EXPECT_EQ(card.lblCartellaDesc.text(), "CartellaDesc");
    EXPECT_FALSE(card.lblFile01.visible());
}

TEST_F(CardWindowTest, BlankCardIsBrowsedLikeAnyCard) {
    folder.writeCards({CardWithCode("A"), archive::recordtype::blankCard(), CardWithCode("C")});
    card.lblPosizione.setText("1");
    // Starting from slot 1, the first Next must stop on the blank card in slot 2 rather than skip
    // it, and the second must reach "C" in slot 3.
    card.cmdAvantiClick();
    EXPECT_EQ(card.lblPosizione.text(), "2");
    EXPECT_EQ(card.txtCodice.text(), "SCHEDA VUOTA");
    EXPECT_EQ(card.txtNote.text(), "Scheda disponibile per registrare nuovi dati.");
    EXPECT_EQ(card.txtCosto.text(), "0,00");
    EXPECT_EQ(card.txtGiacenza.text(), "0");
    card.cmdAvantiClick();
    EXPECT_EQ(card.txtCodice.text(), "C");
}

TEST_F(CardWindowTest, TypedTextIsDroppedByNavigationAndArchiveUntouched) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    const QByteArray before = folder.readArchive();
    card.cmdUltimoClick();
    // This change is made on slot 2 and never saved. Moving to the first card must discard it
    // without writing, so the bytes are compared with the copy taken beforehand.
    card.txtMarca.setText("typed but not saved");
    card.cmdPrimoClick();
    EXPECT_EQ(card.txtCodice.text(), "A");
    EXPECT_EQ(card.txtMarca.text(), "");
    EXPECT_EQ(folder.readArchive(), before);
}

TEST_F(CardWindowTest, UnreachableArchiveGivesTheAccessMessageAndKeepsTheCard) {
    // A folder where the archive file should be cannot be opened for writing.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    card.txtCodice.setText("kept");
    // The position stays empty throughout, so each of the four handlers starts from the same state
    // and must add exactly one message.
    for (auto command : {&TfrmMagazzino::cmdPrimoClick, &TfrmMagazzino::cmdIndietroClick,
                         &TfrmMagazzino::cmdAvantiClick, &TfrmMagazzino::cmdUltimoClick})
        (card.*command)();
    ASSERT_EQ(desktop.messages.size(), 4u);
    for (const QString& m : desktop.messages)
        EXPECT_EQ(m, kExpectedAccessMessage);
    EXPECT_EQ(card.txtCodice.text(), "kept");
    EXPECT_EQ(card.lblPosizione.text(), "");
}

TEST_F(CardWindowTest, ShowingTheWindowStartsABlankCardFocusedOnTheCode) {
    folder.writeCards({CardWithCode("A")});
    // A card is loaded and an attachment label filled first, so that showing the window again has
    // something to clear.
    card.cmdPrimoClick();
    card.lblFile01.setText("/tmp/x.pdf");
    card.close();
    card.show();
    EXPECT_EQ(card.lblPosizione.text(), "");
    // A blank card: empty texts, zero quantities and VAT, zero amounts with two decimals.
    const char* const blank[card::kBoxCount] = {"",     "",     "",  "",     "",  "",  "",
                                                "",     "",     "",  "",     "0", "0", "0,00",
                                                "0,00", "0,00", "0", "0,00", "",  ""};
    // The list is matched to the boxes by index, for example "0" at 16 and "0,00" at 17, so a
    // change in the order of the boxes must be repeated in it.
    for (int i = 0; i < card::kBoxCount; ++i)
        EXPECT_EQ(card.box(i).text(), QString::fromLatin1(blank[i]))
            << card.box(i).name().toStdString();
    EXPECT_EQ(card.lblFile01.text(), "");
    EXPECT_TRUE(card.hasFocus(card.txtCodice));
}

TEST_F(CardWindowTest, ShowSlotLoadsOrReportsMissing) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    EXPECT_EQ(card.showSlot(2), TfrmMagazzino::SlotResult::Loaded);
    EXPECT_EQ(card.txtCodice.text(), "B");
    EXPECT_EQ(card.lblPosizione.text(), "2");
    // Slots count from 1, so with two cards both 3 and 0 are out of range. The caller learns this
    // from the result alone, as no message is shown.
    EXPECT_EQ(card.showSlot(3), TfrmMagazzino::SlotResult::Missing);
    EXPECT_EQ(card.showSlot(0), TfrmMagazzino::SlotResult::Missing);
    EXPECT_TRUE(desktop.messages.empty());
}

} // namespace
