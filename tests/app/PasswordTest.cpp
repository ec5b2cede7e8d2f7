/*
 * Tests of the password from its scrambled form up to the windows that ask for it and change it.
 * TCrypt is checked alone first; then a fixture starts the whole Application on a temporary folder
 * and a fake desktop, fills boxes, clicks buttons and compares the recorded messages. Tests write
 * the store file directly to set the scene, and the windows read it back when OK is clicked. The
 * last test takes PasswordStore by itself, down to the exact bytes it leaves after good and failed
 * writes.
 */
#include "FailingWriters.h"

#include "BuildConfig.h"
#include "FakeDesktop.h"
#include "TempFolder.h"

#include "app/PasswordStore.h"
#include "app/TCrypt.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "root/Application.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The access windows' messages, typed out as the user reads them.
const QString kWrongPassword = QStringLiteral("Attenzione: password errata.");
// Expected at the access window when the stored value can't be unscrambled; a missing store gives
// the wrong password message instead.
const QString kReadFailure =
    QStringLiteral("Attenzione: si è verificato un errore durante la procedura di lettura della "
                   "password. Si consiglia di reinstallare il software.");
// The same damage met from the change window, which has its own wording.
const QString kChangeFailure =
    QStringLiteral("Attenzione: si è verificato un errore durante la procedura di modifica della "
                   "password. Si consiglia di reinstallare il software.");
const QString kWrongOldPassword = QStringLiteral("Attenzione: vecchia password errata.");
const QString kNotConfirmed =
    QStringLiteral("Attenzione: la nuova password non è stata confermata correttamente. E' "
                   "necessario reinserire entrambi i valori.");
const QString kChanged = QStringLiteral("Modifica della password completata con successo.");
// The limits in this text match the scrambling, which keeps one byte for each character: a euro
// sign would come back as another character.
const QString kUnstorable = QStringLiteral(
    "Attenzione: la nuova password non può essere memorizzata. Usare al massimo 255 caratteri "
    "scelti tra lettere, cifre e simboli comuni (sono esclusi, ad esempio, le lettere greche e "
    "il simbolo dell'euro).");

// The first-access password is a setting of the build, so the tests take it from there.
const QString kFirst = QString::fromUtf8(buildconfig::kFirstPassword);

// The password with its letters in alternating case.
QString MixedCase(const QString& text) {
    // Even positions become upper case and odd ones lower, so "abcd" gives "AbCd".
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out += i % 2 ? text[i].toLower() : text[i].toUpper();
    return out;
}

TEST(TCryptTest, ScramblesIntoUpperHexOfTwiceTheLengthAndBack) {
    EXPECT_EQ(TCrypt::Encripta(""), "");
    EXPECT_EQ(TCrypt::Desencripta(""), "");
    // The samples cover blanks, accented letters, control characters, the longest password allowed
    // (255) and one character above U+00FF. The euro sign still counts as one character, so it
    // yields two digits like the others.
    const QString samples[] = {"A",      "BENVENUTISSIMO",  "  spazi  ",
                               "àèìòù€", QString(255, 'Z'), QString::fromUtf8("ÀÈ\x01\x7F")};
    static const QRegularExpression hex("^[0-9A-F]*$");
    for (const QString& s : samples) {
        const QString e = TCrypt::Encripta(s);
        EXPECT_EQ(e.size(), 2 * s.size());
        EXPECT_TRUE(hex.match(e).hasMatch()) << e.toStdString();
        // Only the low byte of each character is kept: "€" (U+20AC) comes back as U+00AC.
        QString low;
        for (QChar c : s)
            low += QChar(char16_t(c.unicode() & 0xFF));
        EXPECT_EQ(TCrypt::Desencripta(e), low);
        EXPECT_EQ(TCrypt::Desencripta(e.toLower()), low); // digits in either case
        EXPECT_EQ(TCrypt::Desencripta(e + "F"), low);     // a last odd digit is ignored
    }
    // The running key makes equal characters scramble differently.
    const QString e = TCrypt::Encripta("AAAA");
    // Each character fills two digits, so this compares the first three of the four. It fails only
    // when all three are equal; two equal neighbours are allowed.
    EXPECT_FALSE(e.mid(0, 2) == e.mid(2, 2) && e.mid(2, 2) == e.mid(4, 2));
    // Digits that aren't hexadecimal must throw, also after a valid pair. The access window
    // depends on this to tell a damaged store from a wrong password.
    EXPECT_THROW(TCrypt::Desencripta("0G"), std::invalid_argument);
    EXPECT_THROW(TCrypt::Desencripta("AB Z9"), std::invalid_argument);
}

// Starts the program on an empty folder, so a test begins without a store unless it calls store()
// itself. The access window is already showing when the test body runs.
class PasswordTest : public ::testing::Test {
protected:
    PasswordTest()
        : app(desktop, folder.path()), access(app.frmPassword()), change(app.frmCambiaPassword()) {
        app.start();
    }
    QString storePath() const { return folder.file("unins000.dll"); }
    // Scrambles the text exactly as given, without raising its case. Since typed passwords are
    // compared in upper case, callers have to pass the upper-case form, or no typed text with
    // plain letters would match.
    void store(const QString& password) {
        PasswordStore(storePath()).write(TCrypt::Encripta(password));
    }
    // The text goes in first because a filled box is what enables cmdOK.
    void type(const QString& password) {
        access.txtPassword.setText(password);
        access.cmdOK.click();
    }

    // The order of these members matters: app is built from folder and desktop, and the two
    // references are taken from app. Destruction runs the other way, so app goes before what it
    // uses.
    TempFolder folder;
    FakeDesktop desktop;
    Application app;
    TfrmPassword& access;
    TfrmCambiaPassword& change;
};

TEST_F(PasswordTest, AccessWindowComesFirstAndAnnouncesTheFirstPassword) {
    EXPECT_TRUE(access.visible());
    EXPECT_FALSE(app.frmAvvio().visible());
    EXPECT_TRUE(access.hasFocus(access.txtPassword));
    EXPECT_EQ(access.lblAvviso2.text(),
              QStringLiteral("usare la password \"%1\" (senza le virgolette).").arg(kFirst));
    EXPECT_FALSE(access.cmdOK.enabled());
}

TEST_F(PasswordTest, TheRightPasswordInAnyCaseAndBlanksOpensTheStartScreen) {
    store(kFirst.toUpper());
    for (const QString& typed : {kFirst, "  " + MixedCase(kFirst) + "  ", kFirst.toUpper()}) {
        // A successful login hides this window, so it is shown again for each spelling.
        access.show();
        type(typed);
        EXPECT_TRUE(app.frmAvvio().visible()) << typed.toStdString();
        EXPECT_FALSE(access.visible());
        // Without this the start screen would still be visible from the round before, and the next
        // check would pass whatever happened.
        app.frmAvvio().hide();
    }
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(PasswordTest, AWrongPasswordIsRefusedAndTheBoxEmptied) {
    store(QString::fromUtf8("CAFFÈ")); // accented letters are compared as typed
    // Only unaccented letters are raised before comparing. "caffè" becomes "CAFFè", which is not
    // the stored "CAFFÈ"; raising it with QString::toUpper would make it match and break this
    // test.
    for (const QString& typed : {QString("caffe"), QString::fromUtf8("caffè"), QString("altro")}) {
        desktop.messages.clear();
        type(typed);
        ASSERT_EQ(desktop.messages.size(), 1u);
        EXPECT_EQ(desktop.messages[0], kWrongPassword);
        EXPECT_EQ(access.txtPassword.text(), "");
        EXPECT_TRUE(access.hasFocus(access.txtPassword));
        EXPECT_FALSE(app.frmAvvio().visible());
    }
    // Here the accented letter is typed in its stored form, and the plain letters are raised to
    // "CAFF", so the password is accepted.
    type(QString::fromUtf8("caffÈ"));
    EXPECT_TRUE(app.frmAvvio().visible());
}

TEST_F(PasswordTest, OkFollowsTheBoxAndEnterOnlyActsOnAPassword) {
    // Blanks alone count as an empty box, both for the button and for Enter.
    access.txtPassword.setText("   ");
    EXPECT_FALSE(access.cmdOK.enabled());
    ui::Key enter = ui::keys::Enter;
    QChar none;
    access.txtPassword.keyDown(enter, none);
    EXPECT_TRUE(desktop.messages.empty()); // nothing happened
    access.txtPassword.setText("x");
    EXPECT_TRUE(access.cmdOK.enabled());
    access.txtPassword.keyDown(enter, none);
    EXPECT_EQ(desktop.messages.size(), 1u); // the check ran (and refused: no store)
    EXPECT_FALSE(access.cmdOK.enabled());   // the emptied box disables OK again
}

TEST_F(PasswordTest, MissingOrDamagedStores) {
    type(kFirst); // no store at all: every password is refused
    EXPECT_EQ(desktop.messages.back(), kWrongPassword);
    EXPECT_FALSE(QFile::exists(storePath())); // and none is created

    QFile f(storePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section and key are well formed, but Z is no hexadecimal digit, so reading the line
    // works and unscrambling it fails. The user must get a message, not an exception.
    f.write("[Accesso]\r\nValore=ZZ12\r\n");
    f.close();
    type(kFirst);
    EXPECT_EQ(desktop.messages.back(), kReadFailure);
    EXPECT_TRUE(access.visible());

    // All three boxes are filled and the new password is confirmed, so the damaged store is the
    // one thing left to go wrong.
    change.show();
    change.txtPasswordOld.setText("a");
    change.txtPasswordNew.setText("b");
    change.txtConferma.setText("b");
    change.cmdOK.click();
    EXPECT_EQ(desktop.messages.back(), kChangeFailure);
    EXPECT_TRUE(change.visible());
    EXPECT_EQ(change.txtPasswordNew.text(), "b"); // the texts stay
}

// The steps build on each other: text left in a box by one step is input for the next, so moving
// or removing a step changes what the later ones test.
TEST_F(PasswordTest, ChangingThePassword) {
    store(kFirst.toUpper());
    access.btnCambiaPassword.click();
    ASSERT_TRUE(change.visible());
    EXPECT_FALSE(access.visible());
    EXPECT_TRUE(change.hasFocus(change.txtPasswordOld));
    EXPECT_FALSE(change.cmdOK.enabled());

    // A wrong old password empties only its own box.
    change.txtPasswordOld.setText("sbagliata");
    change.txtPasswordNew.setText("Nuova1");
    change.txtConferma.setText("Nuova1");
    EXPECT_TRUE(change.cmdOK.enabled());
    change.cmdOK.click();
    EXPECT_EQ(desktop.messages.back(), kWrongOldPassword);
    EXPECT_EQ(change.txtPasswordOld.text(), "");
    EXPECT_EQ(change.txtPasswordNew.text(), "Nuova1");
    EXPECT_FALSE(change.cmdOK.enabled());

    // New and confirmation differing only in case: both emptied.
    change.txtPasswordOld.setText(" " + kFirst + " ");
    change.txtConferma.setText("nuova1");
    change.cmdOK.click();
    EXPECT_EQ(desktop.messages.back(), kNotConfirmed);
    EXPECT_EQ(change.txtPasswordOld.text(), " " + kFirst + " ");
    EXPECT_EQ(change.txtPasswordNew.text(), "");
    EXPECT_EQ(change.txtConferma.text(), "");
    EXPECT_TRUE(change.hasFocus(change.txtPasswordNew));

    change.txtPasswordNew.setText("Nuova1");
    change.txtConferma.setText("Nuova1");
    // Text placed in the hidden access window shows that coming back from a change empties its
    // box.
    access.txtPassword.setText("left over");
    change.cmdOK.click();
    EXPECT_EQ(desktop.messages.back(), kChanged);
    EXPECT_FALSE(change.visible());
    EXPECT_TRUE(access.visible());
    EXPECT_EQ(access.txtPassword.text(), "");
    EXPECT_TRUE(access.hasFocus(access.txtPassword));

    // The old password must now be refused, and the new one accepted in another case than the one
    // it was chosen in.
    type(kFirst);
    EXPECT_EQ(desktop.messages.back(), kWrongPassword);
    type("NUOVA1");
    EXPECT_TRUE(app.frmAvvio().visible());
}

TEST_F(PasswordTest, ANewPasswordTheStoreCannotHoldIsRefused) {
    store("VECCHIA");
    change.show();
    // The first is one character over the limit of 255. The second is short enough, but its euro
    // sign (U+20AC) doesn't fit in one byte.
    for (const QString& bad : {QString(256, 'x'), QString::fromUtf8("prezzo€")}) {
        // All boxes are filled again in each round, so the test doesn't depend on which of them a
        // refusal empties.
        change.txtPasswordOld.setText("vecchia");
        change.txtPasswordNew.setText(bad);
        change.txtConferma.setText(bad);
        change.cmdOK.click();
        EXPECT_EQ(desktop.messages.back(), kUnstorable);
    }
    // The old password still opens the program, which shows that neither refusal touched the
    // store.
    type("vecchia");
    EXPECT_TRUE(app.frmAvvio().visible());
}

TEST_F(PasswordTest, EnterMovesRoundTheThreeBoxesAndNeverConfirms) {
    change.show();
    // With every box filled OK could be clicked, so the lack of messages further down shows that
    // Enter moved the focus and didn't confirm.
    for (ui::Edit* e : {&change.txtPasswordOld, &change.txtPasswordNew, &change.txtConferma})
        e->setText("x");
    ui::Key enter = ui::keys::Enter;
    QChar none;
    for (auto [from, to] : {std::pair{&change.txtPasswordOld, &change.txtPasswordNew},
                            std::pair{&change.txtPasswordNew, &change.txtConferma},
                            std::pair{&change.txtConferma, &change.txtPasswordOld}}) {
        change.setFocus(*from);
        from->keyDown(enter, none);
        EXPECT_TRUE(change.hasFocus(*to));
    }
    EXPECT_TRUE(desktop.messages.empty());
    change.cmdEsci.click();
    EXPECT_TRUE(access.visible());
}

TEST_F(PasswordTest, EsciEndsTheProgram) {
    // The fake desktop counts the request to end, so the test process itself goes on.
    access.cmdEsci.click();
    EXPECT_EQ(desktop.terminations, 1);
}

TEST(PasswordStoreTest, KeepsEveryOtherLineAndWritesAtomically) {
    TempFolder folder;
    const QString path = folder.file("unins000.dll");
    // Made to trip a careless reader: another section has the same key earlier in the file, the
    // right section is in lower case, and the key has blanks round its equals sign.
    const QByteArray before = "; note dell'installazione\r\n[Altro]\r\nValore=1234\r\n\r\n"
                              "[accesso]\r\nUtente=anna\r\nvalore = 0A0B\r\n[Fine]\r\nx=y\r\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    PasswordStore store(path);
    EXPECT_EQ(store.read(), "0A0B"); // section and key without regard to case
    store.write("FFEE");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray expected = before;
    // Only the key's own line changes, rewritten as "Valore=" without blanks. The 1234 under
    // [Altro], the section's lower-case name and the line endings must stay.
    expected.replace("valore = 0A0B", "Valore=FFEE");
    EXPECT_EQ(f.readAll(), expected);
    f.close();

    // A store without the key or the section gets them, the rest untouched.
    const QString other = folder.file("altro.ini");
    QFile g(other);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // The missing key must go after the section's last entry and before the blank line that closes
    // it, with the bare line feed this file uses.
    g.write("[Accesso]\nUtente=anna\n\n[Fine]\n");
    g.close();
    PasswordStore(other).write("AB");
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray("[Accesso]\nUtente=anna\nValore=AB\n\n[Fine]\n"));
    g.close();
    const QString fresh = folder.file("nuovo.ini");
    // A missing file reads as an empty value and doesn't throw; the first write creates it.
    EXPECT_EQ(PasswordStore(fresh).read(), "");
    PasswordStore(fresh).write("CD");
    EXPECT_EQ(PasswordStore(fresh).read(), "CD");

    // A disk that fills up while the new store is written: the old one keeps every byte and
    // no temporary file stays beside it.
    for (const qint64 limit : {qint64(0), qint64(10), expected.size() - 1}) {
        SCOPED_TRACE(limit);
        EXPECT_THROW(PasswordStore(path, FailingSaveFile::After(limit)).write("1234"),
                     std::runtime_error);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), expected);
        f.close();
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"altro.ini", "nuovo.ini", "unins000.dll"}));
    }

    // A store that cannot be replaced stays as it was.
    ASSERT_TRUE(QDir(folder.path()).mkdir("cartella.ini"));
    EXPECT_THROW(PasswordStore(folder.file("cartella.ini")).write("00"), std::runtime_error);
    EXPECT_THROW(PasswordStore(folder.file("cartella.ini")).read(), std::runtime_error);
}

} // namespace
