#include "help/TfrmInfo.h"

#include "help/TMisc.h"

TfrmInfo::TfrmInfo(Program& app)
    : LinkWindow(app, QStringLiteral("frmInfo"), QStringLiteral(" Informazioni su Stockaro")) {
    lnkWeb.setText(MakerMail());
    bindLinkIcon(imgEmail);
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&imgLogo, &imgEmail, &lnkWeb, &btnChiudi})
        add(*c);
}

QString TfrmInfo::linkTarget() const {
    // Subject and body go in as they read; the desktop encodes them for the mail program.
    return QLatin1Char('"') + QStringLiteral("mailto:") + MakerMail() +
           QStringLiteral("?subject=Software Stockaro&body=Salve, desidererei avere le "
                          "seguenti informazioni sul software in oggetto:") +
           QLatin1Char('"');
}
