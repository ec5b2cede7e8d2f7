#include "export/TfrmExpMagazzino.h"

TfrmExpMagazzino::TfrmExpMagazzino(Application& app)
    : Window(app, QStringLiteral("frmExpMagazzino"),
             QStringLiteral(" Esporta archivio magazzino in Microsoft Excel")) {}
