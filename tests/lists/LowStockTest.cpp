/*
 * Exercises the low-stock window by writing cards to the fixture's archive, showing the window and
 * reading its list back. The cards have to be written before show(), because showing the window is
 * what fills the list. A card is listed when its stock is at or below its threshold; one whose
 * figures cannot be read as numbers is counted in skipped and the pass goes on. The same window
 * can be closed and shown again, and then starts from an empty search and the archive's current
 * cards.
 */
#include "ListsFixture.h"

#include "lists/TfrmSottoscorta.h"

#include <QDir>

#include <ostream>

using archive::Field;
using archive::recordtype;

namespace {

struct Boundary {
    const char* name;
    const char* stock;
    const char* threshold;
    bool listed;
};

void PrintTo(const Boundary& b, std::ostream* os) {
    *os << b.name;
}

// Figures use the decimal comma. Stock 10 against threshold 9 tells a numeric comparison from a
// textual one: as text "10" sorts before "9" and the card would be listed. Likewise "2,50" and
// "2,5" differ as text but are equal as numbers.
const Boundary kBoundaries[] = {
    {"below", "3", "5", true},
    {"equal", "5", "5", true},
    {"above", "6", "5", false},
    {"numeric_not_textual_above", "10", "9", false},
    {"numeric_not_textual_below", "9", "10", true},
    {"decimal_equal", "2,5", "2,5", true},
    {"decimal_above", "2,6", "2,5", false},
    {"decimal_equal_written_differently", "2,50", "2,5", true},
    {"negative_stock", "-1", "0", true},
    {"negative_below_negative", "-3", "-2", true},
    {"negative_above_negative", "-1", "-2", false},
    {"zero_and_zero", "0", "0", true},
};

class LowStockBoundary : public ListsTest, public ::testing::WithParamInterface<Boundary> {};

TEST_P(LowStockBoundary, ListsStockAtOrBelowTheThreshold) {
    const Boundary& b = GetParam();
    folder.writeCards({Card({{Field::varCodice, "X"},
                             {Field::varGiacenza, b.stock},
                             {Field::varSottoscorta, b.threshold}})});
    TfrmSottoscorta w(app);
    w.show();
    EXPECT_EQ(Codes(w.lstRecords), b.listed ? QStringList{"X"} : QStringList{});
    EXPECT_EQ(w.skipped, 0);
    // The find box takes the focus even in the cases where the only card is above its threshold
    // and the list stays empty.
    EXPECT_TRUE(w.hasFocus(w.txtTrova));
}

INSTANTIATE_TEST_SUITE_P(Lists, LowStockBoundary, ::testing::ValuesIn(kBoundaries),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ListsTest, LowStockSkipsCardsThatAreNotNumbersAndGoesOn) {
    recordtype blankThreshold = Card({{Field::varCodice, "B-empty"}, {Field::varGiacenza, "3"}});
    // Blanks must count as unreadable, not as 0: stock 3 against 0 would leave the card out of the
    // list too, but without counting it in skipped.
    PutRaw(blankThreshold, Field::varSottoscorta, "   ");
    folder.writeCards({
        Card({{Field::varCodice, "A"}, {Field::varGiacenza, "1"}, {Field::varSottoscorta, "2"}}),
        blankThreshold,
        Card({{Field::varCodice, "C"}, {Field::varGiacenza, "1"}, {Field::varSottoscorta, "2"}}),
        Card({{Field::varCodice, "D-text"},
              {Field::varGiacenza, "abc"},
              {Field::varSottoscorta, "5"}}),
        Card({{Field::varCodice, "E-text"},
              {Field::varGiacenza, "2"},
              {Field::varSottoscorta, "2.5"}}),
        recordtype::blankCard(),
        Card({{Field::varCodice, "F"}, {Field::varGiacenza, "7"}, {Field::varSottoscorta, "1"}}),
    });
    TfrmSottoscorta w(app);
    w.show();
    // The emptied card (stock 0, threshold 0) is listed like any other.
    EXPECT_EQ(Codes(w.lstRecords), (QStringList{"A", "C", "SCHEDA VUOTA"}));
    // These are B-empty, D-text and E-text; 2.5 is refused for its point, otherwise 2 against 2.5
    // would be listed. F is readable and merely above its threshold, so it is not counted.
    EXPECT_EQ(w.skipped, 3);
    EXPECT_TRUE(w.hasFocus(w.txtTrova));
    EXPECT_EQ(w.lstRecords.itemWidth(), 1400);
    EXPECT_TRUE(w.lstRecords.scrollBars());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ListsTest, LowStockItemsShowTheCostInTheirColumns) {
    folder.writeCards({
        Card({{Field::varCodice, "LS-9"},
              {Field::varMarca, "Bosch"},
              {Field::varModello, "GSR 12V"},
              {Field::varCosto, "3,50"},
              {Field::varPrezzo_con_Iva, "99,00"},
              {Field::varGiacenza, "2"},
              {Field::varSottoscorta, "5"}}),
        Card({{Field::varCodice, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
              {Field::varMarca, "Marca lunghissima di prova"},
              {Field::varModello, "Modello XYZ-1234567890"},
              {Field::varCosto, "999999999,9999"},
              {Field::varGiacenza, "-1"},
              {Field::varSottoscorta, "0"}}),
    });
    TfrmSottoscorta w(app);
    w.show();
    EXPECT_EQ(w.caption(), " Materiali in Esaurimento");
    EXPECT_EQ(w.lstRecords.fontFamily(), "Courier New");
    EXPECT_EQ(w.lstRecords.fontSize(), 11);
    // The list is sorted, so the card written second comes first. The code fills 32 places; brand
    // and model, joined by a blank, are cut to 40: 26 + 1 + 13 ends the model at "XYZ-1".
    const QStringList expected{
        // clang-format off
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123  Marca lunghissima di prova Modello XYZ-1  Costo: 999999999,9999   Giacenza: -1",
        "LS-9                            Bosch GSR 12V                             Costo: 3,50             Giacenza: 2",
        // clang-format on
    };
    const std::vector<QString> items = w.lstRecords.items();
    EXPECT_EQ(QStringList(items.begin(), items.end()), expected);
}

TEST_F(ListsTest, LowStockWithNothingToListAndFindSaysSo) {
    folder.writeCards(
        {Card({{Field::varCodice, "A"}, {Field::varGiacenza, "9"}, {Field::varSottoscorta, "1"}})});
    TfrmSottoscorta w(app);
    w.show();
    EXPECT_EQ(w.lstRecords.count(), 0);
    w.txtTrova.setText("a");
    w.btnTrova.click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages.front(),
              "Ricerca non applicabile: la lista non contiene nessuna voce.");
}

TEST_F(ListsTest, LowStockIsBuiltAfreshAtEachShowing) {
    folder.writeCards(
        {Card({{Field::varCodice, "A"}, {Field::varGiacenza, "1"}, {Field::varSottoscorta, "1"}})});
    TfrmSottoscorta w(app);
    w.show();
    w.txtTrova.setText("a");
    w.btnTrova.click();
    ASSERT_EQ(w.OldSearch, "a");
    w.btnChiudi.click();
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(w.lstRecords.count(), 0);

    // The archive changes while the window is closed, so a list or a search text kept from the
    // first showing would be noticed after the second show().
    folder.writeCards(
        {Card({{Field::varCodice, "B"}, {Field::varGiacenza, "1"}, {Field::varSottoscorta, "1"}}),
         Card({{Field::varCodice, "C"}, {Field::varGiacenza, "0"}, {Field::varSottoscorta, "1"}})});
    w.show();
    EXPECT_EQ(Codes(w.lstRecords), (QStringList{"B", "C"}));
    EXPECT_EQ(w.OldSearch, "");
    EXPECT_EQ(w.txtTrova.text(), "");
}

TEST_F(ListsTest, LowStockOnAnUnreachableArchiveListsNothingSilently) {
    // A directory standing under the archive's name keeps it from being opened as a file.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    TfrmSottoscorta w(app);
    w.show();
    EXPECT_EQ(w.lstRecords.count(), 0);
    EXPECT_FALSE(w.hasFocus(w.txtTrova));
    EXPECT_TRUE(desktop.messages.empty());
}

} // namespace
