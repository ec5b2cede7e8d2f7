/*
 * Wires the start screen's pictures and buttons to their actions. The two working areas open
 * through the application and this window hides; the guide, the information and the maker's window
 * open modally over it, and the foot bar opens the maker's page. Leaving, by the exit picture or
 * by closing, terminates the desktop.
 */
#include "app/TfrmAvvio.h"

#include "app/TfrmSplash.h"
#include "help/HelpTopics.h"
#include "help/TMisc.h"
#include "help/TfrmGuida.h"
#include "help/TfrmInfo.h"

#include <QUrl>

TfrmAvvio::TfrmAvvio(Program& app)
    : Window(app, QStringLiteral("frmAvvio"), QStringLiteral(" Stockaro")),
      imgSito(QStringLiteral("imgSito"), SiteCaption(MakerWebSite())) {
    for (ui::Image* i :
         {&imgTitolo, &imgLogo, &imgSottotitolo, &imgInfo, &imgGuida, &imgMagazzino, &btnMagazzino,
          &imgInventario, &btnInventario, &imgCopyright, &imgSito, &imgEsci})
        add(*i);
    // Picture and button get the same handler, so a click on either opens the area.
    imgMagazzino.onClick = btnMagazzino.onClick = [this] { imgMagazzinoClick(); };
    imgInventario.onClick = btnInventario.onClick = [this] { imgInventarioClick(); };
    imgInfo.onClick = [this] { imgInfoClick(); };
    imgGuida.onClick = [this] { imgGuidaClick(); };
    imgCopyright.onClick = [this] { imgCopyrightClick(); };
    imgSito.onClick = [this] { imgSitoClick(); };
    imgEsci.onClick = [this] { imgEsciClick(); };
    onClose = [this] { FormClose(); };
}

QString TfrmAvvio::SiteCaption(const QString& webSite) {
    const QUrl url(webSite);
    // Host and path alone are shown: a path "/app" follows the host, a lone "/" is dropped, and a
    // query would not appear.
    const QString readable =
        url.host() + (url.path() == QLatin1String("/") ? QString() : url.path());
    return QStringLiteral("Stockaro è un programma degli autori di Stockaro  —  ") + readable;
}

void TfrmAvvio::imgMagazzinoClick() {
    app().showCardWindow();
    // Hidden, not closed: closing this window ends the program through FormClose.
    hide();
}

void TfrmAvvio::imgInventarioClick() {
    app().showInventoryChoice();
    hide();
}

void TfrmAvvio::imgInfoClick() {
    // A local window: it is destroyed when the handler returns, after showModal.
    TfrmInfo info(app());
    desktop().showModal(info);
}

void TfrmAvvio::imgGuidaClick() {
    TfrmGuida guida(app());
    guida.showTopic(OverviewTopic());
    desktop().showModal(guida);
}

void TfrmAvvio::imgCopyrightClick() {
    TfrmSplash splash(app());
    desktop().showModal(splash);
}

void TfrmAvvio::imgSitoClick() {
    TMisc::Open(desktop(), MakerWebSite());
}

void TfrmAvvio::imgEsciClick() {
    desktop().terminate();
}

// Closing the start screen ends the program at once, without a question; the hidden
// windows go with it.
void TfrmAvvio::FormClose() {
    desktop().terminate();
}
