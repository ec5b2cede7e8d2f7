#pragma once

#include "app/Window.h"

// The about window: the logo, a contact link that composes a mail, and "Chiudi".
class TfrmInfo : public Window {
public:
    explicit TfrmInfo(Application& app);

    ui::Image imgLogo{"imgLogo"};
    ui::Image imgEmail{"imgEmail"};
    ui::Label lnkWeb{"lnkWeb"};
    ui::Button btnChiudi{"btnChiudi", "Chiudi"};

    void btnChiudiClick();
    void lnkWebClick();
    void lnkWebMouseDown();
    void lnkWebMouseUp();

    // The mail link handed to the desktop, quotes included.
    static QString MailLink();
};
