#pragma once

#include "app/Window.h"

// The window that presents the maker: a picture, the maker's web link and "Chiudi".
class TfrmSplash : public Window {
public:
    explicit TfrmSplash(Application& app);

    ui::Image imgSplash{"imgSplash"};
    ui::Image imgWeb{"imgWeb"};
    ui::Label lnkWeb{"lnkWeb"};
    ui::Button btnChiudi{"btnChiudi", "Chiudi"};

    void btnChiudiClick();
    void lnkWebClick();
    void lnkWebMouseDown();
    void lnkWebMouseUp();
};
