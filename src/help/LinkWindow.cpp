/*
 * Wires the link and the close button shared by the windows derived from this one; a click opens
 * whatever the derived class returns from linkTarget().
 */
#include "help/LinkWindow.h"

#include "help/TMisc.h"

LinkWindow::LinkWindow(Program& app, QString name, QString caption)
    : Window(app, std::move(name), std::move(caption)) {
    lnkWeb.setColor(kLinkColor);
    lnkWeb.onClick = [this] { lnkWebClick(); };
    lnkWeb.onMouseDown = [this] { lnkWebMouseDown(); };
    lnkWeb.onMouseUp = [this] { lnkWebMouseUp(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
}

// The copied handlers still act on lnkWeb, so pressing the icon recolours the text. Handlers given
// to lnkWeb later do not reach the icon.
void LinkWindow::bindLinkIcon(ui::Image& icon) {
    icon.onClick = lnkWeb.onClick;
    icon.onMouseDown = lnkWeb.onMouseDown;
    icon.onMouseUp = lnkWeb.onMouseUp;
}

void LinkWindow::btnChiudiClick() {
    close();
}

void LinkWindow::lnkWebClick() {
    lnkWeb.setColor(kLinkColor);
    TMisc::Open(desktop(), linkTarget());
}

void LinkWindow::lnkWebMouseDown() {
    lnkWeb.setColor(kLinkPressedColor);
}
void LinkWindow::lnkWebMouseUp() {
    lnkWeb.setColor(kLinkColor);
}
