/*
 * Takes a category and a day for an inventory and opens the inventory view on them as a modal
 * window. The press raises the wait label, then the click checks the day and shows the view. The
 * label comes down again by one of two ways: at once when the day is refused, or through the
 * callback in choice() when the view closes.
 */
#include "lists/TfrmMenuRiepilogo.h"

#include "archive/Journal.h"
#include "archive/Numbers.h"
#include "help/HelpTopics.h"
#include "help/TfrmGuida.h"

TfrmMenuRiepilogo::TfrmMenuRiepilogo(Program& app)
    : Window(app, QStringLiteral("frmMenuRiepilogo"),
             QStringLiteral(" Stockaro - Visualizzazione Inventario")) {
    lblIstruzioni.setText(
        QStringLiteral("Indicare una tipologia di articoli e premere il pulsante Visualizza."));
    lblTutti.setText(
        QStringLiteral("Per ottenere l'inventario di tutti gli articoli in magazzino, "
                       "premere il pulsante Visualizza senza indicare alcuna tipologia."));
    lblData.setText(QStringLiteral("Inventario al (GG/MM/AAAA, vuoto = oggi):"));
    lblAttendere.setText(QStringLiteral("Caricamento inventario in corso. Attendere..."));
    lblAttendere.setVisible(false);
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &lblIstruzioni, &txtTipologia, &lblData, &txtData, &btnVisualizza, &lblTutti,
             &lblAttendere, &imgEsci, &imgGuida})
        add(*c);
    btnVisualizza.onMouseDown = [this] { btnVisualizzaMouseDown(); };
    btnVisualizza.onClick = [this] { btnVisualizzaClick(); };
    imgEsci.onClick = [this] { imgEsciClick(); };
    // Enter after the category shows the inventory, as the button does.
    txtTipologia.onKeyDown = [this](ui::Key& key, QChar& keyChar) {
        if (key != ui::keys::Enter) return;
        key = 0;
        keyChar = QChar();
        // Enter brings no mouse press, so the press step is called by hand: without it the view
        // would be built with no wait label up.
        btnVisualizzaMouseDown();
        btnVisualizzaClick();
    };
    imgGuida.onClick = [this] { imgGuidaClick(); };
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
}

void TfrmMenuRiepilogo::FormShow() {
    txtTipologia.setText(QString());
    txtData.setText(QString());
    setFocus(txtTipologia);
}

void TfrmMenuRiepilogo::FormClose() {
    app().showStart();
    hide();
}

// The view is built in one pass before it shows: the wait label goes up on the press.
void TfrmMenuRiepilogo::btnVisualizzaMouseDown() {
    lblAttendere.setVisible(true);
}

void TfrmMenuRiepilogo::btnVisualizzaClick() {
    // A day left blank, or only spaces, passes and means today. Text that ParseDay cannot read
    // stops here, and the label must be lowered by hand, since no view opens whose closing would
    // do it.
    if (!archive::Trim(txtData.text()).isEmpty() && !archive::ParseDay(txtData.text())) {
        lblAttendere.setVisible(false);
        desktop().message(kBadDayMessage);
        setFocus(txtData);
        return;
    }
    TfrmRiepilogo view(app(), choice());
    desktop().showModal(view);
}

// Hands over the boxes themselves, not their text: the view reads them when it fills its list. The
// view holds references into this window, so it must not outlive it.
InventoryChoice TfrmMenuRiepilogo::choice() {
    return {txtTipologia, txtData, [this] { lblAttendere.setVisible(false); }};
}

void TfrmMenuRiepilogo::imgEsciClick() {
    close();
}

void TfrmMenuRiepilogo::imgGuidaClick() {
    TfrmGuida guida(app());
    guida.showTopic(InventoryTopic());
    desktop().showModal(guida);
}
