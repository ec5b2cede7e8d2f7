#pragma once

#include "help/LinkWindow.h"

// The about window: the logo, a contact link that composes a mail, and "Chiudi".
class TfrmInfo : public LinkWindow {
public:
    explicit TfrmInfo(Program& app);

    ui::Image imgLogo{"imgLogo"};
    ui::Image imgEmail{"imgEmail"};

    // The mail link handed to the desktop, quotes included.
    QString linkTarget() const override;
};
