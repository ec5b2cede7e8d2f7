// What building each list came to, as the windows return it to the front ends.

#include "ListsFixture.h"

#include "ExpectedTexts.h"

#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"

#include <QDir>
#include <QFile>

#include <ostream>
#include <vector>

using archive::Field;
using Kind = lists::ListResult::Kind;

namespace lists {
void PrintTo(const ListResult& r, std::ostream* os) {
    static const char* const kinds[] = {"Complete", "NothingFound", "ArchiveFailed", "BadValue",
                                        "Cancelled"};
    *os << kinds[int(r.kind)] << " listed " << r.listed << " skipped " << r.skipped;
}
} // namespace lists

namespace {

// Replaces the archive by a folder of the same name: nothing can open it.
void MakeArchiveUnreachable(const TempFolder& folder) {
    ASSERT_TRUE(!QFile::exists(folder.archivePath()) || QFile::remove(folder.archivePath()));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Magazzino.pro")));
}

archive::recordtype Stocked(const char* code, const char* stock, const char* threshold,
                            const char* value = "1,00") {
    return Card({{Field::varCodice, code},
                 {Field::varTipologia, "cavo"},
                 {Field::varGiacenza, stock},
                 {Field::varSottoscorta, threshold},
                 {Field::varValore, value}});
}

struct ResultCase {
    const char* name;
    std::vector<archive::recordtype> cards; // empty with `unreachable`: no archive at all
    bool unreachable;
    const char* criterion; // the search's code criterion and the inventory's category
    lists::ListResult search, lowStock, inventory;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

const ResultCase kResults[] = {
    {"cards_listed",
     {Stocked("A1", "1", "2"), Stocked("A2", "5", "2"), Stocked("B1", "0", "0")},
     false,
     "a",
     {Kind::Complete, 2, 0},
     {Kind::Complete, 2, 0},
     {Kind::Complete, 3, 0}},
    {"nothing_fits",
     {Stocked("A1", "9", "2")},
     false,
     "zz",
     {Kind::NothingFound, 0, 0},
     {Kind::NothingFound, 0, 0},
     {Kind::NothingFound, 0, 0}},
    // The low-stock list passes over a stock that is not a number and goes on; the
    // inventory stops at a value that is not one, its card already listed.
    {"numbers_that_are_not_numbers",
     {Stocked("A1", "1", "2"), Stocked("A2", "molti", "2", "x"), Stocked("A3", "0", "1")},
     false,
     "",
     {Kind::Complete, 3, 0},
     {Kind::Complete, 2, 1},
     {Kind::BadValue, 2, 0}},
    {"archive_unreachable",
     {},
     true,
     "",
     {Kind::ArchiveFailed, 0, 0},
     {Kind::ArchiveFailed, 0, 0},
     {Kind::ArchiveFailed, 0, 0}},
};

class ListResults : public ListsTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ListResults, EachListSaysWhatItCameTo) {
    const ResultCase& c = GetParam();
    if (c.unreachable)
        MakeArchiveUnreachable(folder);
    else
        folder.writeCards(c.cards);
    const QString criterion = QString::fromUtf8(c.criterion);

    TfrmTrovaMagazzino search(app);
    search.show();
    search.txtCodice.setText(criterion);
    EXPECT_EQ(search.search(), c.search);
    EXPECT_EQ(search.lstRecords.count(), c.search.listed);

    TfrmSottoscorta lowStock(app);
    EXPECT_EQ(lowStock.fillList(), c.lowStock);
    EXPECT_EQ(lowStock.lstRecords.count(), c.lowStock.listed);
    EXPECT_EQ(lowStock.skipped, c.lowStock.skipped);

    TfrmRiepilogo inventory(app, app.frmMenuRiepilogo().choice());
    app.frmMenuRiepilogo().txtTipologia.setText(criterion);
    EXPECT_EQ(inventory.fillList(), c.inventory);
    EXPECT_EQ(inventory.lstRecords.count(), c.inventory.listed);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListResults, ::testing::ValuesIn(kResults),
                         [](const auto& test) { return std::string(test.param.name); });

// A window shown again keeps the focus and the panels a good showing gave it, also when
// the list built next fails: only the returned result tells the two apart. (The
// command-line tool once judged a list by that focus and those panels.)
TEST_F(ListsTest, AFailedListAfterAGoodOneIsNotTakenForGoodByItsFocusOrPanels) {
    folder.writeCards({Stocked("A1", "1", "2")});
    TfrmTrovaMagazzino search(app);
    TfrmSottoscorta lowStock(app);
    TfrmRiepilogo inventory(app, app.frmMenuRiepilogo().choice());
    search.show();
    ASSERT_EQ(search.search(), (lists::ListResult{Kind::Complete, 1, 0}));
    lowStock.show();
    inventory.show();
    ASSERT_EQ(lowStock.lstRecords.count(), 1);
    ASSERT_EQ(inventory.lstRecords.count(), 1);
    ASSERT_TRUE(desktop.messages.empty());

    MakeArchiveUnreachable(folder);
    EXPECT_EQ(search.search(), (lists::ListResult{Kind::ArchiveFailed, 0, 0}));
    EXPECT_TRUE(search.panContainer.visible());
    EXPECT_TRUE(search.hasFocus(search.txtTrova));
    EXPECT_EQ(lowStock.fillList(), (lists::ListResult{Kind::ArchiveFailed, 0, 0}));
    EXPECT_TRUE(lowStock.hasFocus(lowStock.txtTrova));
    EXPECT_EQ(inventory.fillList(), (lists::ListResult{Kind::ArchiveFailed, 0, 0}));
    EXPECT_TRUE(inventory.hasFocus(inventory.txtTrova));

    // Each window has said what it always says: the search the access message, the
    // low-stock list nothing, the inventory that it is incomplete.
    EXPECT_EQ(desktop.messages,
              (std::vector<QString>{kExpectedAccessMessage,
                                    QString::fromUtf8("L'inventario è incompleto: una scheda ha "
                                                      "un valore che non è un numero, oppure "
                                                      "l'archivio non è accessibile.")}));
}

} // namespace
