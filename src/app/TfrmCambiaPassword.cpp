#include "app/TfrmCambiaPassword.h"

TfrmCambiaPassword::TfrmCambiaPassword(Application& app)
    : Window(app, QStringLiteral("frmCambiaPassword"), QStringLiteral(" Modifica Password")) {}
