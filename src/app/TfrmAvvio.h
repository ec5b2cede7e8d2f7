#pragma once

#include "window/Window.h"

// The start screen: the two working areas (product cards and inventory), help, about,
// the maker's page and the way out.
class TfrmAvvio : public Window {
public:
    explicit TfrmAvvio(Program& app);

    ui::Image imgTitolo{"imgTitolo"}, imgLogo{"imgLogo"},
        imgSottotitolo{"imgSottotitolo",
                       QStringLiteral("Software per registrare i prodotti in magazzino e ottenere "
                                      "l'inventario della merce in giacenza.")};
    ui::Image imgMagazzino{"imgMagazzino"}, btnMagazzino{"btnMagazzino", "REGISTRA PRODOTTI"};
    ui::Image imgInventario{"imgInventario"},
        btnInventario{"btnInventario", "VISUALIZZA INVENTARIO"};
    ui::Image imgInfo{"imgInfo"}, imgGuida{"imgGuida"}, imgCopyright{"imgCopyright"},
        imgEsci{"imgEsci"};
    // The bar at the foot: the maker and its web address.
    ui::Image imgSito;

    // The caption of that bar for the maker's web address: the address as people read it,
    // without its scheme (and without a lone "/" for a path).
    static QString SiteCaption(const QString& webSite);

    void imgMagazzinoClick();
    void imgInventarioClick();
    void imgInfoClick();
    void imgGuidaClick();
    void imgCopyrightClick();
    void imgSitoClick();
    void imgEsciClick();
    void FormClose();
};
