// A card written while the day's backup is still copying the archive: the write waits for
// the copy, in the status line, and the user may give up waiting.

#include "CardWindowFixture.h"
#include "CopyPorts.h"
#include "card/TfrmImporta.h"
#include "card/TfrmMovimenti.h"

#include <QDate>

namespace {

class BackupWaitTest : public CardWindowTest {
protected:
    BackupWaitTest() {
        folder.writeCards({CardWithCode("A"), CardWithCode("B")});
        before = folder.readArchive();
        app.startDailyBackup(QDate(2026, 12, 15), {}, &port);
        // The copy has begun and holds the archive's shared lock.
        port.waitForPiece();
        card.txtCodice.setText("NUOVO");
    }
    ~BackupWaitTest() override {
        // The copy reads through the port: it ends before the port goes.
        port.open();
        app.awaitBackup({});
    }

    QByteArray before;
    SteppedCopyPort port{4950};
};

TEST_F(BackupWaitTest, GivingUpWritesNothingAndLeavesTheCardAsTyped) {
    const QString status = card.panInfo.text();
    QStringList shown;
    desktop.onPassStep = [&](ui::Form&) {
        shown << card.panInfo.text();
        EXPECT_TRUE(card.btnAnnulla.visible());
        return false; // Esc
    };

    EXPECT_EQ(card.save().kind, TfrmMagazzino::SaveOutcome::Kind::Cancelled);

    EXPECT_EQ(shown, QStringList{"Copia di sicurezza del giorno in corso. Attendere... 0%"});
    EXPECT_EQ(desktop.passes, std::vector<QString>{"frmMagazzino|btnAnnulla"});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(card.panInfo.text(), status);
    EXPECT_FALSE(card.btnAnnulla.visible());
    EXPECT_EQ(card.txtCodice.text(), "NUOVO");
    EXPECT_EQ(card.lblPosizione.text(), "");

    // The copy goes on and keeps the archive as it was; the card was never written.
    port.open();
    EXPECT_TRUE(app.awaitBackup({}));
    EXPECT_EQ(folder.readArchive(), before);
    EXPECT_EQ(ReadFile(folder.file("Backup/2026-12-15/Magazzino.pro")), before);
}

TEST_F(BackupWaitTest, WaitingSavesOnceTheCopyIsWhole) {
    std::vector<int> seen;
    desktop.onPassStep = [&](ui::Form&) {
        seen.push_back(desktop.passSteps);
        port.open(); // the copy goes on to its end while the save waits
        return true;
    };

    EXPECT_EQ(card.save().kind, TfrmMagazzino::SaveOutcome::Kind::Inserted);

    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(desktop.messages,
              std::vector<QString>{"La scheda corrente è stata inserita in archivio."});
    EXPECT_EQ(card.lblPosizione.text(), "3");
    EXPECT_FALSE(card.btnAnnulla.visible());
    // The day's copy is of the archive before the save.
    EXPECT_EQ(ReadFile(folder.file("Backup/2026-12-15/Magazzino.pro")), before);
    EXPECT_EQ(folder.readArchive().size(), 3 * 4950);
}

// The other windows that write wait for the copy the same way, in their own wait line;
// given up, they write nothing and can be used again.
TEST_F(BackupWaitTest, UndoingAMovementWaitsForTheCopyAndMayGiveUp) {
    // The card typed is saved once the copy is whole, which gives a movement to undo; the
    // next day's copy then holds the archive while the undo is asked for.
    desktop.onPassStep = [&](ui::Form&) {
        port.open();
        return true;
    };
    ASSERT_EQ(card.save().kind, TfrmMagazzino::SaveOutcome::Kind::Inserted);
    SteppedCopyPort next{4950};
    app.startDailyBackup(QDate(2026, 12, 16), {}, &next);
    next.waitForPiece();
    const QByteArray saved = folder.readArchive();

    TfrmMovimenti w(app);
    w.setSlot(3);
    desktop.onPassStep = nullptr;
    w.show();
    ASSERT_EQ(w.grdMovimenti.rowCount(), 1);
    const QString line = w.lblInizio.text();
    desktop.passes.clear();
    desktop.messages.clear();
    QStringList shown;
    desktop.onPassStep = [&](ui::Form&) {
        shown << w.lblInizio.text();
        EXPECT_TRUE(w.btnAnnullaLettura.visible());
        EXPECT_FALSE(w.btnChiudi.visible());
        return false;
    };

    w.btnAnnulla.click();

    EXPECT_EQ(shown, QStringList{"Copia di sicurezza del giorno in corso. Attendere... 0%"});
    EXPECT_EQ(desktop.passes, std::vector<QString>{"frmMovimenti|btnAnnullaLettura"});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_FALSE(w.undone());
    EXPECT_EQ(w.lblInizio.text(), line);
    EXPECT_TRUE(w.btnChiudi.visible());
    EXPECT_FALSE(w.btnAnnullaLettura.visible());
    next.open();
    EXPECT_TRUE(app.awaitBackup({}));
    EXPECT_EQ(folder.readArchive(), saved);
}

TEST_F(BackupWaitTest, AnImportWaitsForTheCopyAndMayGiveUpBeforeItsFirstRow) {
    TfrmImporta w(app);
    w.show();
    const QString csv = folder.file("schede.csv");
    WriteFile(csv, "Codice articolo;Marca\nC;c\nD;d\n");
    ASSERT_TRUE(w.LoadFile(csv));
    QStringList shown;
    desktop.onPassStep = [&](ui::Form&) {
        shown << w.lblRiepilogo.text();
        return false;
    };

    w.btnImporta.click();

    EXPECT_EQ(shown, QStringList{"Copia di sicurezza del giorno in corso. Attendere... 0%"});
    EXPECT_FALSE(w.result());
    EXPECT_TRUE(w.btnImporta.enabled());
    EXPECT_TRUE(w.btnChiudi.visible());
    EXPECT_FALSE(w.btnAnnulla.visible());
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(folder.readArchive(), before);

    // Once the copy is whole, the import goes through.
    desktop.onPassStep = [&](ui::Form&) {
        port.open();
        return true;
    };
    w.btnImporta.click();
    ASSERT_TRUE(w.result());
    EXPECT_EQ(w.result()->inserted, 2);
    EXPECT_EQ(folder.readArchive().size(), 4 * 4950);
    EXPECT_EQ(ReadFile(folder.file("Backup/2026-12-15/Magazzino.pro")), before);
}

// With the day's copy made (or none due) a write neither waits nor shows a wait.
TEST(BackupWait, NoCopyRunningNoWait) {
    TempFolder folder;
    FakeDesktop desktop;
    Application app(desktop, folder.path());
    TfrmMagazzino& card = app.frmMagazzino();
    card.show();
    card.txtCodice.setText("NUOVO");
    EXPECT_EQ(card.save().kind, TfrmMagazzino::SaveOutcome::Kind::Inserted);
    EXPECT_TRUE(desktop.passes.empty());
}

} // namespace
