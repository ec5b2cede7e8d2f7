// Save tidies every box as leaving it would, whichever way it is reached and wherever the
// cursor stands; and a command that works on the stored card or prints it asks about edits
// not saved before it goes on, so none is dropped without a word.

#include "CardWindowFixture.h"

#include "archive/Journal.h"
#include "card/TfrmGiacenza.h"
#include "card/TfrmMovimenti.h"

using archive::Field;

namespace {

const QString kUnsaved =
    QStringLiteral("La scheda corrente è stata modificata. Salvare le modifiche?");

archive::recordtype StoredCard(const TempFolder& folder, int slot) {
    archive::recordtype r;
    std::memcpy(r.data(), folder.readArchive().constData() + (slot - 1) * archive::kRecordSize,
                archive::kRecordSize);
    return r;
}

class SaveWithTheCursorInABox : public CardWindowTest {};

TEST_F(SaveWithTheCursorInABox, EveryWayOfSavingTidiesTheBoxStillBeingTyped) {
    enum class Way { Mouse, CtrlS, QuestionOnLeaving };
    struct Case {
        const char* name;
        ui::Edit TfrmMagazzino::*box;
        const char* typed;
        const char* stored;
        const char* shown; // the box after the save
    };
    const Case cases[] = {
        {"amount with one decimal", &TfrmMagazzino::txtCosto, "12,5", "12,50", "12,50"},
        {"amount with six decimals", &TfrmMagazzino::txtCosto, "12,123456", "12,1235", "12,1235"},
        {"price", &TfrmMagazzino::txtPrezzo, "3", "3,00", "3,00"},
        {"whole number with zeros", &TfrmMagazzino::txtSottoscorta, "007", "7", "7"},
        {"stock", &TfrmMagazzino::txtGiacenza, "0012", "12", "12"},
        {"VAT rate", &TfrmMagazzino::txtPercIva, "04", "4", "4"},
        // The record keeps a text without the blanks around it; the box as typed.
        {"text", &TfrmMagazzino::txtMarca, "  Acme  ", "Acme", "  Acme  "},
    };
    for (const Way way : {Way::Mouse, Way::CtrlS, Way::QuestionOnLeaving}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " way " << int(way));
            card.cmdNuovoClick();
            card.txtCodice.setText(QStringLiteral("A"));
            ui::Edit& box = card.*c.box;
            card.setFocus(box);
            box.setText(QString::fromUtf8(c.typed));
            switch (way) {
            case Way::Mouse:
                card.cmdSalva.click(); // an image takes no focus: the box is never left
                break;
            case Way::CtrlS:
                ASSERT_TRUE(card.FormShortcut('S', true));
                break;
            case Way::QuestionOnLeaving:
                desktop.replies = {ui::Answer::Yes};
                card.cmdNuovoClick();
                break;
            }
            const qint64 slot = folder.readArchive().size() / archive::kRecordSize;
            const archive::recordtype stored = StoredCard(folder, int(slot));
            const Field field = [&] {
                for (const archive::FieldInfo& f : archive::Fields())
                    if (f.box && card.fieldControl(f.field).name() == box.name()) return f.field;
                return Field::varCodice;
            }();
            EXPECT_EQ(stored.get(field), QString::fromUtf8(c.stored));
            if (way != Way::QuestionOnLeaving) {
                EXPECT_EQ(box.text(), QString::fromUtf8(c.shown)) << "the box after the save";
            }
        }
    }
    // The value and the price with VAT come from the tidied numbers.
    card.cmdNuovoClick();
    card.txtCodice.setText(QStringLiteral("B"));
    card.txtGiacenza.setText(QStringLiteral("3"));
    card.setFocus(card.txtCosto);
    card.txtCosto.setText(QStringLiteral("1,123456"));
    card.cmdSalva.click();
    EXPECT_EQ(card.txtValore.text(), "3,37");
}

class EditsBeforeStoredCardCommands : public CardWindowTest {
protected:
    EditsBeforeStoredCardCommands() {
        card.txtCodice.setText(QStringLiteral("VITE"));
        card.txtGiacenza.setText(QStringLiteral("12"));
        card.cmdSalva.click();
        desktop.messages.clear();
        // "+" 5, "Applica e chiudi": 17 on the screen, not saved.
        desktop.onModal = [](ui::Form& form) {
            auto& dialog = static_cast<TfrmGiacenza&>(form);
            dialog.txtAggiunta.setText(QStringLiteral("5"));
            dialog.btnAggiorna.click();
        };
        card.btnAggiungi.click();
        desktop.onModal = nullptr;
    }
    std::vector<archive::JournalRow> rows() const {
        return archive::ReadJournal(folder.archivePath());
    }
};

TEST_F(EditsBeforeStoredCardCommands, UndoFromTheMovementsWindowSavesOrKeepsTheStockChangeFirst) {
    ASSERT_EQ(card.txtGiacenza.text(), "17");
    // Annulla: the movements window does not open, and the 17 stays on the screen.
    bool opened = false;
    desktop.onModal = [&](ui::Form&) { opened = true; };
    desktop.replies = {ui::Answer::Cancel};
    card.btnMovimenti.click();
    EXPECT_EQ(desktop.asked, std::vector<QString>{kUnsaved});
    EXPECT_FALSE(opened);
    EXPECT_EQ(card.txtGiacenza.text(), "17");

    // Sì: the +5 is saved as a Carico, and the undo then takes back that Carico.
    desktop.asked.clear();
    desktop.replies = {ui::Answer::Yes};
    desktop.answers = {true};
    desktop.onModal = [](ui::Form& form) { static_cast<TfrmMovimenti&>(form).btnAnnullaClick(); };
    card.btnMovimenti.click();
    EXPECT_EQ(desktop.asked, std::vector<QString>{kUnsaved});
    EXPECT_EQ(card.txtGiacenza.text(), "12");
    const std::vector<archive::JournalRow> book = rows();
    ASSERT_EQ(book.size(), 3u);
    EXPECT_EQ(book[1].kind, archive::Movement::Carico);
    EXPECT_EQ(book[1].variation, 5);
    EXPECT_EQ(book[2].kind, archive::Movement::Annullamento);
    EXPECT_EQ(StoredCard(folder, 1).get(Field::varGiacenza), "12");
}

TEST_F(EditsBeforeStoredCardCommands, PrintAndLabelsAskFirstAndAnnullaPrintsNothing) {
    for (ui::Image* command : {&card.cmdStampa, &card.cmdEtichette}) {
        SCOPED_TRACE(command->name().toStdString());
        desktop.asked.clear();
        desktop.prompts.clear();
        desktop.choices.clear();
        desktop.replies = {ui::Answer::Cancel};
        command->click();
        EXPECT_EQ(desktop.asked, std::vector<QString>{kUnsaved});
        EXPECT_TRUE(desktop.prompts.empty());
        EXPECT_TRUE(desktop.choices.empty());
        EXPECT_EQ(card.txtGiacenza.text(), "17");
    }
    // Sì saves the card before it is printed.
    desktop.replies = {ui::Answer::Yes};
    desktop.promptAnswers = {std::nullopt}; // the copies prompt called off
    card.cmdStampa.click();
    EXPECT_EQ(StoredCard(folder, 1).get(Field::varGiacenza), "17");
    EXPECT_FALSE(card.modified());
}

} // namespace
