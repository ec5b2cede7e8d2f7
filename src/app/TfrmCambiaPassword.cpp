/*
 * Changes the access password in the store at the given path. The boxes enable OK once all three
 * are filled; cmdOKClick then checks the old password, the confirmation and whether the new one
 * can be stored, in that order, and writes only when all pass. A refusal empties the boxes to
 * retype and leaves the window open. Success and the "Chiudi" button both close it, and closing
 * runs the callback given by the opener.
 */
#include "app/TfrmCambiaPassword.h"

#include "app/PasswordStore.h"
#include "app/TCrypt.h"
#include "archive/ErrorLog.h"
#include "archive/Numbers.h"

#include <algorithm>
#include <exception>

namespace {

// The store keeps one byte per character: a longer password, or a character beyond the
// first 256, would come back as something else.
bool Storable(const QString& password) {
    // An empty text would pass as well; followBoxes keeps OK disabled while a box is blank. U+00E8
    // passes, U+20AC does not, and 255 characters are the most accepted.
    return password.size() <= 255 && std::all_of(password.begin(), password.end(),
                                                 [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

TfrmCambiaPassword::TfrmCambiaPassword(Program& app, QString storePath,
                                       std::function<void()> onClosed)
    : Window(app, QStringLiteral("frmCambiaPassword"), QStringLiteral(" Modifica Password")),
      storePath_(std::move(storePath)), onClosed_(std::move(onClosed)) {
    lblTitolo1.setText(QStringLiteral("Per cambiare la password, compilare i campi"));
    lblTitolo2.setText(QStringLiteral("sottostanti e premere il pulsante OK."));
    lblPasswordOld.setText(QStringLiteral("Vecchia PW:"));
    lblPasswordNew.setText(QStringLiteral("Nuova PW:"));
    lblConferma.setText(QStringLiteral("Conferma nuova PW:"));
    for (ui::Edit* e : {&txtPasswordOld, &txtPasswordNew, &txtConferma})
        e->setPassword(true);
    // The boxes start empty; followBoxes enables the button later.
    cmdOK.setEnabled(false);

    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &lblTitolo1, &lblTitolo2, &lblPasswordOld, &txtPasswordOld, &lblPasswordNew,
             &txtPasswordNew, &lblConferma, &txtConferma, &cmdEsci, &cmdOK})
        add(*c);
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    txtPasswordOld.onChange = [this] { txtPasswordOldChange(); };
    txtPasswordNew.onChange = [this] { txtPasswordNewChange(); };
    txtConferma.onChange = [this] { txtConfermaChange(); };
    for (ui::Edit* e : {&txtPasswordOld, &txtPasswordNew, &txtConferma})
        e->onKeyUp = [this] { followBoxes(); };
    txtPasswordOld.onKeyDown = [this](ui::Key& k, QChar& c) { txtPasswordOldKeyDown(k, c); };
    txtPasswordNew.onKeyDown = [this](ui::Key& k, QChar& c) { txtPasswordNewKeyDown(k, c); };
    txtConferma.onKeyDown = [this](ui::Key& k, QChar& c) { txtConfermaKeyDown(k, c); };
    cmdOK.onClick = [this] { cmdOKClick(); };
    cmdEsci.onClick = [this] { cmdEsciClick(); };
}

void TfrmCambiaPassword::FormShow() {
    // Emptied at every showing, so that nothing typed the time before is left in the boxes.
    for (ui::Edit* e : {&txtPasswordOld, &txtPasswordNew, &txtConferma})
        e->setText(QString());
    setFocus(txtPasswordOld);
}

void TfrmCambiaPassword::FormClose() {
    // The callback may be empty, and calling an empty std::function throws.
    if (onClosed_) onClosed_();
}

void TfrmCambiaPassword::followBoxes() {
    // Trimmed first, so a box holding only blanks counts as empty.
    cmdOK.setEnabled(!archive::Trim(txtPasswordOld.text()).isEmpty() &&
                     !archive::Trim(txtPasswordNew.text()).isEmpty() &&
                     !archive::Trim(txtConferma.text()).isEmpty());
}

void TfrmCambiaPassword::txtPasswordOldChange() {
    followBoxes();
}
void TfrmCambiaPassword::txtPasswordNewChange() {
    followBoxes();
}
void TfrmCambiaPassword::txtConfermaChange() {
    followBoxes();
}

// Enter only moves round the three boxes; it never confirms the change.
void TfrmCambiaPassword::txtPasswordOldKeyDown(ui::Key& key, QChar&) {
    if (key == ui::keys::Enter) setFocus(txtPasswordNew);
}
void TfrmCambiaPassword::txtPasswordNewKeyDown(ui::Key& key, QChar&) {
    if (key == ui::keys::Enter) setFocus(txtConferma);
}
void TfrmCambiaPassword::txtConfermaKeyDown(ui::Key& key, QChar&) {
    if (key == ui::keys::Enter) setFocus(txtPasswordOld);
}

void TfrmCambiaPassword::cmdOKClick() {
    try {
        // Read at each OK, so the old password is checked against what the store holds now.
        const QString stored = ReadStoredPassword(storePath_);
        // The store receives passwords in the form PasswordForm gives, so the typed one must go
        // through it before the two are compared.
        if (stored != PasswordForm(txtPasswordOld.text())) {
            desktop().message(kWrongOldPasswordMessage);
            txtPasswordOld.setText(QString());
            setFocus(txtPasswordOld);
            return;
        }
        // Here the case of the letters matters, although the stored form ignores it.
        if (archive::Trim(txtPasswordNew.text()) != archive::Trim(txtConferma.text())) {
            desktop().message(kNotConfirmedMessage);
            // Either box may hold the slip, so both are emptied; the old password has been
            // accepted and stays.
            txtPasswordNew.setText(QString());
            txtConferma.setText(QString());
            setFocus(txtPasswordNew);
            return;
        }
        const QString newPassword = PasswordForm(txtPasswordNew.text());
        // Tested on the final form, the one written, and before Encripta, which would silently
        // drop the high byte of a character beyond U+00FF.
        if (!Storable(newPassword)) {
            desktop().message(kUnstorablePasswordMessage);
            txtPasswordNew.setText(QString());
            txtConferma.setText(QString());
            setFocus(txtPasswordNew);
            return;
        }
        PasswordStore(storePath_).write(TCrypt::Encripta(newPassword));
    } catch (const PasswordStoreError& e) {
        // A failed read and a failed write both end here: the cause goes to the log, the user gets
        // a fixed message, and the window stays open.
        archive::LogCaught("TfrmCambiaPassword::cmdOKClick", e);
        desktop().message(kChangePasswordFailure);
        return;
    }
    // Reached only when the write has returned without an error.
    desktop().message(kPasswordChangedMessage);
    close();
}

void TfrmCambiaPassword::cmdEsciClick() {
    close();
}
