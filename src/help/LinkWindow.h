#pragma once

#include "window/Window.h"

// A small window with a link (a text and its icon) and a "Chiudi" button: the splash, the
// about and the help window. The link shows dark blue, orange while the mouse button is
// held on it, and a click hands the window's target to the desktop.
class LinkWindow : public Window {
public:
    ui::Label lnkWeb{"lnkWeb"};
    ui::Button btnChiudi{"btnChiudi", "Chiudi"};

    void btnChiudiClick();
    void lnkWebClick();
    void lnkWebMouseDown();
    void lnkWebMouseUp();

    // What the link opens, as handed to TMisc::Open.
    virtual QString linkTarget() const = 0;

protected:
    LinkWindow(Program& app, QString name, QString caption);
    // The link's icon answers the pointer as the link text does.
    void bindLinkIcon(ui::Image& icon);
};
