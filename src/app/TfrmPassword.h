#pragma once

#include "window/Window.h"

// The access window, the program's main window: the password opens the start screen.
class TfrmPassword : public Window {
public:
    explicit TfrmPassword(Program& app);

    ui::Label lblTitolo1{"lblTitolo1"}, lblTitolo2{"lblTitolo2"};
    ui::Label lblAvviso1{"lblAvviso1"}, lblAvviso2{"lblAvviso2"};
    ui::Label lblPrompt{"lblPrompt"};
    ui::Edit txtPassword{"txtPassword"};
    ui::Button cmdOK{"cmdOK", "OK"};
    ui::Button cmdEsci{"cmdEsci", "Esci"};
    ui::Button btnCambiaPassword{"btnCambiaPassword", "Cambia Password"};

    void FormShow();
    void txtPasswordChange();
    void txtPasswordKeyUp();
    void txtPasswordKeyDown(ui::Key& key, QChar& keyChar);
    void cmdOKClick();
    void btnCambiaPasswordClick();
    void cmdEsciClick();

    // The store of this program folder.
    QString storePath() const;
    // Back from the change of the password: the box empty and in focus.
    void showAgain();
};

inline const QString kWrongPasswordMessage = QStringLiteral("Attenzione: password errata.");
inline const QString kReadPasswordFailure = QStringLiteral(
    "Attenzione: si è verificato un errore durante la procedura di lettura della password. Si "
    "consiglia di reinstallare il software.");
