/*
 * Drives the warehouse search window through its two stages: the criteria boxes, then the result
 * list that a click on btnCerca fills from the archive. Cards are written to the fixture's folder
 * before that click, and the window's list, labels, focus and panels are read back after it. A
 * card is listed only if it satisfies each box holding more than blanks, and the list comes out
 * sorted, not in file order. Further tests cover the column layout, a missing or unreachable
 * archive, the Enter key and the labels printed from the listed cards. Messages, questions and
 * drawing are recorded by the fixture's desktop.
 */
#include "ListsFixture.h"

#include "ExpectedTexts.h"
#include "lists/TfrmTrovaMagazzino.h"

#include <QDir>

#include <ostream>
#include <utility>
#include <vector>

using archive::Field;
using archive::recordtype;

namespace {

// The criteria boxes by their place in the window's order.
enum Box {
    // The values run from 0 here to 9 for Note and are passed straight to criterion(), so they
    // have to follow the window's own order; a box inserted in the middle shifts the target of the
    // cases after it.
    Codice,
    Tipologia,
    Marca,
    Modello,
    Descrizione,
    Accessori,
    Fornitore,
    Documento,
    Collocazione,
    Note
};

// One archive for every scoring case, in file order.
std::vector<recordtype> ScoringCards() {
    return {
        Card({{Field::varCodice, "C1"},
              {Field::varTipologia, "Cavo"},
              {Field::varNote, "rosso lungo"},
              {Field::varMarca, "Acme"}}),
        Card({{Field::varCodice, "C2"},
              {Field::varTipologia, "portacavo"},
              {Field::varNote, "blu"}}),
        Card({{Field::varCodice, "C3"},
              {Field::varTipologia, "cavo"},
              {Field::varNote, "blu rosso"}}),
        // Only its notes match the two-criteria case: it comes after a card that matched
        // both, so a score carried over from one card to the next would list it.
        Card({{Field::varCodice, "C4"}, {Field::varTipologia, "prese"}, {Field::varNote, "rosso"}}),
        Card({{Field::varCodice, "C5"}, {Field::varTipologia, "unità"}}),
        Card({{Field::varCodice, "C6"}, {Field::varTipologia, "UNITÀ"}}),
        recordtype::blankCard(),
        // "?" is what a character outside the code page would turn into; "€" is in it.
        Card({{Field::varCodice, "C8"}, {Field::varTipologia, "?"}, {Field::varNote, "? 10€"}}),
    };
}

struct ScoringCase {
    const char* name;
    std::vector<std::pair<Box, const char*>> criteria; // UTF-8
    // How many boxes hold something other than blanks, which the window keeps in lblConta. It
    // counts criteria, not matches: it can be 2 while no card is found.
    int active;
    std::vector<const char*> codes; // in list order
};

void PrintTo(const ScoringCase& c, std::ostream* os) {
    *os << c.name;
}

// The emptied card is seventh in the file but last here, because the list is sorted and "SCHEDA
// VUOTA" comes after "C8".
const std::vector<const char*> kEveryCard{"C1", "C2", "C3", "C4", "C5", "C6", "C8", "SCHEDA VUOTA"};

// Blanks around a criterion are part of it: " rosso" is found in "blu rosso" (C3), but not in
// "rosso lungo" or "rosso", where nothing precedes the word. Capitals are folded for plain letters
// only, so "unità" finds C5 and not "UNITÀ" in C6. A character outside the code page must match
// nothing at all: replaced by "?", the "ā" case would wrongly find C8.
const ScoringCase kScoring[] = {
    {"all_empty_lists_every_card", {}, 0, kEveryCard},
    {"blanks_only_are_inactive", {{Tipologia, "   "}, {Note, " "}}, 0, kEveryCard},
    {"capitals_find_small_letters_inside_words", {{Tipologia, "CAVO"}}, 1, {"C1", "C2", "C3"}},
    {"field_is_folded_too", {{Codice, "c1"}}, 1, {"C1"}},
    {"emptied_card_takes_part", {{Codice, "scheda vuota"}}, 1, {"SCHEDA VUOTA"}},
    {"two_criteria_both_needed", {{Tipologia, "cavo"}, {Note, "rosso"}}, 2, {"C1", "C3"}},
    {"one_criterion_alone", {{Note, "rosso"}}, 1, {"C1", "C3", "C4"}},
    {"leading_blank_kept", {{Note, " rosso"}}, 1, {"C3"}},
    {"trailing_blank_kept", {{Note, "rosso "}}, 1, {"C1"}},
    {"blank_box_beside_active_one", {{Tipologia, "  "}, {Note, " rosso"}}, 1, {"C3"}},
    {"each_criterion_in_its_own_field", {{Marca, "cavo"}}, 1, {}},
    {"accented_capital_not_folded", {{Tipologia, "À"}}, 1, {"C6"}},
    {"accented_small_not_folded", {{Tipologia, "unità"}}, 1, {"C5"}},
    {"windows_1252_character_found", {{Note, "€"}}, 1, {"C8"}},
    {"character_outside_code_page_finds_nothing", {{Note, "ā"}}, 1, {}},
    {"outside_code_page_in_any_box_finds_nothing", {{Tipologia, "cavo"}, {Marca, "Ω"}}, 2, {}},
};

class SearchScoring : public ListsTest, public ::testing::WithParamInterface<ScoringCase> {};

TEST_P(SearchScoring, ListsTheCardsHoldingEveryActiveCriterion) {
    const ScoringCase& c = GetParam();
    folder.writeCards(ScoringCards());
    TfrmTrovaMagazzino w(app);
    w.show();
    for (const auto& [box, text] : c.criteria)
        w.criterion(box).setText(QString::fromUtf8(text));

    // A real click begins with the button going down, and the two events do different work: the
    // press shows the waiting label, the click runs the search.
    w.btnCerca.mouseDown();
    w.btnCerca.click();

    QStringList expected;
    for (const char* code : c.codes)
        expected << QString::fromUtf8(code);
    EXPECT_EQ(Codes(w.lstRecords), expected);
    EXPECT_EQ(w.lblConta, c.active);
    // The text carries the number of cards listed, so an empty result must read 0 while lblConta
    // still shows the active criteria.
    EXPECT_EQ(w.lblTrovate.text(),
              QStringLiteral("Il presente elenco contiene %1 schede.").arg(c.codes.size()));
    EXPECT_TRUE(desktop.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, SearchScoring, ::testing::ValuesIn(kScoring),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ListsTest, SearchWindowOpensOnTheCriteriaAndSwitchesToTheResults) {
    folder.writeCards({Card({{Field::varCodice, "A"}}), Card({{Field::varCodice, "B"}})});
    TfrmTrovaMagazzino w(app);
    w.show();
    EXPECT_EQ(w.caption(), " Trova articoli in magazzino");
    EXPECT_TRUE(w.panAvvio.visible());
    EXPECT_FALSE(w.panContainer.visible());
    EXPECT_FALSE(w.lblAttendere.visible());
    EXPECT_EQ(w.lblTrovate.text(), "Il presente elenco contiene 0 schede.");
    EXPECT_TRUE(w.hasFocus(w.txtCodice));

    w.btnCerca.mouseDown();
    EXPECT_TRUE(w.lblAttendere.visible());
    EXPECT_EQ(w.lblAttendere.text(), "Ricerca schede in corso. Attendere...");
    // Text put in the find box before the search must be gone once the results appear, so that a
    // find starts clean on the new list.
    w.txtTrova.setText("left over");
    w.btnCerca.click();

    EXPECT_FALSE(w.panAvvio.visible());
    EXPECT_TRUE(w.panContainer.visible());
    EXPECT_FALSE(w.lblAttendere.visible());
    EXPECT_EQ(w.lblTrovate.text(), "Il presente elenco contiene 2 schede.");
    EXPECT_EQ(w.txtTrova.text(), "");
    EXPECT_TRUE(w.hasFocus(w.txtTrova));
    EXPECT_EQ(w.lstRecords.itemWidth(), 1400);
    EXPECT_TRUE(w.lstRecords.scrollBars());
    EXPECT_EQ(w.lstRecords.fontFamily(), "Courier New");
    EXPECT_EQ(w.lstRecords.fontSize(), 11);

    // Closing also empties the list, so no items of this search are left in the hidden window.
    w.btnChiudi.click();
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(w.lstRecords.count(), 0);
}

TEST_F(ListsTest, SearchItemsAreCutAndPaddedToTheirColumns) {
    recordtype spaced;
    // Blanks around each text, as another program may have stored them: the item trims.
    PutRaw(spaced, Field::varCodice, "  PAD  ");
    PutRaw(spaced, Field::varMarca, " M ");
    PutRaw(spaced, Field::varPrezzo_con_Iva, " 1,00 ");
    PutRaw(spaced, Field::varGiacenza, " 0 ");
    // A tab and a line break around the code, the euro sign's own byte in it, no brand.
    recordtype controls;
    // Byte 0x80 is the euro sign in Windows-1252. The blank after it also ends the hex escape: a
    // digit placed directly there would be taken as part of it.
    PutRaw(controls, Field::varCodice, "\tZ\x80 1\r\n");
    PutRaw(controls, Field::varModello, "Solo");
    folder.writeCards({
        Card({{Field::varCodice, "ART-001"},
              {Field::varMarca, "Bosch"},
              {Field::varModello, "GSR 12V"},
              {Field::varPrezzo_con_Iva, "12,20"},
              {Field::varCosto, "9,99"},
              {Field::varGiacenza, "7"}}),
        Card({{Field::varCodice, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
              {Field::varMarca, "Marca lunghissima di prova"},
              {Field::varModello, "Modello XYZ-1234567890"},
              {Field::varPrezzo_con_Iva, "1234567890,1234"},
              {Field::varGiacenza, "-3,5"}}),
        spaced,
        controls,
    });
    TfrmTrovaMagazzino w(app);
    w.show();
    w.btnCerca.click();

    // Code and brand with model share the widths 32 and 40, and the price is the one with VAT, not
    // the cost of 9,99. With no brand, the blank that joins it to the model stays, so "Solo"
    // starts one place further right than "M" above it. Missing figures leave their columns blank
    // without moving the captions.
    const QStringList expected{
        // clang-format off
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123  Marca lunghissima di prova Modello XYZ-1  Prezzo: 1234567890,1234  Giacenza: -3,5",
        "ART-001                         Bosch GSR 12V                             Prezzo: 12,20            Giacenza: 7",
        "PAD                             M                                         Prezzo: 1,00             Giacenza: 0",
        "Z€ 1                             Solo                                     Prezzo:                  Giacenza: ",
        // clang-format on
    };
    const std::vector<QString> items = w.lstRecords.items();
    EXPECT_EQ(QStringList(items.begin(), items.end()), expected);
}

TEST_F(ListsTest, SearchWithoutArchiveCreatesAnEmptyOne) {
    ASSERT_FALSE(folder.archiveExists());
    TfrmTrovaMagazzino w(app);
    w.show();
    w.txtNote.setText("x");
    w.btnCerca.click();
    // The search itself creates the file, and the window still moves on to its results with 0
    // cards and no message.
    ASSERT_TRUE(folder.archiveExists());
    EXPECT_EQ(folder.readArchive().size(), 0);
    EXPECT_EQ(w.lstRecords.count(), 0);
    EXPECT_EQ(w.lblTrovate.text(), "Il presente elenco contiene 0 schede.");
    EXPECT_TRUE(w.panContainer.visible());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ListsTest, SearchOnAnUnreachableArchiveStaysOnTheCriteria) {
    // A directory under the archive's name makes opening it fail, unlike a missing archive, which
    // is simply created. The failure has to be reported exactly once, and the window stays open on
    // its criteria.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    TfrmTrovaMagazzino w(app);
    w.show();
    w.btnCerca.mouseDown();
    w.btnCerca.click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages.front(), kExpectedAccessMessage);
    EXPECT_TRUE(w.panAvvio.visible());
    EXPECT_FALSE(w.panContainer.visible());
    EXPECT_TRUE(w.lblAttendere.visible());
    EXPECT_TRUE(w.visible());
}

TEST_F(ListsTest, EnterWalksTheCriteriaRoundAndTheFindBoxGoesToTrova) {
    TfrmTrovaMagazzino w(app);
    w.show();
    for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i) {
        ui::Key key = ui::keys::Enter;
        QChar ch('\r');
        w.criterion(i).keyDown(key, ch);
        // The modulo closes the circle: from the last box, Enter returns to the first. The 'A' key
        // press below relies on this, since it expects the focus to be still on txtCodice.
        EXPECT_TRUE(w.hasFocus(w.criterion((i + 1) % TfrmTrovaMagazzino::kCriteria))) << i;
    }
    ui::Key other = 'A';
    QChar ch('A');
    w.txtCodice.keyDown(other, ch);
    EXPECT_TRUE(w.hasFocus(w.txtCodice));

    ui::Key enter = ui::keys::Enter;
    // In the find box Enter only moves the focus on to the button; the test does not expect it to
    // start the find.
    w.txtTrova.keyDown(enter, ch);
    EXPECT_TRUE(w.hasFocus(w.btnTrova));
}

} // namespace

namespace {

// The labels of the search list: every listed card once per copy, in list order, the
// cards emptied by Delete left out.
TEST_F(ListsTest, LabelsOfTheListedCardsInListOrder) {
    // ZETA-1 is written first but has to be printed last, which tells list order from file order.
    folder.writeCards({Card({{archive::Field::varCodice, "ZETA-1"},
                             {archive::Field::varDescrizione, "Ultima"},
                             {archive::Field::varPrezzo_con_Iva, "1,5"}}),
                       archive::recordtype::blankCard(),
                       Card({{archive::Field::varCodice, "4006381333931"},
                             {archive::Field::varMarca, "Stabilo"},
                             {archive::Field::varModello, "Boss"}})});
    TfrmTrovaMagazzino search(app);
    search.show();
    search.btnCerca.click();
    // The emptied card is in the list, so its absence from the labels is the work of the printing
    // step, not of the search.
    ASSERT_EQ(search.lstRecords.count(), 3);

    // The answer is queued before the click because the number of copies is asked while the click
    // is being handled.
    desktop.promptAnswers = {QStringLiteral("2")};
    search.btnEtichette.click();
    EXPECT_EQ(desktop.questions,
              (std::vector<QString>{"Si vogliono stampare le etichette delle schede in elenco?"}));
    std::vector<QString> texts;
    for (const RecordingCanvas::Op& t : desktop.canvas.texts())
        texts.push_back(t.text);
    // Two copies of each card follow one another before the next card starts. The first card has
    // no price and gives 2 texts per label, the second gives 3, so 2 x 2 + 2 x 3 = 10 texts. The
    // price stored as "1,5" is printed with two decimals.
    EXPECT_EQ(texts, (std::vector<QString>{"Stabilo Boss", "4006381333931", "Stabilo Boss",
                                           "4006381333931", "Ultima", "€ 1,50", "ZETA-1", "Ultima",
                                           "€ 1,50", "ZETA-1"}));
}

// The two refusals differ in what the list holds: "NESSUNO" matches no card, while "SCHEDA" finds
// the emptied card, so the list has an item but no code to print.
TEST_F(ListsTest, LabelsRefusedForAnEmptyListOrOnlyDeletedCards) {
    folder.writeCards({archive::recordtype::blankCard()});
    struct Case {
        const char* code;
        const char* message;
    } const cases[] = {
        {"NESSUNO", "Operazione di stampa non applicabile: la lista non contiene nessuna voce."},
        {"SCHEDA", "Operazione di stampa non applicabile: nessuna scheda dell'elenco ha un codice "
                   "da stampare sulle etichette."},
    };
    for (const Case& c : cases) {
        // The desktop outlives each turn of the loop, so the message of the case before would
        // otherwise be compared too.
        desktop.messages.clear();
        TfrmTrovaMagazzino search(app);
        search.show();
        search.txtCodice.setText(QString::fromLatin1(c.code));
        search.btnCerca.click();
        search.btnEtichette.click();
        EXPECT_EQ(desktop.messages, (std::vector<QString>{QString::fromUtf8(c.message)})) << c.code;
    }
    // Checked once after both cases, since neither record is cleared in the loop: a refusal must
    // come before the question is asked and before anything is drawn.
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_TRUE(desktop.canvas.ops.empty());
}

} // namespace
