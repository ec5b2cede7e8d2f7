// Two copies of the program showing the same card: the second Save must not silently wipe
// out what the first saved in between.

#include "CardWindowFixture.h"

#include "archive/Record.h"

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

    QString storedNote() const {
        archive::recordtype r;
        std::memcpy(r.data(), folder.readArchive().constData() + archive::kRecordSize,
                    archive::kRecordSize);
        return r.get(Field::varNote);
    }

    FakeDesktop otherDesktop;
    Application otherApp;
    TfrmMagazzino& other;
};

const QString kQuestion =
    QStringLiteral("La scheda è stata modificata da un'altra postazione dopo essere stata aperta. "
                   "Sovrascrivere le modifiche?");

TEST_F(TwoCopies, SavingOverAChangeMadeElsewhereAsksFirstAndYesOverwrites) {
    other.txtNote.setText("dall'altra postazione");
    other.cmdSalvaClick();
    ASSERT_EQ(storedNote(), "dall'altra postazione");

    card.txtNote.setText("da questa postazione");
    desktop.answers = {true};
    card.cmdSalvaClick();

    EXPECT_EQ(desktop.questions, std::vector<QString>{kQuestion});
    EXPECT_EQ(desktop.messages, std::vector<QString>{kSavedMessage});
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

TEST_F(TwoCopies, AChangeOfAnotherSlotOrOfNothingAsksNothing) {
    other.cmdPrimoClick();
    other.txtNote.setText("scheda uno");
    other.cmdSalvaClick();

    card.txtNote.setText("scheda due");
    card.cmdSalvaClick();
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(desktop.messages, std::vector<QString>{kSavedMessage});
    EXPECT_EQ(storedNote(), "scheda due");

    // A card deleted here and saved again is compared with the blank card it became.
    desktop.messages.clear();
    card.cmdEliminaClick();
    card.txtCodice.setText("NUOVA");
    card.cmdSalvaClick();
    EXPECT_EQ(desktop.questions, std::vector<QString>{kDeleteQuestion});
}

} // namespace
