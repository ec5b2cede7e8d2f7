// Two copies of the program showing the same card: the second Save must not silently wipe
// out what the first saved in between.

#include "CardWindowFixture.h"

#include "archive/Record.h"
#include "card/StockMoves.h"

using archive::Field;

namespace {

// A second copy of the program on the same folder, with its own desktop and card window.
class TwoCopies : public CardWindowTest {
protected:
    TwoCopies() : otherApp(otherDesktop, folder.path()), other(otherApp.frmMagazzino()) {
        other.show();
        folder.writeCards({CardWithCode("A"), CardWithCode("B")});
        card.cmdUltimoClick();
        other.cmdUltimoClick();
    }

    // The second slot as stored.
    archive::recordtype storedCard() const {
        archive::recordtype r;
        std::memcpy(r.data(), folder.readArchive().constData() + archive::kRecordSize,
                    archive::kRecordSize);
        return r;
    }
    QString storedNote() const { return storedCard().get(Field::varNote); }

    FakeDesktop otherDesktop;
    Application otherApp;
    TfrmMagazzino& other;
};

const QString kQuestion =
    QStringLiteral("La scheda è stata modificata da un'altra postazione dopo essere stata aperta. "
                   "Sovrascrivere le modifiche?");
const QString kSaved =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");

TEST_F(TwoCopies, SavingOverAChangeMadeElsewhereAsksFirstAndYesOverwrites) {
    other.txtNote.setText("dall'altra postazione");
    other.cmdSalvaClick();
    ASSERT_EQ(storedNote(), "dall'altra postazione");

    card.txtNote.setText("da questa postazione");
    desktop.answers = {true};
    card.cmdSalvaClick();

    EXPECT_EQ(desktop.questions, std::vector<QString>{kQuestion});
    EXPECT_EQ(desktop.messages, std::vector<QString>{kSaved});
    EXPECT_EQ(storedNote(), "da questa postazione");
    EXPECT_EQ(card.lblPosizione.text(), "2");

    // This copy now knows the slot as it wrote it: the next Save asks nothing.
    desktop.questions.clear();
    card.txtNote.setText("ancora");
    card.cmdSalvaClick();
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(storedNote(), "ancora");
    // And the other copy is the one asked now.
    other.txtNote.setText("terza");
    otherDesktop.answers = {false};
    other.cmdSalvaClick();
    EXPECT_EQ(otherDesktop.questions, std::vector<QString>{kQuestion});
}

TEST_F(TwoCopies, NoReloadsTheCardFromTheArchiveAndWritesNothing) {
    other.txtNote.setText("dall'altra postazione");
    other.txtMarca.setText("Acme");
    other.cmdSalvaClick();
    const QByteArray stored = folder.readArchive();

    card.txtNote.setText("da questa postazione");
    desktop.answers = {false};
    card.cmdSalvaClick();

    EXPECT_EQ(desktop.questions, std::vector<QString>{kQuestion});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(folder.readArchive(), stored);
    EXPECT_EQ(card.txtNote.text(), "dall'altra postazione");
    EXPECT_EQ(card.txtMarca.text(), "Acme");
    EXPECT_EQ(card.lblPosizione.text(), "2");
}

// Delete asks whether to delete the card at all, and a second time when the slot no longer
// holds the card this window showed.
const QString kDeleteAsked = QStringLiteral(
    "Attenzione: i dati cancellati non potranno essere recuperati.\r\n\r\nSi vuole proprio "
    "eliminare la scheda corrente?");
const QString kDeleteChangedAsked =
    QStringLiteral("La scheda è stata modificata da un'altra postazione dopo essere stata aperta. "
                   "Eliminarla comunque?");
const QString kDeletedSaid = QStringLiteral(
    "La cancellazione dei dati è stata completata con successo.\r\n\r\nSarà possibile in "
    "qualsiasi momento utilizzare questa scheda vuota per inserire nuovi dati.");

TEST_F(TwoCopies, DeletingOverAChangeMadeElsewhereAsksAgainAndYesDeletes) {
    other.txtNote.setText("dall'altra postazione");
    other.cmdSalvaClick();
    ASSERT_EQ(storedNote(), "dall'altra postazione");

    desktop.answers = {true, true};
    card.cmdEliminaClick();

    EXPECT_EQ(desktop.questions, (std::vector<QString>{kDeleteAsked, kDeleteChangedAsked}));
    EXPECT_EQ(desktop.messages, std::vector<QString>{kDeletedSaid});
    EXPECT_EQ(folder.readArchive().size(), 2 * archive::kRecordSize);
    EXPECT_EQ(storedCard().bytes(), archive::recordtype::blankCard().bytes());
    EXPECT_EQ(card.txtCodice.text(), "SCHEDA VUOTA");
    EXPECT_EQ(card.lblPosizione.text(), "2");

    // The blank card written here is what this copy now knows: a new card saved into it
    // asks nothing more.
    desktop.questions.clear();
    card.txtCodice.setText("C");
    card.cmdSalvaClick();
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(storedCard().get(Field::varCodice), "C");
}

TEST_F(TwoCopies, AnsweringNoToDeletingAChangedCardShowsItAndWritesNothing) {
    // The other copy deletes the card and stores a new product in the blank slot: this
    // window still shows the old card, and its Delete must not wipe the new one.
    otherDesktop.answers = {true};
    other.cmdEliminaClick();
    other.txtCodice.setText("NUOVO");
    other.txtMarca.setText("Acme");
    other.cmdSalvaClick();
    const QByteArray stored = folder.readArchive();

    desktop.answers = {true, false};
    card.cmdEliminaClick();

    EXPECT_EQ(desktop.questions, (std::vector<QString>{kDeleteAsked, kDeleteChangedAsked}));
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(folder.readArchive(), stored);
    EXPECT_EQ(card.txtCodice.text(), "NUOVO");
    EXPECT_EQ(card.txtMarca.text(), "Acme");
    EXPECT_EQ(card.lblPosizione.text(), "2");
    EXPECT_FALSE(card.modified());
}

TEST_F(TwoCopies, AChangeOfAnotherSlotOrOfNothingAsksNothing) {
    other.cmdPrimoClick();
    other.txtNote.setText("scheda uno");
    other.cmdSalvaClick();

    card.txtNote.setText("scheda due");
    card.cmdSalvaClick();
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(desktop.messages, std::vector<QString>{kSaved});
    EXPECT_EQ(storedNote(), "scheda due");

    // A card deleted here and saved again is compared with the blank card it became.
    desktop.messages.clear();
    card.cmdEliminaClick();
    card.txtCodice.setText("NUOVA");
    card.cmdSalvaClick();
    EXPECT_EQ(desktop.questions, std::vector<QString>{kDeleteAsked});
}

// A movement of stock is a difference: it goes onto the card as the other copy left it,
// keeping that copy's change, and asks nothing. A window that still shows the card as it was
// before is asked before its own Save overwrites the movement.
TEST_F(TwoCopies, AMovementGoesOntoTheCardAsAnotherCopyLeftIt) {
    other.txtNote.setText("dall'altra postazione");
    other.txtGiacenza.setText("7");
    other.cmdSalvaClick();
    ASSERT_EQ(storedCard().get(Field::varGiacenza).trimmed(), "7");

    card::ArchiveStore store(folder.archivePath());
    const card::StockMove moved = card::MoveStock(store, QStringLiteral("B"), -3,
                                                  QStringLiteral("banco"));

    EXPECT_EQ(moved.outcome, card::StockMove::Outcome::Saved);
    EXPECT_EQ(moved.slot, 2);
    EXPECT_EQ(moved.stock, "4");
    EXPECT_EQ(storedNote(), "dall'altra postazione");
    EXPECT_EQ(storedCard().get(Field::varGiacenza).trimmed(), "4");

    other.txtMarca.setText("Acme");
    otherDesktop.answers = {false};
    other.cmdSalvaClick();
    EXPECT_EQ(otherDesktop.questions, std::vector<QString>{kQuestion});
    EXPECT_EQ(storedCard().get(Field::varGiacenza).trimmed(), "4");
    // Declined, the window shows the card as the movement left it.
    EXPECT_EQ(other.txtGiacenza.text(), "4");
    EXPECT_FALSE(other.modified());
}

} // namespace
