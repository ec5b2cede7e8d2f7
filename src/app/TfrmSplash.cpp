#include "app/TfrmSplash.h"

#include "app/Application.h"
#include "help/TMisc.h"

TfrmSplash::TfrmSplash(Application& app)
    : Window(app, QStringLiteral("frmSplash"),
             QStringLiteral(" Stockaro - © Gli autori di Stockaro")) {
    lnkWeb.setText(MakerWebSite());
    BindLink(
        lnkWeb, imgWeb, [this] { lnkWebClick(); }, [this] { lnkWebMouseDown(); },
        [this] { lnkWebMouseUp(); });
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    add(imgSplash);
    add(imgWeb);
    add(lnkWeb);
    add(btnChiudi);
}

void TfrmSplash::btnChiudiClick() {
    close();
}

void TfrmSplash::lnkWebClick() {
    lnkWeb.setColor(kLinkColor);
    TMisc::Open(desktop(), MakerWebSite());
}

void TfrmSplash::lnkWebMouseDown() {
    lnkWeb.setColor(kLinkPressedColor);
}
void TfrmSplash::lnkWebMouseUp() {
    lnkWeb.setColor(kLinkColor);
}
