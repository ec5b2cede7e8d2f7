#include "lists/TfrmRiepilogo.h"

TfrmRiepilogo::TfrmRiepilogo(Application& app)
    : Window(app, QStringLiteral("frmRiepilogo"),
             QStringLiteral(" Stockaro - Visualizzazione Inventario")) {}
