/*
 * Drives the card window, the importer and the movements window on a temporary archive, and checks
 * what the stock journal records and how it is shown and printed. Changes go in as a user would
 * make them, through text boxes and button clicks; dialogs open through a fake desktop, whose
 * onModal handler plays the user while a dialog is up. Journal rows are then read back from the
 * archive folder, oldest first. The handlers and the prepared answers must be in place before the
 * click that needs them, because the dialog runs inside that click.
 */
#include "CardWindowFixture.h"

#include "archive/Journal.h"
#include "card/Importer.h"
#include "card/TfrmGiacenza.h"
#include "card/TfrmMovimenti.h"

#include <QDate>

using archive::JournalRow;
using archive::Movement;

namespace {

// Adds to the card window fixture a way to read the journal and a way to move stock through the
// dialog. Neither helper saves the card: a movement becomes a row only at the next cmdSalva click.
class CardJournal : public CardWindowTest {
protected:
    // Reads the journal afresh at each call, so a test sees what has been written so far and not a
    // copy held by the window.
    std::vector<JournalRow> rows() const { return archive::ReadJournal(folder.archivePath()); }

    // The stock dialog opened by "+" or "-", a quantity and a reason typed, then applied.
    void moveStock(ui::Button& button, const QString& quantity, const QString& causale) {
        // Set before the click below, since the dialog is filled in and applied from inside it.
        // The captures by reference hold because the click returns before this method does.
        desktop.onModal = [&](ui::Form& form) {
            auto& dialog = static_cast<TfrmGiacenza&>(form);
            dialog.txtAggiunta.setText(quantity);
            dialog.txtCausale.setText(causale);
            dialog.btnAggiorna.click();
        };
        button.click();
        // The handler refers to this call's parameters, which end with it; left in place, the next
        // dialog would run it on dangling references.
        desktop.onModal = nullptr;
    }
};

// Four changes must give four rows, though cmdSalva is clicked four times and cmdElimina once: the
// second save finds the card as stored and adds none.
TEST_F(CardJournal, SaveAndDeleteWriteOneRowPerRealChange) {
    card.txtCodice.setText(QStringLiteral("VITE-6"));
    card.txtGiacenza.setText(QStringLiteral("10"));
    card.txtCosto.setText(QStringLiteral("0,50"));
    card.cmdSalva.click();
    card.cmdSalva.click(); // nothing changed: nothing to record

    // The dialog changes only the text box, 10 + 5 = 15; the row is written by the save that
    // follows.
    moveStock(card.btnAggiungi, QStringLiteral("5"), QStringLiteral("DDT 123"));
    EXPECT_EQ(card.txtGiacenza.text(), QStringLiteral("15"));
    card.cmdSalva.click();

    // Stock and brand change in one save, 15 - 2 = 13, so the row is a Modifica and not a Scarico,
    // yet it still carries the variation of -2.
    moveStock(card.btnSottrai, QStringLiteral("2"), QString());
    card.txtMarca.setText(QStringLiteral("Acme"));
    card.cmdSalva.click();

    // Deleting takes out the stock the card still had, so the row shows a variation of -13 and a
    // stock of 0.
    card.cmdElimina.click(); // the fake desktop answers Yes

    const std::vector<JournalRow> got = rows();
    // An ASSERT, because the loop below indexes `expected` by the rows found and must not run past
    // its four entries.
    ASSERT_EQ(got.size(), 4u);
    struct Expected {
        Movement kind;
        qint64 variation, stock;
        const char* causale;
    };
    // In the order of writing. Each stock is the one before plus the variation: 0 + 10, 10 + 5, 15
    // - 2, 13 - 13.
    const Expected expected[] = {
        {Movement::Inserimento, 10, 10, ""},
        {Movement::Carico, 5, 15, "DDT 123"},
        {Movement::Modifica, -2, 13, ""}, // the brand changed too
        {Movement::Eliminazione, -13, 0, ""},
    };
    for (size_t i = 0; i < got.size(); ++i) {
        // Names the row in a failure message; otherwise a mismatch would not tell which of the
        // four rows was wrong.
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].slot, 1);
        EXPECT_EQ(got[i].code, QStringLiteral("VITE-6"));
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].variation, expected[i].variation);
        EXPECT_EQ(got[i].stock, expected[i].stock);
        EXPECT_EQ(got[i].causale, QString::fromUtf8(expected[i].causale));
        EXPECT_EQ(got[i].when.date(), QDate::currentDate());
    }
    // The value follows the stock into the row, so a dated inventory has it.
    EXPECT_EQ(got[1].changes.size(), 2u);
}

// A typed reason waits in the card window until the card is saved. It must reach that save, and
// must not stick to another card or to a later change of the same one.
TEST_F(CardJournal, AReasonGoesOnlyWithTheNextSaveOfTheSameCard) {
    card.txtCodice.setText(QStringLiteral("A"));
    card.cmdSalva.click();
    moveStock(card.btnAggiungi, QStringLiteral("3"), QStringLiteral("DDT 1"));
    // Opening the dialog again shows the reason that will be recorded.
    desktop.onModal = [&](ui::Form& form) {
        EXPECT_EQ(static_cast<TfrmGiacenza&>(form).txtCausale.text(), QStringLiteral("DDT 1"));
    };
    // This handler only looks and never clicks btnAggiorna, so the stock stays at 3 and the
    // waiting reason is kept for the save below.
    card.btnAggiungi.click();
    desktop.onModal = nullptr;
    card.cmdSalva.click();
    moveStock(card.btnAggiungi, QStringLiteral("1"), QStringLiteral("DDT 2"));
    card.cmdNuovo.click(); // the movement was never saved: its reason goes with it
    card.txtCodice.setText(QStringLiteral("B"));
    card.txtGiacenza.setText(QStringLiteral("4"));
    card.cmdSalva.click();
    // Back to card A, whose stored stock is 3. Typing 2 directly, without the dialog, gives a
    // Scarico with no reason: neither DDT 1, already used, nor DDT 2, dropped, may come back.
    card.cmdPrimoClick();
    card.txtGiacenza.setText(QStringLiteral("2"));
    card.cmdSalva.click();

    const std::vector<JournalRow> got = rows();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].causale, QStringLiteral("DDT 1"));
    EXPECT_EQ(got[2].causale, QString());
    EXPECT_EQ(got[3].kind, Movement::Scarico);
    EXPECT_EQ(got[3].causale, QString());
}

// The importer writes to the same journal without any window. The reason is set on the plan by the
// caller and ends up in the rows of that import.
TEST_F(CardJournal, ImportedRowsCarryTheFileName) {
    card::ArchiveStore store(folder.archivePath());
    card::ImportPlan plan =
        card::PrepareImport("Codice articolo;Giacenza\nA;4\nB;7\n", sheets::SheetFormat::Csv);
    // Only the file name goes into the reason, not its folder: this path gives "Importazione
    // listino.csv".
    plan.causale = card::ImportCausale(QStringLiteral("/home/negozio/listino.csv"));
    card::RunImport(store, plan, {});
    // An update of the stock alone is a goods-in movement of the difference.
    card::ImportPlan update =
        card::PrepareImport("Codice articolo;Giacenza\nA;9\n", sheets::SheetFormat::Csv);
    update.causale = card::ImportCausale(QStringLiteral("inventario.xlsx"));
    // With update on, the line for A changes the card already in slot 1 instead of adding a third
    // card. Its stock goes from 4 to 9, hence a Carico of 5.
    card::RunImport(store, update, {.update = true});

    const std::vector<JournalRow> got = rows();
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got[i].kind, Movement::Inserimento);
        EXPECT_EQ(got[i].causale, QStringLiteral("Importazione listino.csv"));
    }
    EXPECT_EQ(got[1].stock, 7);
    EXPECT_EQ(got[2].slot, 1);
    EXPECT_EQ(got[2].kind, Movement::Carico);
    EXPECT_EQ(got[2].variation, 5);
    EXPECT_EQ(got[2].causale, QStringLiteral("Importazione inventario.xlsx"));
}

} // namespace

namespace {

// Follows the undo from the grid to the card window. The undo does not remove the last row: it
// adds an Annullamento row on top with the opposite variation.
TEST_F(CardJournal, TheMovementsWindowListsNewestFirstAndUndoesTheLastChange) {
    // No card has been stored yet, so the click gives a message.
    card.btnMovimenti.click();
    EXPECT_EQ(desktop.messages.back(), QStringLiteral("Attenzione: i movimenti possono essere "
                                                      "visualizzati soltanto per una scheda già "
                                                      "registrata in archivio."));
    card.txtCodice.setText(QStringLiteral("VITE-6"));
    card.txtGiacenza.setText(QStringLiteral("10"));
    card.cmdSalva.click();
    moveStock(card.btnSottrai, QStringLiteral("4"), QStringLiteral("banco"));
    card.cmdSalva.click();
    card.txtGiacenza.setText(QStringLiteral("99")); // typed, not saved: the undo replaces it

    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    std::vector<std::vector<QString>> shown;
    // One reply for each of the two undo questions, in order: No, then Yes.
    desktop.answers = {false, true};
    desktop.onModal = [&](ui::Form& form) {
        auto& w = static_cast<TfrmMovimenti&>(form);
        // Turns the grid into one string per row so that snapshots compare in a single step.
        // Column 1 is replaced by a fixed "hh", as the time of day differs from run to run.
        auto grid = [&] {
            std::vector<QString> rows;
            for (int r = 0; r < w.grdMovimenti.rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < w.grdMovimenti.colCount(); ++c)
                    cells << (c == 1 ? QStringLiteral("hh") : w.grdMovimenti.cell(r, c));
                rows.push_back(cells.join(QLatin1Char('|')));
            }
            return rows;
        };
        EXPECT_EQ(w.lblScheda.text(), QStringLiteral("Scheda 1 - VITE-6"));
        EXPECT_EQ(w.lblInizio.text(), QStringLiteral("Movimenti registrati dal %1: le modifiche "
                                                     "precedenti non sono registrate.")
                                          .arg(today));
        shown.push_back(grid());
        w.btnAnnulla.click(); // answered No
        shown.push_back(grid());
        w.btnAnnulla.click(); // answered Yes
        shown.push_back(grid());
    };
    card.btnMovimenti.click();
    desktop.onModal = nullptr;

    // Also proves that the handler ran to its end; if the window had not opened, the indexing
    // below would read an empty vector.
    ASSERT_EQ(shown.size(), 3u);
    const std::vector<QString> before{today + "|hh|Scarico|-4|6|banco",
                                      today + "|hh|Inserimento|+10|10|"};
    EXPECT_EQ(shown[0], before);
    EXPECT_EQ(shown[1], before);
    // The undo gives back the 4 pieces taken out: 6 + 4 = 10.
    EXPECT_EQ(shown[2].front(), today + "|hh|Annullamento|+4|10|");
    ASSERT_EQ(desktop.questions.size(), 2u);
    EXPECT_TRUE(desktop.questions[0].startsWith(
        QStringLiteral("Attenzione: la scheda tornerà com'era prima dell'ultima modifica "
                       "registrata (Scarico del ") +
        today))
        << desktop.questions[0].toStdString();
    EXPECT_EQ(desktop.messages.back(),
              QStringLiteral("L'ultima modifica è stata annullata: la scheda è tornata com'era "
                             "prima."));
    // The card window shows the card as it now stands in the archive.
    EXPECT_EQ(card.txtGiacenza.text(), QStringLiteral("10"));
    EXPECT_EQ(card.lblPosizione.text(), QStringLiteral("1"));
}

// Here the window is built directly on the application, so its print document can be examined
// without a handler.
TEST_F(CardJournal, TheMovementsPrintFollowsTheListConventions) {
    card.txtCodice.setText(QStringLiteral("A"));
    card.txtGiacenza.setText(QStringLiteral("3"));
    card.cmdSalva.click();
    TfrmMovimenti w(app);
    // The slot comes before show(), because the journal is read as the window shows.
    w.setSlot(1);
    w.show();
    const print::ListDocument doc = w.printDocument();
    EXPECT_EQ(doc.title, QStringLiteral("Movimenti di magazzino - Scheda 1 - A"));
    ASSERT_EQ(doc.lines.size(), 1u);
    // Only the end of the line is compared, which leaves out the date and time at its start.
    EXPECT_TRUE(doc.lines[0].endsWith(QStringLiteral("  Inserimento        +3         3  ")))
        << doc.lines[0].toStdString();
    w.btnStampa.click(); // question, copies and dialog answered: one copy printed
    EXPECT_EQ(desktop.questions.back(), QStringLiteral("Si vuole stampare il presente elenco?"));
    EXPECT_FALSE(desktop.canvas.ops.empty());
}

} // namespace

// The stock book is read as the window shows: its share read is counted in the line that
// afterwards says since when movements are recorded, with "Annulla" in the place of
// "Chiudi"; called off, the window has nothing to show and goes, and says nothing.
TEST_F(CardJournal, TheMovementsWindowCountsThePercentReadAndCanBeCalledOff) {
    card.txtCodice.setText(QStringLiteral("VITE-6"));
    card.txtGiacenza.setText(QStringLiteral("10"));
    card.cmdSalva.click();
    desktop.messages.clear();
    // The window as the card window opens it; `inspect` looks at it once its showing is
    // over, while it is still there.
    const auto openMovements = [&](const std::function<void(TfrmMovimenti&)>& inspect) {
        desktop.onModal = [&](ui::Form& form) { inspect(static_cast<TfrmMovimenti&>(form)); };
        card.btnMovimenti.click();
        desktop.onModal = nullptr;
    };

    QStringList lines;
    // Runs at each step of the reading, while the window is still busy; returning true lets the
    // reading go on.
    desktop.onPassStep = [&](ui::Form& form) {
        auto& w = static_cast<TfrmMovimenti&>(form);
        EXPECT_TRUE(w.btnAnnullaLettura.visible());
        EXPECT_FALSE(w.btnChiudi.visible());
        lines << w.lblInizio.text();
        return true;
    };
    bool shown = false;
    openMovements([&](TfrmMovimenti& w) {
        shown = w.visible();
        EXPECT_EQ(w.grdMovimenti.rowCount(), 1);
        EXPECT_TRUE(w.lblInizio.text().startsWith(QStringLiteral("Movimenti registrati dal ")));
        EXPECT_TRUE(w.btnChiudi.visible());
        EXPECT_FALSE(w.btnAnnullaLettura.visible());
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(lines, (QStringList{"Lettura dei movimenti in corso. Attendere... 0%",
                                  "Lettura dei movimenti in corso. Attendere... 100%"}));
    EXPECT_EQ(desktop.passes, std::vector<QString>{"frmMovimenti|btnAnnullaLettura"});

    // Calls the reading off at its first step and then at its second. The step counter already
    // includes the current step: with `at` 2, step 1 gives 1 < 2 and goes on, step 2 gives 2 < 2
    // and stops.
    for (const int at : {1, 2}) {
        SCOPED_TRACE(at);
        desktop.passSteps = 0;
        desktop.onPassStep = [&](ui::Form&) { return desktop.passSteps < at; };
        openMovements([&](TfrmMovimenti& w) {
            shown = w.visible();
            EXPECT_EQ(w.grdMovimenti.rowCount(), 0);
            EXPECT_TRUE(w.btnChiudi.visible());
        });
        // The first round starts with `shown` still true from the full reading, so false here also
        // proves that the handler ran.
        EXPECT_FALSE(shown);
        EXPECT_EQ(desktop.passSteps, at);
    }
    EXPECT_TRUE(desktop.messages.empty());
}
