#include "lists/TfrmMenuRiepilogo.h"

#include "app/Application.h"
#include "app/TfrmAvvio.h"

TfrmMenuRiepilogo::TfrmMenuRiepilogo(Application& app)
    : Window(app, QStringLiteral("frmMenuRiepilogo"),
             QStringLiteral(" Stockaro - Visualizzazione Inventario")) {
    add(txtTipologia);
    add(btnVisualizza);
    add(imgEsci);
    imgEsci.onClick = [this] { imgEsciClick(); };
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
}

void TfrmMenuRiepilogo::FormShow() {
    txtTipologia.setText(QString());
    setFocus(txtTipologia);
}

void TfrmMenuRiepilogo::FormClose() {
    app().frmAvvio().show();
    hide();
}

void TfrmMenuRiepilogo::imgEsciClick() {
    close();
}
