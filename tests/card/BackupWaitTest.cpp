// A card written while the day's backup is still copying the archive: the write waits for
// the copy, in the status line, and the user may give up waiting.

#include "CardWindowFixture.h"
#include "CopyPorts.h"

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
