#include "lists/TfrmTrovaMagazzino.h"

TfrmTrovaMagazzino::TfrmTrovaMagazzino(Application& app)
    : Window(app, QStringLiteral("frmTrovaMagazzino"),
             QStringLiteral(" Trova articoli in magazzino")) {}
