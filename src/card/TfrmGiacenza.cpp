/*
 * Works out a new stock figure from the current stock and a typed quantity, and hands it on as
 * text without saving anything itself. The key and exit handlers of the two input boxes share
 * quantityKeyDown and quantityExit, which filter the typing and tidy the text. btnTotaleClick is
 * where the sum is made, and btnAggiornaClick goes through it before it calls apply_ and closes.
 */
#include "card/TfrmGiacenza.h"

#include "archive/ErrorLog.h"
#include "archive/Numbers.h"
#include "card/EntryRules.h"

#include <exception>

using archive::Trim;

TfrmGiacenza::TfrmGiacenza(Program& app, Apply apply)
    : Window(app, QStringLiteral("frmGiacenza"), QStringLiteral(" Aggiornamento giacenza")),
      apply_(std::move(apply)) {
    lblGiacenza.setText(QStringLiteral("Giacenza attuale:"));
    // Adding is the default; an opener that wants to subtract must set this label to kSubtract.
    lblAggiunta.setText(kAdd);
    lblTotale.setText(QStringLiteral("Nuova giacenza:"));
    lblCausale.setText(QStringLiteral("Causale:"));
    for (ui::Edit* e : {&txtGiacenza, &txtAggiunta, &txtTotale})
        e->setText(QStringLiteral("0"));
    txtTotale.setReadOnly(true);

    txtGiacenza.onKeyDown = [this](ui::Key& k, QChar& c) { txtGiacenzaKeyDown(k, c); };
    txtGiacenza.onExit = [this] { txtGiacenzaExit(); };
    txtAggiunta.onKeyDown = [this](ui::Key& k, QChar& c) { txtAggiuntaKeyDown(k, c); };
    txtAggiunta.onExit = [this] { txtAggiuntaExit(); };
    btnTotale.onClick = [this] { btnTotaleClick(); };
    btnAggiorna.onClick = [this] { btnAggiornaClick(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    onShow = [this] { FormShow(); };

    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &lblGiacenza, &txtGiacenza, &lblAggiunta, &txtAggiunta, &btnTotale, &lblTotale,
             &txtTotale, &lblCausale, &txtCausale, &btnAggiorna, &btnChiudi})
        add(*c);
}

// The quantity is what the user came to type.
void TfrmGiacenza::FormShow() {
    setFocus(txtAggiunta);
}

void TfrmGiacenza::quantityKeyDown(ui::Edit& box, ui::Control& next, ui::Key& key, QChar& keyChar) {
    if (key == ui::keys::Enter) {
        setFocus(next);
        return;
    }
    if (card::NumericKeyDown(card::BoxKind::Whole, key, keyChar, box.text()))
        box.setText(QString());
}

void TfrmGiacenza::quantityExit(ui::Edit& box) {
    // The width given is the text's own length, which is how the box escapes the cut.
    box.setText(archive::NormalizeWholeText(box.text(), static_cast<int>(box.text().size())));
}

void TfrmGiacenza::txtGiacenzaKeyDown(ui::Key& key, QChar& keyChar) {
    quantityKeyDown(txtGiacenza, txtAggiunta, key, keyChar);
}
// A scanner types a code and Enter: a quantity too long to be one goes back to "0" and
// the focus stays, so a scan changes nothing and the next one finds the box ready.
void TfrmGiacenza::txtAggiuntaKeyDown(ui::Key& key, QChar& keyChar) {
    // "123456" and Enter pass as a quantity, "1234567" and Enter do not. The test comes before
    // quantityKeyDown, which would move the focus to btnTotale; key and keyChar are cleared so
    // that the caller sees no keystroke.
    if (key == ui::keys::Enter && Trim(txtAggiunta.text()).size() > kMaxQuantityDigits) {
        key = ui::keys::None;
        keyChar = QChar();
        txtAggiunta.setText(QStringLiteral("0"));
        return;
    }
    quantityKeyDown(txtAggiunta, btnTotale, key, keyChar);
}
void TfrmGiacenza::txtGiacenzaExit() {
    quantityExit(txtGiacenza);
}
void TfrmGiacenza::txtAggiuntaExit() {
    quantityExit(txtAggiunta);
}

void TfrmGiacenza::btnTotaleClick() {
    // Blank boxes count as zero, so they must be filled before RequireDecimal reads them.
    for (ui::Edit* e : {&txtGiacenza, &txtAggiunta, &txtTotale})
        if (Trim(e->text()).isEmpty()) e->setText(QStringLiteral("0"));
    try {
        const double stock = archive::RequireDecimal(txtGiacenza.text());
        const double quantity = archive::RequireDecimal(txtAggiunta.text());
        // With a stock of 10 and a quantity of 3, kAdd gives 13 and kSubtract gives 7. A label
        // with other wording leaves the total as it was, so the text must match one of the two
        // constants.
        const QString mode = Trim(lblAggiunta.text());
        if (mode == kAdd)
            txtTotale.setText(archive::FormatDecimal(stock + quantity));
        else if (mode == kSubtract)
            txtTotale.setText(archive::FormatDecimal(stock - quantity));
    } catch (const archive::ConversionError& error) {
        archive::LogCaught("TfrmGiacenza::btnTotaleClick", error);
        for (ui::Edit* e : {&txtGiacenza, &txtAggiunta, &txtTotale})
            e->setText(QStringLiteral("0"));
    }
}

void TfrmGiacenza::btnAggiornaClick() {
    // The total is always worked out anew from the two boxes; it is the card's stock
    // only until the card is saved.
    btnTotale.click();
    // Without a callback the dialog just closes and the total goes nowhere.
    if (apply_) apply_(Trim(txtTotale.text()), Trim(txtCausale.text()));
    close();
}

void TfrmGiacenza::btnChiudiClick() {
    close();
}
