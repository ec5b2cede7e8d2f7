/*
 * Checks the inventory as of a past day, which the view works out from the cards as they are now
 * and the movements recorded since. A fixture writes two cards, then changes the archive through
 * three dated writes. The first test types a day and a category in the selection window, shows the
 * view and compares codes, total and the line on recorded movements. The second stays in the
 * selection window and checks that a malformed day stops there.
 */
#include "ListsFixture.h"

#include "archive/ArchiveFile.h"
#include "archive/Journal.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"

using archive::Field;

namespace {

// The value is given apart from stock and cost, because the total adds stored values: 50 pieces of
// CHIODO at 1,00 with value 5,00 count as 5,00.
archive::recordtype Stocked(const char* code, const char* category, const char* stock,
                            const char* value) {
    return Card({{Field::varCodice, code},
                 {Field::varTipologia, category},
                 {Field::varGiacenza, stock},
                 {Field::varCosto, "1,00"},
                 {Field::varValore, value}});
}

// Two cards from before the journal; on 10/01/2026 the first was sold down and a third card
// came in, on 20/01/2026 the second was deleted.
class DatedInventory : public ListsTest {
protected:
    void SetUp() override {
        folder.writeCards({Stocked("BULLONE", "viteria", "10", "10,00"),
                           Stocked("DADO", "viteria", "4", "4,00")});
        archive::ArchiveFile file(folder.archivePath());
        archive::OpenArchive(file);
        // The times are fixed rather than taken from the clock, since the expected texts name
        // 10/01/2026 as the first recorded day.
        const QDateTime tenth(QDate(2026, 1, 10), QTime(9, 0));
        const QDateTime twentieth(QDate(2026, 1, 20), QTime(9, 0));
        archive::WriteCard(file, 1, Stocked("BULLONE", "viteria", "7", "7,00"),
                           archive::Intent::Save, QStringLiteral("banco"), tenth);
        // With no position given the card is added after the other two, as the third.
        archive::WriteCard(file, std::nullopt, Stocked("CHIODO", "ferramenta", "50", "5,00"),
                           archive::Intent::Save, {}, tenth);
        // Deleting leaves a blank card in position 2, so from that day the list shows SCHEDA VUOTA
        // where DADO was.
        archive::WriteCard(file, 2, archive::recordtype::blankCard(), archive::Intent::Delete, {},
                           twentieth);
    }
    // The view as the selection window opens it, with its day and category.
    QStringList show(const char* day, const char* category = "") {
        app.frmMenuRiepilogo().txtTipologia.setText(QString::fromUtf8(category));
        app.frmMenuRiepilogo().txtData.setText(QString::fromUtf8(day));
        view.show();
        return Codes(view.lstRecords);
    }
    // Built once, before any day is typed, so each showing has to pick up the texts as they stand
    // then.
    TfrmRiepilogo view{app, app.frmMenuRiepilogo().choice()};
};

TEST_F(DatedInventory, EachDayShowsTheStockAndValueOfThen) {
    struct Case {
        const char* day;
        const char* category;
        QStringList codes;
        const char* total;
        const char* dated;
    };
    // Totals follow the movements: 10 + 4 = 14 before them, 7 + 4 + 5 = 16 on the tenth, 7 + 5 =
    // 12 once DADO is gone. A movement counts on its own day. On the nineteenth "vite" leaves out
    // CHIODO, giving 7 + 4 = 11. An empty day means the present stock, with no line on movements.
    const Case cases[] = {
        {"09/01/2026",
         "",
         {"BULLONE", "DADO"},
         "€ 14,00",
         "Inventario al 09/01/2026: i movimenti sono registrati solo dal 10/01/2026, giacenze "
         "a quella data."},
        {"10/01/2026",
         "",
         {"BULLONE", "CHIODO", "DADO"},
         "€ 16,00",
         "Inventario al 10/01/2026. Movimenti registrati dal 10/01/2026."},
        {"19/01/2026",
         "vite",
         {"BULLONE", "DADO"},
         "€ 11,00",
         "Inventario al 19/01/2026. Movimenti registrati dal 10/01/2026."},
        {"20/01/2026",
         "",
         {"BULLONE", "CHIODO", "SCHEDA VUOTA"},
         "€ 12,00",
         "Inventario al 20/01/2026. Movimenti registrati dal 10/01/2026."},
        {"", "", {"BULLONE", "CHIODO", "SCHEDA VUOTA"}, "€ 12,00", ""},
    };
    // Read in one pass, and in parts of a card each: a card is taken back in whichever part
    // reads it.
    for (const lists::ScanSplit split : {lists::ScanSplit{1, 1}, lists::ScanSplit{3, 1}}) {
        view.setScanSplit(split);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.day) + (split.parts == 1 ? ", one pass" : ", in parts"));
            EXPECT_EQ(show(c.day, c.category), c.codes);
            EXPECT_EQ(view.lblTotale.text(), QString::fromUtf8(c.total));
            EXPECT_EQ(view.lblMovimenti.text(), QString::fromUtf8(c.dated));
            view.close();
        }
    }
    // A day between the two dates of movement; the printed title carries it after the category.
    show("15/01/2026");
    EXPECT_EQ(view.printDocument().title,
              QStringLiteral("Inventario merce - Tipologia: Tutti gli articoli in magazzino. - "
                             "al 15/01/2026"));
}

TEST_F(ListsTest, ADayThatIsNotADayIsRefusedBeforeTheInventoryOpens) {
    TfrmMenuRiepilogo& menu = app.frmMenuRiepilogo();
    menu.show();
    EXPECT_EQ(menu.txtData.text(), QString());
    // A day that does not exist, another order of the parts, and a missing year.
    for (const char* typed : {"31/02/2026", "2026-12-31", "31/12"}) {
        menu.txtData.setText(QString::fromLatin1(typed));
        menu.btnVisualizza.mouseDown();
        menu.btnVisualizza.click();
        // Messages pile up over the rounds, so the newest is the one to compare.
        EXPECT_EQ(desktop.messages.back(),
                  QStringLiteral("Attenzione: la data dell'inventario deve essere indicata nella "
                                 "forma GG/MM/AAAA, ad esempio 31/12/2026.\r\n\r\nLasciarla vuota "
                                 "per l'inventario di oggi."));
        EXPECT_TRUE(menu.hasFocus(menu.txtData));
        // The wait label must not stay up after a refusal, as no inventory is coming.
        EXPECT_FALSE(menu.lblAttendere.visible());
    }
    EXPECT_TRUE(desktop.modalCaptions.empty());
}

} // namespace
