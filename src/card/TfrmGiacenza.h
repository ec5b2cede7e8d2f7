#pragma once

#include "window/Window.h"

#include <functional>

// The stock dialog: adds a quantity to the card's stock, or subtracts one. Whether it adds
// or subtracts is carried by the text of lblAggiunta, set by the button that opened it.
// "Applica e chiudi" hands the total and the reason to whoever opened it.
class TfrmGiacenza : public Window {
public:
    // `apply` gets the new stock and the reason; none for a dialog that only shows.
    using Apply = std::function<void(const QString& stock, const QString& causale)>;
    explicit TfrmGiacenza(Program& app, Apply apply = {});

    static inline const QString kAdd = QStringLiteral("Quantità da aggiungere:");
    static inline const QString kSubtract = QStringLiteral("Quantità da sottrarre:");

    ui::Label lblGiacenza{"lblGiacenza"};
    ui::Edit txtGiacenza{"txtGiacenza"};
    ui::Label lblAggiunta{"lblAggiunta"};
    ui::Edit txtAggiunta{"txtAggiunta"};
    ui::Button btnTotale{"btnTotale", "Calcola totale"};
    ui::Label lblTotale{"lblTotale"};
    ui::Edit txtTotale{"txtTotale"};
    // The reason of the movement ("DDT 123"), optional: it goes into the stock book with the
    // card's next save.
    ui::Label lblCausale{"lblCausale"};
    ui::Edit txtCausale{"txtCausale"};
    ui::Button btnAggiorna{"btnAggiorna", "Applica e chiudi"};
    ui::Button btnChiudi{"btnChiudi", "Annulla"};

    void FormShow();
    void btnTotaleClick();
    void btnAggiornaClick();
    void btnChiudiClick();
    void txtGiacenzaKeyDown(ui::Key& key, QChar& keyChar);
    void txtGiacenzaExit();
    void txtAggiuntaKeyDown(ui::Key& key, QChar& keyChar);
    void txtAggiuntaExit();

    // More digits than this, ended by Enter, are a product code a barcode scanner typed
    // into the quantity box, not a quantity: they would turn into an absurd stock.
    static constexpr int kMaxQuantityDigits = 6;

private:
    // Digits only; Enter moves on to `next`.
    void quantityKeyDown(ui::Edit& box, ui::Control& next, ui::Key& key, QChar& keyChar);
    // A blank or unreadable box gets "0", a number is rounded to a whole one; unlike the
    // card's boxes the text is not cut to a width.
    static void quantityExit(ui::Edit& box);

    Apply apply_;
};
