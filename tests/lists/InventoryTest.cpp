#include "ListsFixture.h"

#include "lists/ListCore.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"

#include <QDir>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using archive::Field;
using archive::recordtype;

namespace {

const QString kAllItems = QStringLiteral("Tutti gli articoli in magazzino.");

QString CountText(int n) {
    return QStringLiteral("Il presente inventario contiene %1 articoli.").arg(n);
}

// Shows a new inventory view for the category typed in the selection window.
class InventoryView : public ListsTest {
protected:
    TfrmRiepilogo& open(const char* category) {
        app.frmMenuRiepilogo().txtTipologia.setText(QString::fromUtf8(category));
        view.show();
        return view;
    }
    TfrmRiepilogo view{app, app.frmMenuRiepilogo().choice()};
};

// ---------------------------------------------------------------------------------------
// Which cards

std::vector<recordtype> CategoryCards() {
    recordtype blankCategory = Card({{Field::varCodice, "I6"}, {Field::varValore, "32,00"}});
    PutRaw(blankCategory, Field::varTipologia, "   ");
    return {
        Card({{Field::varCodice, "I1"},
              {Field::varTipologia, "cavo rete"},
              {Field::varValore, "1,00"}}),
        Card({{Field::varCodice, "I2"},
              {Field::varTipologia, "Portacavo"},
              {Field::varValore, "2,00"}}),
        Card({{Field::varCodice, "I3"}, {Field::varValore, "4,00"}}),
        Card(
            {{Field::varCodice, "I4"}, {Field::varTipologia, "presa"}, {Field::varValore, "8,00"}}),
        Card({{Field::varCodice, "I5"},
              {Field::varTipologia, "Unità esterne"},
              {Field::varValore, "16,00"}}),
        blankCategory,
        recordtype::blankCard(),
    };
}

struct ModeCase {
    const char* name;
    const char* typed; // UTF-8
    const char* title; // UTF-8
    std::vector<const char*> codes;
    const char* total;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<const char*> kEvery{"I1", "I2", "I3", "I4", "I5", "I6", "SCHEDA VUOTA"};

const ModeCase kModes[] = {
    {"nothing_typed_lists_every_card", "", "Tutti gli articoli in magazzino.", kEvery, "€ 63,00"},
    {"blanks_only_lists_every_card", "   ", "Tutti gli articoli in magazzino.", kEvery, "€ 63,00"},
    {"capitals_find_small_letters_inside_words", "CAVO", "CAVO", {"I1", "I2"}, "€ 3,00"},
    // "Unità esterne" holds no plain "a".
    {"empty_categories_never_listed", "a", "a", {"I1", "I2", "I4"}, "€ 11,00"},
    {"trailing_blank_kept_title_trimmed", "cavo ", "cavo", {"I1"}, "€ 1,00"},
    {"leading_blank_kept_title_trimmed", " rete", "rete", {"I1"}, "€ 1,00"},
    {"accented_capital_not_folded", "UNITÀ", "UNITÀ", {}, "€ 0,00"},
    {"accented_small_found", "unità", "unità", {"I5"}, "€ 16,00"},
    {"no_match", "zzz", "zzz", {}, "€ 0,00"},
    {"outside_code_page_finds_nothing", "ā", "ā", {}, "€ 0,00"},
};

class InventoryModes : public InventoryView, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(InventoryModes, ListsTheChosenCardsWithTheirTotal) {
    const ModeCase& c = GetParam();
    folder.writeCards(CategoryCards());
    TfrmRiepilogo& v = open(c.typed);

    QStringList expected;
    for (const char* code : c.codes)
        expected << QString::fromUtf8(code);
    EXPECT_EQ(Codes(v.lstRecords, 20), expected);
    EXPECT_EQ(v.titTipologia.text(), QString::fromUtf8(c.title));
    EXPECT_EQ(v.lblTotale.text(), QString::fromUtf8(c.total));
    EXPECT_EQ(v.panInfo.text(), CountText(int(c.codes.size())));
    EXPECT_TRUE(v.hasFocus(v.txtTrova));
    EXPECT_TRUE(desktop.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, InventoryModes, ::testing::ValuesIn(kModes),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// The total

struct TotalCase {
    const char* name;
    std::vector<const char*> values;
    const char* shown; // UTF-8
};

void PrintTo(const TotalCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

namespace lists {
void PrintTo(const ScanSplit& split, std::ostream* os) {
    *os << split.parts << " parts";
}
} // namespace lists

namespace {

const TotalCase kTotals[] = {
    {"empty_archive", {}, "€ 0,00"},
    {"binary_remainders_rounded_away", {"10,10", "20,20"}, "€ 30,30"},
    {"point_one_plus_point_two", {"0,1", "0,2"}, "€ 0,30"},
    {"one_decimal_completed", {"1234,5"}, "€ 1234,50"},
    {"whole_number_completed", {"5"}, "€ 5,00"},
    {"four_decimals_kept", {"12,3456"}, "€ 12,3456"},
    {"rounded_to_four_decimals", {"12,34567"}, "€ 12,3457"},
    {"negative", {"-12,5"}, "€ -12,50"},
    {"sum_to_zero", {"7,25", "-7,25"}, "€ 0,00"},
    {"three_decimals_kept", {"0,125"}, "€ 0,125"},
};

// Each case as one pass reads it, and read in parts at once (as many as three, of a card or
// more): the parts' values are added in the order of the cards all the same.
const lists::ScanSplit kSplits[] = {{1, 1}, {3, 1}};

std::string SplitName(const lists::ScanSplit& split) {
    return split.parts == 1 ? "one_pass" : "in_parts";
}

class InventoryTotals
    : public InventoryView,
      public ::testing::WithParamInterface<std::tuple<TotalCase, lists::ScanSplit>> {};

TEST_P(InventoryTotals, AddsTheStoredValues) {
    const auto& [c, split] = GetParam();
    view.setScanSplit(split);
    std::vector<recordtype> cards;
    for (const char* value : c.values)
        // Cost and stock that would give another value: the stored one is summed.
        cards.push_back(Card({{Field::varCodice, "V"},
                              {Field::varCosto, "1000"},
                              {Field::varGiacenza, "3"},
                              {Field::varValore, value}}));
    folder.writeCards(cards);
    TfrmRiepilogo& v = open("");
    EXPECT_EQ(v.lblTotale.text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(v.panInfo.text(), CountText(int(c.values.size())));
}

INSTANTIATE_TEST_SUITE_P(Lists, InventoryTotals,
                         ::testing::Combine(::testing::ValuesIn(kTotals),
                                            ::testing::ValuesIn(kSplits)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    SplitName(std::get<1>(test.param));
                         });

// ---------------------------------------------------------------------------------------
// A value that is not a number

struct StopCase {
    const char* name;
    std::vector<const char*> values; // of cards V1, V2, ... in file order
    std::vector<const char*> listed;
    const char* total;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// The card whose value fails has been added to the list already (its item is built before
// its value is read); the cards after it are not looked at.
const StopCase kStops[] = {
    {"first_card", {"abc", "5"}, {"V1"}, "0,00"},
    {"after_two_cards_plain_running_total",
     {"10,10", "20,20", "abc", "5"},
     {"V1", "V2", "V3"},
     "30,3"},
    {"empty_value", {"1,5", "", "5"}, {"V1", "V2"}, "1,5"},
    {"after_a_zero_value", {"0,00", "x", "5"}, {"V1", "V2"}, "0"},
    // In three parts of two cards, the failing card opens the second part.
    {"cards_after_it_never_added", {"1", "2", "x", "3", "4", "5"}, {"V1", "V2", "V3"}, "3"},
};

class InventoryStops
    : public InventoryView,
      public ::testing::WithParamInterface<std::tuple<StopCase, lists::ScanSplit>> {};

// Read in parts, the cards after the failing one may be read meanwhile by another part:
// they are never listed nor added.
TEST_P(InventoryStops, BuildingEndsAtTheCard) {
    const auto& [c, split] = GetParam();
    view.setScanSplit(split);
    std::vector<recordtype> cards;
    int n = 0;
    for (const char* value : c.values) {
        const QByteArray code = "V" + QByteArray::number(++n);
        cards.push_back(Card({{Field::varCodice, code.constData()}, {Field::varValore, value}}));
    }
    folder.writeCards(cards);
    TfrmRiepilogo& v = open("");

    QStringList listed;
    for (const char* code : c.listed)
        listed << code;
    EXPECT_EQ(Codes(v.lstRecords, 20), listed);
    EXPECT_EQ(v.lblTotale.text(), c.total);
    // A part of the inventory never passes for the whole: the status line and a message
    // say it is incomplete.
    const QString incomplete = QString::fromUtf8(
        "L'inventario è incompleto: una scheda ha un valore che non è un numero, oppure "
        "l'archivio non è accessibile.");
    EXPECT_EQ(v.panInfo.text(), incomplete);
    EXPECT_EQ(v.titTipologia.text(), kAllItems);
    EXPECT_FALSE(v.hasFocus(v.txtTrova));
    EXPECT_EQ(desktop.messages, std::vector<QString>{incomplete});
}

INSTANTIATE_TEST_SUITE_P(Lists, InventoryStops,
                         ::testing::Combine(::testing::ValuesIn(kStops),
                                            ::testing::ValuesIn(kSplits)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    SplitName(std::get<1>(test.param));
                         });

TEST_F(InventoryView, ValueOfACardOutsideTheCategoryIsNeverRead) {
    folder.writeCards({
        Card({{Field::varCodice, "A"}, {Field::varTipologia, "cavo"}, {Field::varValore, "1,00"}}),
        Card({{Field::varCodice, "B"}, {Field::varTipologia, "presa"}, {Field::varValore, "xyz"}}),
        Card({{Field::varCodice, "C"}, {Field::varTipologia, "cavo"}, {Field::varValore, "2,00"}}),
    });
    TfrmRiepilogo& v = open("cavo");
    EXPECT_EQ(Codes(v.lstRecords, 20), (QStringList{"A", "C"}));
    EXPECT_EQ(v.lblTotale.text(), "€ 3,00");
    EXPECT_EQ(v.panInfo.text(), CountText(2));
    EXPECT_TRUE(v.hasFocus(v.txtTrova));
}

// An inventory that stopped before the end says so, in its status line and in a message,
// instead of a count that would pass for the whole.
TEST_F(InventoryView, AnIncompleteInventoryIsNeverShownAsComplete) {
    const QString warning = "L'inventario è incompleto: una scheda ha un valore che non è un "
                            "numero, oppure l'archivio non è accessibile.";
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    TfrmRiepilogo& v = open("");
    EXPECT_EQ(v.lstRecords.count(), 0);
    EXPECT_EQ(v.lblTotale.text(), "0,00");
    EXPECT_EQ(v.panInfo.text(), warning);
    EXPECT_FALSE(v.hasFocus(v.txtTrova));
    EXPECT_EQ(desktop.messages, std::vector<QString>{warning});
}

// Enter in the category box shows the inventory, wait label first, as the button does.
TEST_F(InventoryView, EnterInTheCategoryBoxShowsTheInventory) {
    folder.writeCards({Card({{Field::varCodice, "A"}, {Field::varValore, "1,00"}})});
    TfrmMenuRiepilogo& menu = app.frmMenuRiepilogo();
    menu.show();
    bool waitShown = false;
    QStringList titles;
    desktop.onModal = [&](ui::Form& form) {
        waitShown = menu.lblAttendere.visible();
        titles << static_cast<TfrmRiepilogo&>(form).titTipologia.text();
    };
    menu.txtTipologia.setText(" ");
    ui::Key enter = ui::keys::Enter;
    QChar none;
    menu.txtTipologia.keyDown(enter, none);
    EXPECT_EQ(titles, QStringList{"Tutti gli articoli in magazzino."});
    EXPECT_TRUE(waitShown);
    EXPECT_EQ(enter, 0);
}

// ---------------------------------------------------------------------------------------
// Items and windows

TEST_F(InventoryView, ItemsAreCutAndPaddedToTheirColumns) {
    folder.writeCards({
        Card({{Field::varCodice, "INV-1"},
              {Field::varMarca, "Bosch"},
              {Field::varModello, "GSR 12V"},
              {Field::varCosto, "3,50"},
              {Field::varGiacenza, "2"},
              {Field::varValore, "7,00"}}),
        Card({{Field::varCodice, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
              {Field::varMarca, "Marca lunghissima di prova"},
              {Field::varModello, "Modello XYZ-1234567890"},
              {Field::varCosto, "1234,5678"},
              {Field::varGiacenza, "-3,5"},
              {Field::varValore, "-4321,98"}}),
    });
    TfrmRiepilogo& v = open("");
    EXPECT_EQ(v.caption(), " Stockaro - Visualizzazione Inventario");
    EXPECT_EQ(v.lstRecords.fontFamily(), "Courier New");
    EXPECT_EQ(v.lstRecords.fontSize(), 12);
    EXPECT_EQ(v.lstRecords.itemWidth(), 1400);
    const QStringList expected{
        // clang-format off
        "ABCDEFGHIJKLMNOPQRST  Marca lunghissima di prova Modello   Costo: 1234,5678     Giac. -3,5        Valore: -4321,98",
        "INV-1                 Bosch GSR 12V                        Costo: 3,50          Giac. 2           Valore: 7,00",
        // clang-format on
    };
    const std::vector<QString> items = v.lstRecords.items();
    EXPECT_EQ(QStringList(items.begin(), items.end()), expected);
    EXPECT_EQ(v.lblTotale.text(), "€ -4314,98");
}

// The view keeps each card's six texts and makes its line when the line is asked for: the
// line is the same as if it had been kept whole, wherever a text is empty, long, beyond
// ASCII or holds control bytes.
struct LineCase {
    const char* name;
    std::function<recordtype()> card;
    const char* line; // UTF-8
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

recordtype Numbers(recordtype r) {
    r.set(Field::varCosto, QStringLiteral("1"));
    r.set(Field::varGiacenza, QStringLiteral("2"));
    r.set(Field::varValore, QStringLiteral("3"));
    return r;
}

const LineCase kLines[] = {
    {"empty_brand_and_model_leave_a_blank_column",
     [] { return Numbers(Card({{Field::varCodice, "B1"}})); },
     // clang-format off
     "B1                                                         Costo: 1             Giac. 2           Valore: 3"},
    // clang-format on
    {"accents_and_euro_count_one_character_each",
     [] {
         return Numbers(Card({{Field::varCodice, "B2"},
                              {Field::varMarca, "Città"},
                              {Field::varModello, "àèìòù€àèìòù€àèìòù€àèìòù€àèìòù€àèìòù€"}}));
     },
     // clang-format off
     "B2                    Città àèìòù€àèìòù€àèìòù€àèìòù€àèìòù  Costo: 1             Giac. 2           Valore: 3"},
    // clang-format on
    {"longest_texts_cut_to_their_columns",
     [] {
         recordtype r = Card({{Field::varCodice, "B3"},
                              {Field::varModello, "X"},
                              {Field::varCosto, "123456789012345"},
                              {Field::varGiacenza, "123456789012345"},
                              {Field::varValore, "123456789012345"}});
         PutRaw(r, Field::varMarca, QByteArray(250, 'M'));
         return r;
     },
     // clang-format off
     "B3                    MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM  Costo: 123456789012  Giac. 1234567890  Valore: 123456789012345"},
    // clang-format on
    {"control_bytes_trimmed_around_kept_inside",
     [] {
         recordtype r = Numbers(Card({{Field::varCodice, "B4"}}));
         PutRaw(r, Field::varMarca, " \x01" "Acme\tPro \x02");
         PutRaw(r, Field::varModello, "\x80\x81");
         return r;
     },
     // clang-format off
     "B4                    Acme\tPro €\u0081                          Costo: 1             Giac. 2           Valore: 3"},
    // clang-format on
    // The numbers are kept two characters to a byte when they hold only digits and the
    // signs of a number; odd and even lengths, an empty one, and texts that are kept whole.
    {"numbers_of_every_sign_and_length",
     [] {
         return Card({{Field::varCodice, "B5"},
                      {Field::varCosto, "-1.234,5 0"},
                      {Field::varGiacenza, ""},
                      {Field::varValore, "98765432109876,"}});
     },
     // clang-format off
     "B5                                                         Costo: -1.234,5 0    Giac.             Valore: 98765432109876,"},
    // clang-format on
    {"numbers_that_are_not_only_numbers",
     [] {
         recordtype r = Card({{Field::varCodice, "B6"},
                              {Field::varCosto, "12 €"},
                              {Field::varGiacenza, "n/d"}});
         PutRaw(r, Field::varValore, "7\x01" "0");
         return r;
     },
     // clang-format off
     "B6                                                         Costo: 12 €          Giac. n/d         Valore: 7\u00010"},
    // clang-format on
};

class InventoryLines : public InventoryView, public ::testing::WithParamInterface<LineCase> {};

TEST_P(InventoryLines, AreMadeAsTheyWouldHaveBeenKept) {
    const LineCase& c = GetParam();
    folder.writeCards({c.card()});
    TfrmRiepilogo& v = open("");
    ASSERT_EQ(v.lstRecords.count(), 1);
    const QString line = QString::fromUtf8(c.line);
    EXPECT_EQ(v.lstRecords.item(0), line);
    std::string made;
    EXPECT_EQ(v.lstRecords.itemUtf8(0, made), line.toStdString());
    EXPECT_EQ(v.printDocument().lines, std::vector<QString>{line});
    // The start the sort looks at first is the start of the line.
    std::string stored, full, start;
    lists::AddInventoryFields(c.card(), stored);
    lists::ExpandInventoryItem(stored, full);
    lists::ExpandInventoryPrefix(stored, start);
    ASSERT_EQ(full, line.toStdString());
    EXPECT_GE(start.size(), std::min<size_t>(8, full.size()));
    EXPECT_EQ(full.substr(0, start.size()), start);
}

INSTANTIATE_TEST_SUITE_P(Lists, InventoryLines, ::testing::ValuesIn(kLines),
                         [](const auto& test) { return std::string(test.param.name); });

// Find in list looks in the lines as shown, the column words and padding included, which
// the view does not keep with its cards; the cards' own order in the archive is not the
// list's.
TEST_F(InventoryView, FindLooksInTheLinesAsShown) {
    folder.writeCards({
        Card({{Field::varCodice, "Z9"}, {Field::varCosto, "4"}, {Field::varValore, "1"}}),
        Card({{Field::varCodice, "a1"}, {Field::varCosto, "3,50"}, {Field::varValore, "1"}}),
        Card({{Field::varCodice, "M5"}, {Field::varCosto, "4"}, {Field::varGiacenza, "7"},
              {Field::varValore, "1"}}),
    });
    TfrmRiepilogo& v = open("");
    EXPECT_EQ(Codes(v.lstRecords, 20), (QStringList{"a1", "M5", "Z9"}));
    const std::pair<const char*, int> steps[] = {
        {"COSTO: 4 ", 1}, {"COSTO: 4 ", 2}, {"COSTO: 4 ", 1}, {"3,50   ", 0}, {"giac. 7 ", 1}};
    for (const auto& [typed, selected] : steps) {
        v.txtTrova.setText(QString::fromUtf8(typed));
        v.btnTrova.click();
        EXPECT_EQ(v.lstRecords.selected(), selected) << typed;
    }
}

TEST_F(InventoryView, FindWorksOnTheViewAndADoubleClickDoesNothing) {
    folder.writeCards({Card({{Field::varCodice, "A"}, {Field::varValore, "1"}}),
                       Card({{Field::varCodice, "B"}, {Field::varValore, "1"}})});
    TfrmRiepilogo& v = open("");
    v.txtTrova.setText("b ");
    v.btnTrova.click();
    EXPECT_EQ(v.lstRecords.selected(), 1);
    EXPECT_EQ(v.OldSearch, "b ");
    v.lstRecords.dblClick();
    EXPECT_TRUE(v.visible());
    EXPECT_EQ(card.lblPosizione.text(), "");
}

TEST_F(ListsTest, SelectionWindowHandsItsCategoryToTheViewAndClosingHidesTheWaitLabel) {
    folder.writeCards({
        Card({{Field::varCodice, "A"}, {Field::varTipologia, "cavo"}, {Field::varValore, "1"}}),
        Card({{Field::varCodice, "B"}, {Field::varTipologia, "presa"}, {Field::varValore, "1"}}),
    });
    TfrmMenuRiepilogo& menu = app.frmMenuRiepilogo();
    menu.txtTipologia.setText("left over");
    menu.show();
    EXPECT_EQ(menu.txtTipologia.text(), "");
    EXPECT_TRUE(menu.hasFocus(menu.txtTipologia));
    EXPECT_FALSE(menu.lblAttendere.visible());

    menu.txtTipologia.setText("CAV");
    QStringList seen;
    bool waitShownMeanwhile = false;
    desktop.onModal = [&](ui::Form& form) {
        auto& view = dynamic_cast<TfrmRiepilogo&>(form);
        seen = Codes(view.lstRecords, 20);
        seen << view.titTipologia.text() << view.lblTotale.text();
        waitShownMeanwhile = menu.lblAttendere.visible();
    };
    menu.btnVisualizza.mouseDown();
    menu.btnVisualizza.click();

    EXPECT_EQ(desktop.modalCaptions,
              std::vector<QString>{QStringLiteral(" Stockaro - Visualizzazione Inventario")});
    EXPECT_EQ(seen, (QStringList{"A", "CAV", "€ 1,00"}));
    EXPECT_TRUE(waitShownMeanwhile);
    EXPECT_FALSE(menu.lblAttendere.visible());
}

} // namespace
