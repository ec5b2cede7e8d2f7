// "Importa…" in the card window's command column: the card on show is left as for any
// other card, the import window opens, and the card shown afterwards is the one the
// archive now holds, never a copy the import has made stale.

#include "CardWindowFixture.h"
#include "card/TfrmImporta.h"

#include <string>
#include <vector>

namespace {

const QString kImportCaption = QStringLiteral(" Importa schede da un foglio di calcolo");

// An import that updates the card on show: afterwards the window shows the card as the
// import left it, with nothing to save.
TEST_F(CardWindowTest, ImportaOpensTheImportWindowAndShowsTheCardAsTheImportLeftIt) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    card.cmdPrimoClick();
    const QString path = folder.file("schede.csv");
    WriteFile(path, "Codice articolo;Marca\nA;Bosch\nC;Makita\n");
    desktop.files = {path};
    desktop.onModal = [](ui::Form& form) {
        auto& importa = dynamic_cast<TfrmImporta&>(form);
        importa.btnScegli.click();
        importa.chkAggiorna.setChecked(true);
        importa.btnImporta.click();
        importa.btnChiudi.click();
    };

    card.cmdImporta.click();

    EXPECT_EQ(desktop.modalCaptions, std::vector<QString>{kImportCaption});
    EXPECT_EQ(desktop.messages,
              std::vector<QString>{"1 scheda inserita, 1 aggiornata, 0 righe scartate."});
    EXPECT_EQ(card.lblPosizione.text(), "1");
    EXPECT_EQ(card.txtCodice.text(), "A");
    EXPECT_EQ(card.txtMarca.text(), "Bosch");
    EXPECT_FALSE(card.modified());
    EXPECT_TRUE(desktop.asked.empty());
    EXPECT_TRUE(card.visible());
}

// A card with edits is left first: Cancel stays on it without opening the import; Yes
// saves it, No drops the edits, and either way the window afterwards shows what the
// archive holds, or a blank card for one never stored.
TEST_F(CardWindowTest, ImportaLeavesAModifiedCardFirst) {
    const struct {
        const char* name;
        bool stored; // a card of the archive, or a new one
        ui::Answer answer;
        bool opened;
        const char* slot; // shown afterwards
        const char* code;
        const char* brand;
        std::vector<QString> messages;
    } cases[] = {
        {"StoredCancel", true, ui::Answer::Cancel, false, "1", "A", "Bosch", {}},
        {"StoredNo", true, ui::Answer::No, true, "1", "A", "", {}},
        {"StoredYes",
         true,
         ui::Answer::Yes,
         true,
         "1",
         "A",
         "Bosch",
         {QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in "
                         "archivio.")}},
        {"NewNo", false, ui::Answer::No, true, "", "", "", {}},
        {"NewCancel", false, ui::Answer::Cancel, false, "", "NUOVA", "Bosch", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeCards({CardWithCode("A")});
        card.show();
        if (c.stored) {
            card.cmdPrimoClick();
        } else {
            card.cmdNuovoClick();
            card.txtCodice.setText("NUOVA");
        }
        card.txtMarca.setText("Bosch");
        desktop.asked.clear();
        desktop.messages.clear();
        desktop.modalCaptions.clear();
        desktop.replies = {c.answer};

        card.cmdImporta.click();

        EXPECT_EQ(desktop.asked, std::vector<QString>{QString::fromUtf8(
                                     "La scheda corrente è stata modificata. Salvare le "
                                     "modifiche?")});
        EXPECT_EQ(desktop.modalCaptions,
                  c.opened ? std::vector<QString>{kImportCaption} : std::vector<QString>{});
        EXPECT_EQ(desktop.messages, c.messages);
        EXPECT_EQ(card.lblPosizione.text(), c.slot);
        EXPECT_EQ(card.txtCodice.text(), c.code);
        EXPECT_EQ(card.txtMarca.text(), c.brand);
        EXPECT_EQ(card.modified(), !c.opened);
    }
}

} // namespace
