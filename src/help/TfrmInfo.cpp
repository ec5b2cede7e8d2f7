#include "help/TfrmInfo.h"

#include "app/Application.h"
#include "help/TMisc.h"

TfrmInfo::TfrmInfo(Application& app)
    : Window(app, QStringLiteral("frmInfo"), QStringLiteral(" Informazioni su Stockaro")) {
    lnkWeb.setText(MakerMail());
    BindLink(
        lnkWeb, imgEmail, [this] { lnkWebClick(); }, [this] { lnkWebMouseDown(); },
        [this] { lnkWebMouseUp(); });
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    add(imgLogo);
    add(imgEmail);
    add(lnkWeb);
    add(btnChiudi);
}

QString TfrmInfo::MailLink() {
    // Subject and body go in as they read; the desktop encodes them for the mail program.
    return QLatin1Char('"') + QStringLiteral("mailto:") + MakerMail() +
           QStringLiteral("?subject=") + QStringLiteral("Software Stockaro") +
           QStringLiteral("&body=") +
           QStringLiteral(
               "Salve, desidererei avere le seguenti informazioni sul software in oggetto:") +
           QLatin1Char('"');
}

void TfrmInfo::btnChiudiClick() {
    close();
}

void TfrmInfo::lnkWebClick() {
    lnkWeb.setColor(kLinkColor);
    TMisc::Open(desktop(), MailLink());
}

void TfrmInfo::lnkWebMouseDown() {
    lnkWeb.setColor(kLinkPressedColor);
}
void TfrmInfo::lnkWebMouseUp() {
    lnkWeb.setColor(kLinkColor);
}
