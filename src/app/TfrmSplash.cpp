/*
 * Fills the maker's window; the link's text and its target both come from MakerWebSite, so the
 * address shown is the one given to open.
 */
#include "app/TfrmSplash.h"

#include "help/TMisc.h"

TfrmSplash::TfrmSplash(Program& app)
    : LinkWindow(app, QStringLiteral("frmSplash"),
                 QStringLiteral(" Stockaro - © Gli autori di Stockaro")) {
    lnkWeb.setText(MakerWebSite());
    bindLinkIcon(imgWeb);
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&imgSplash, &imgWeb, &lnkWeb, &btnChiudi})
        add(*c);
}

QString TfrmSplash::linkTarget() const {
    return MakerWebSite();
}
