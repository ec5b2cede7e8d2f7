#include "lists/TfrmSottoscorta.h"

TfrmSottoscorta::TfrmSottoscorta(Application& app)
    : Window(app, QStringLiteral("frmSottoscorta"), QStringLiteral(" Materiali in Esaurimento")) {}
