/*
 * Asks for the access password and opens the start screen when it matches the store. The button
 * and Enter both lead to cmdOKClick, which reads the store anew, compares and either hides this
 * window or empties the box for another try. The window is hidden, never closed, when another
 * takes over, because closing it terminates the program. After a password change showAgain brings
 * it back.
 */
#include "app/TfrmPassword.h"

#include "app/PasswordStore.h"
#include "app/TCrypt.h"
#include "app/TfrmAvvio.h"
#include "archive/ErrorLog.h"
#include "archive/Numbers.h"

#include <exception>

TfrmPassword::TfrmPassword(Program& app)
    : Window(app, QStringLiteral("frmPassword"), QStringLiteral(" Stockaro - Autenticazione")) {
    lblTitolo1.setText(QStringLiteral("E' possibile proteggere l'accesso al programma"));
    lblTitolo2.setText(QStringLiteral("con una password di propria scelta."));
    lblAvviso1.setText(
        QStringLiteral("Per il primo accesso dopo ogni installazione del software,"));
    // Taken from the build setting, so the notice names the password this build was configured
    // with.
    lblAvviso2.setText(QStringLiteral("usare la password \"") + FirstAccessPassword() +
                       QStringLiteral("\" (senza le virgolette)."));
    for (ui::Label* l : {&lblAvviso1, &lblAvviso2})
        l->setColor(0xDC143C); // crimson
    lblPrompt.setText(QStringLiteral("Immettere la password e premere OK."));
    txtPassword.setPassword(true);
    cmdOK.setEnabled(false);

    for (ui::Control* c : std::initializer_list<ui::Control*>{&lblTitolo1, &lblTitolo2, &lblAvviso1,
                                                              &lblAvviso2, &lblPrompt, &txtPassword,
                                                              &cmdOK, &cmdEsci, &btnCambiaPassword})
        add(*c);
    onShow = [this] { FormShow(); };
    // The main window: closing it ends the program.
    onClose = [this] { desktop().terminate(); };
    txtPassword.onChange = [this] { txtPasswordChange(); };
    // Checked on key up as well as on change, by the same test.
    txtPassword.onKeyUp = [this] { txtPasswordKeyUp(); };
    txtPassword.onKeyDown = [this](ui::Key& k, QChar& c) { txtPasswordKeyDown(k, c); };
    cmdOK.onClick = [this] { cmdOKClick(); };
    cmdEsci.onClick = [this] { cmdEsciClick(); };
    btnCambiaPassword.onClick = [this] { btnCambiaPasswordClick(); };
}

QString TfrmPassword::storePath() const {
    return app().filePath(PasswordStore::kFileName);
}

void TfrmPassword::FormShow() {
    setFocus(txtPassword);
}

// The box is emptied before the window appears, so the password typed earlier is not there.
void TfrmPassword::showAgain() {
    txtPassword.setText(QString());
    show();
    setFocus(txtPassword);
}

void TfrmPassword::txtPasswordChange() {
    cmdOK.setEnabled(!archive::Trim(txtPassword.text()).isEmpty());
}

void TfrmPassword::txtPasswordKeyUp() {
    txtPasswordChange();
}

void TfrmPassword::txtPasswordKeyDown(ui::Key& key, QChar&) {
    // Enter calls the handler directly, past the button, so the disabled state of cmdOK cannot
    // stop a blank password; the test is repeated here.
    if (key == ui::keys::Enter && !archive::Trim(txtPassword.text()).isEmpty()) cmdOKClick();
}

void TfrmPassword::cmdOKClick() {
    QString stored;
    try {
        // Read at every check: another copy of the program may have changed it.
        stored = ReadStoredPassword(storePath());
    } catch (const PasswordStoreError& e) {
        archive::LogCaught("TfrmPassword::cmdOKClick", e);
        // A store that cannot be read lets nobody in: the handler returns before the comparison,
        // and the typed text stays.
        desktop().message(kReadPasswordFailure);
        return;
    }
    // The typed text is put in the stored form first, the one TfrmCambiaPassword writes.
    if (PasswordForm(txtPassword.text()) == stored) {
        app().showStart();
        hide();
    } else {
        desktop().message(kWrongPasswordMessage);
        txtPassword.setText(QString());
        setFocus(txtPassword);
    }
}

void TfrmPassword::btnCambiaPasswordClick() {
    app().showPasswordChange();
    hide();
}

void TfrmPassword::cmdEsciClick() {
    // Goes through onClose, which ends the program.
    close();
}
