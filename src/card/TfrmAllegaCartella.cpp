#include "card/TfrmAllegaCartella.h"

TfrmAllegaCartella::TfrmAllegaCartella(Application& app)
    : Window(app, QStringLiteral("frmAllegaCartella"), QStringLiteral(" Allega file")) {}
