// The card window with a barcode scanner: the code search box (the scanner types the code
// and Enter), the stock dialog receiving a scan by mistake, and the labels of the card.

#include "CardWindowFixture.h"
#include "card/TfrmGiacenza.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

using archive::Field;

namespace {

archive::recordtype Card(const char* code, const char* note) {
    archive::recordtype r;
    r.set(Field::varCodice, QString::fromUtf8(code));
    r.set(Field::varNote, QString::fromUtf8(note));
    return r;
}

// The Enter that ends a scan; returns the key as the box left it.
ui::Key PressEnter(ui::Edit& box) {
    ui::Key key = ui::keys::Enter;
    QChar c('\r');
    box.keyDown(key, c);
    return key;
}

// Types the code into the search box as a scanner does, ending with Enter.
void Scan(TfrmMagazzino& card, const QString& code) {
    card.goToCodeSearch();
    card.txtCercaCodice.setText(code);
    // The Enter is used up here: the view must not pass it on.
    EXPECT_EQ(PressEnter(card.txtCercaCodice), ui::keys::None);
}

class CodeSearch : public CardWindowTest {
protected:
    CodeSearch() {
        folder.writeCards({Card("AB 12,3", "prima"), Card("4006381333931", "ean"),
                           Card("AB 12,3", "ultima"), Card("ab 12,3", "minuscole")});
    }
};

TEST_F(CodeSearch, ScannedCodeShowsTheLastCardWithExactlyThatCode) {
    card.txtNote.setText("da perdere");
    Scan(card, QStringLiteral("AB 12,3"));
    EXPECT_EQ(card.txtNote.text(), "ultima");
    EXPECT_EQ(card.lblPosizione.text(), "3");
    // Ready for the next scan: the box empty and still focused.
    EXPECT_EQ(card.txtCercaCodice.text(), "");
    EXPECT_TRUE(card.hasFocus(card.txtCercaCodice));
    EXPECT_TRUE(desktop.questions.empty());

    // Blanks around a typed code do not count; letters must match as they are.
    card.txtCercaCodice.setText("  4006381333931 ");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Loaded);
    EXPECT_EQ(card.lblPosizione.text(), "2");
    card.txtCercaCodice.setText("ab 12,3");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Loaded);
    EXPECT_EQ(card.lblPosizione.text(), "4");
}

TEST_F(CodeSearch, AScanAsksAboutEditsNotSavedBeforeLeavingTheCard) {
    ASSERT_EQ(card.showSlot(1), TfrmMagazzino::SlotResult::Loaded);
    card.txtNote.setText("nota nuova");
    desktop.replies = {ui::Answer::Cancel};
    card.txtCercaCodice.setText("4006381333931");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Declined);
    EXPECT_EQ(desktop.asked, std::vector<QString>{QString::fromUtf8(
                                 "La scheda corrente è stata modificata. Salvare le modifiche?")});
    // Annulla: the edited card stays as it is.
    EXPECT_EQ(card.lblPosizione.text(), "1");
    EXPECT_EQ(card.txtNote.text(), "nota nuova");

    desktop.replies = {ui::Answer::No};
    card.txtCercaCodice.setText("4006381333931");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Loaded);
    EXPECT_EQ(card.lblPosizione.text(), "2");
    EXPECT_EQ(card.txtNote.text(), "ean");
}

TEST_F(CodeSearch, UnknownCodeOffersANewCardWithTheCode) {
    Scan(card, QStringLiteral("AB 12,3")); // slot 3 shown
    desktop.answers = {false, true};

    card.txtCercaCodice.setText(" 8001234567890 ");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Declined);
    ASSERT_EQ(desktop.questions.size(), 1u);
    EXPECT_EQ(desktop.questions[0],
              "Nessuna scheda ha il codice 8001234567890. Creare una nuova scheda?");
    EXPECT_EQ(card.lblPosizione.text(), "3"); // No: the card shown stays
    EXPECT_EQ(card.txtNote.text(), "ultima");
    EXPECT_TRUE(card.hasFocus(card.txtCercaCodice));

    card.txtCercaCodice.setText("8001234567890");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::NewCard);
    EXPECT_EQ(card.txtCodice.text(), "8001234567890");
    EXPECT_EQ(card.txtNote.text(), "");
    EXPECT_EQ(card.txtPrezzo.text(), "0,00");
    EXPECT_EQ(card.lblPosizione.text(), ""); // not stored yet: Save appends it
    EXPECT_TRUE(card.hasFocus(card.txtTipologia));
    EXPECT_EQ(card.txtCercaCodice.text(), "");

    card.cmdSalvaClick();
    EXPECT_EQ(card.lblPosizione.text(), "5");
}

TEST_F(CodeSearch, BlankBoxAndUnreachableArchive) {
    card.txtCercaCodice.setText("   ");
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::NoCode);
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_TRUE(desktop.messages.empty());

    // The archive's place taken by a folder: the access message, nothing asked.
    TempFolder other;
    ASSERT_TRUE(QDir(other.path()).mkdir(QFileInfo(other.archivePath()).fileName()));
    Application broken(desktop, other.path());
    TfrmMagazzino& window = broken.frmMagazzino();
    window.show();
    window.txtCercaCodice.setText("AB");
    EXPECT_EQ(window.findCode(), TfrmMagazzino::CodeResult::Failed);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(desktop.messages[0].startsWith("Attenzione: il sistema non permette di accedere"));
    EXPECT_TRUE(desktop.questions.empty());
}

TEST_F(CardWindowTest, OtherKeysInTheCodeSearchBoxAreLeftAlone) {
    card.txtCercaCodice.setText("A");
    ui::Key key = 'B';
    QChar c('B');
    card.txtCercaCodice.keyDown(key, c);
    EXPECT_EQ(key, ui::Key('B'));
    EXPECT_EQ(c, QChar('B'));
    EXPECT_TRUE(desktop.questions.empty());
}

// A scan that lands in the stock dialog's quantity box by mistake.
TEST_F(CardWindowTest, ScanIntoTheQuantityBoxChangesNoStock) {
    card.txtGiacenza.setText("4");
    desktop.onModal = [](ui::Form& f) {
        auto& d = dynamic_cast<TfrmGiacenza&>(f);
        // The scanner's digits, then its Enter: the box is back to 0, still focused.
        d.txtAggiunta.setText("8001234567890");
        PressEnter(d.txtAggiunta);
        EXPECT_EQ(d.txtAggiunta.text(), "0");
        EXPECT_TRUE(d.hasFocus(d.txtAggiunta));
        // A second scan finds the box ready and does the same.
        d.txtAggiunta.setText("0012345678905");
        PressEnter(d.txtAggiunta);
        EXPECT_EQ(d.txtAggiunta.text(), "0");
        d.btnAggiorna.click();
    };
    card.btnAggiungi.click();
    EXPECT_EQ(card.txtGiacenza.text(), "4");

    // A quantity of six digits is still a quantity.
    desktop.onModal = [](ui::Form& f) {
        auto& d = dynamic_cast<TfrmGiacenza&>(f);
        d.txtAggiunta.setText("100000");
        PressEnter(d.txtAggiunta);
        EXPECT_EQ(d.txtAggiunta.text(), "100000");
        EXPECT_TRUE(d.hasFocus(d.btnTotale));
        d.btnAggiorna.click();
    };
    card.btnAggiungi.click();
    EXPECT_EQ(card.txtGiacenza.text(), "100004");
}

TEST_F(CardWindowTest, LabelsOfTheShownCard) {
    card.txtCodice.setText(" AB 12,3 ");
    card.txtDescrizione.setText("Cavo HDMI 2 m");
    card.txtPrezzo_con_Iva.setText("12,2");
    desktop.promptAnswers = {QStringLiteral("3")};
    desktop.choiceAnswers = {1};
    card.cmdEtichette.click();

    EXPECT_EQ(desktop.questions,
              (std::vector<QString>{"Si vogliono stampare le etichette della presente scheda?"}));
    EXPECT_EQ(desktop.prompts,
              (std::vector<QString>{"Numero copie da stampare|Etichette per ogni scheda:|1"}));
    EXPECT_EQ(desktop.choices,
              (std::vector<QString>{
                  "Fogli di etichette|Formato dei fogli:|A4, 24 etichette 70 x 37 mm (3 x 8)"}));
    EXPECT_EQ(desktop.printPresets, (std::vector<int>{3}));
    // One job of three labels, each its description, price and code.
    EXPECT_EQ(desktop.canvas.count(RecordingCanvas::Op::Begin), 1);
    std::vector<QString> texts;
    for (const RecordingCanvas::Op& t : desktop.canvas.texts())
        texts.push_back(t.text);
    EXPECT_EQ(texts,
              (std::vector<QString>{"Cavo HDMI 2 m", "€ 12,20", "AB 12,3", "Cavo HDMI 2 m",
                                    "€ 12,20", "AB 12,3", "Cavo HDMI 2 m", "€ 12,20", "AB 12,3"}));
    EXPECT_GT(desktop.canvas.count(RecordingCanvas::Op::Fill), 0);

    // The sheet chosen is preset the next time; No at the question prints nothing.
    desktop.answers = {false};
    card.cmdEtichette.click();
    EXPECT_EQ(desktop.choices.size(), 1u);
    desktop.canvas.ops.clear();
    desktop.printAnswers = {std::nullopt}; // Cancel in the print dialog
    card.cmdEtichette.click();
    ASSERT_EQ(desktop.choices.size(), 2u);
    EXPECT_EQ(desktop.choices[1],
              "Fogli di etichette|Formato dei fogli:|A4, 14 etichette 99,1 x 38,1 mm (2 x 7)");
    EXPECT_TRUE(desktop.canvas.ops.empty());
}

// The print dialog cannot show zero copies: with zero labels per card it is skipped, and
// nothing is printed.
TEST_F(CardWindowTest, ZeroLabelsPerCardSkipsThePrintDialog) {
    card.txtCodice.setText("AB1");
    desktop.promptAnswers = {QStringLiteral("0")};
    card.cmdEtichette.click();
    EXPECT_EQ(desktop.choices.size(), 1u);
    EXPECT_TRUE(desktop.printPresets.empty());
    EXPECT_TRUE(desktop.canvas.ops.empty());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(CardWindowTest, NoLabelsWithoutACode) {
    card.txtCodice.setText("   ");
    card.cmdEtichette.click();
    EXPECT_EQ(desktop.messages, (std::vector<QString>{"Attenzione: per stampare le etichette è "
                                                      "necessario indicare il codice articolo."}));
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_TRUE(desktop.canvas.ops.empty());
}

} // namespace
