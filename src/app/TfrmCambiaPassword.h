#pragma once

#include "window/Window.h"

#include <functional>

// The window that changes the access password: the old one, the new one twice. It is given
// the path of the store it changes and what to do when it closes (the access window shows
// again), not the access window itself.
class TfrmCambiaPassword : public Window {
public:
    TfrmCambiaPassword(Program& app, QString storePath, std::function<void()> onClosed);

    ui::Label lblTitolo1{"lblTitolo1"}, lblTitolo2{"lblTitolo2"};
    ui::Label lblPasswordOld{"lblPasswordOld"}, lblPasswordNew{"lblPasswordNew"},
        lblConferma{"lblConferma"};
    ui::Edit txtPasswordOld{"txtPasswordOld"}, txtPasswordNew{"txtPasswordNew"},
        txtConferma{"txtConferma"};
    ui::Button cmdEsci{"cmdEsci", "Chiudi"};
    ui::Button cmdOK{"cmdOK", "OK"};

    void FormShow();
    void FormClose();
    void txtPasswordOldChange();
    void txtPasswordNewChange();
    void txtConfermaChange();
    void txtPasswordOldKeyDown(ui::Key& key, QChar& keyChar);
    void txtPasswordNewKeyDown(ui::Key& key, QChar& keyChar);
    void txtConfermaKeyDown(ui::Key& key, QChar& keyChar);
    void cmdOKClick();
    void cmdEsciClick();

private:
    void followBoxes();

    QString storePath_;
    std::function<void()> onClosed_;
};

inline const QString kWrongOldPasswordMessage =
    QStringLiteral("Attenzione: vecchia password errata.");
inline const QString kNotConfirmedMessage = QStringLiteral(
    "Attenzione: la nuova password non è stata confermata correttamente. E' necessario "
    "reinserire entrambi i valori.");
inline const QString kPasswordChangedMessage =
    QStringLiteral("Modifica della password completata con successo.");
inline const QString kChangePasswordFailure = QStringLiteral(
    "Attenzione: si è verificato un errore durante la procedura di modifica della password. Si "
    "consiglia di reinstallare il software.");
inline const QString kUnstorablePasswordMessage = QStringLiteral(
    "Attenzione: la nuova password non può essere memorizzata. Usare al massimo 255 caratteri "
    "scelti tra lettere, cifre e simboli comuni (sono esclusi, ad esempio, le lettere greche e "
    "il simbolo dell'euro).");
