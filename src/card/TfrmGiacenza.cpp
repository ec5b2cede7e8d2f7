#include "card/TfrmGiacenza.h"

TfrmGiacenza::TfrmGiacenza(Application& app)
    : Window(app, QStringLiteral("frmGiacenza"), QStringLiteral(" Aggiornamento giacenza")) {}
