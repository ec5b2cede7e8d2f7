#pragma once

#include "help/LinkWindow.h"

// The window that presents the maker: a picture, the maker's web link and "Chiudi".
class TfrmSplash : public LinkWindow {
public:
    explicit TfrmSplash(Program& app);

    ui::Image imgSplash{"imgSplash"};
    ui::Image imgWeb{"imgWeb"};

    QString linkTarget() const override;
};
