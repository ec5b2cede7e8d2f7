#include "app/TfrmPassword.h"

TfrmPassword::TfrmPassword(Application& app)
    : Window(app, QStringLiteral("frmPassword"), QStringLiteral(" Stockaro - Autenticazione")) {}
