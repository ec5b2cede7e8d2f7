#pragma once

#include "lists/TfrmRiepilogo.h"
#include "window/Window.h"

// The inventory selection: a category, or nothing for the whole archive.
class TfrmMenuRiepilogo : public Window {
public:
    explicit TfrmMenuRiepilogo(Program& app);

    ui::Label lblIstruzioni{"lblIstruzioni"};
    ui::Edit txtTipologia{"txtTipologia"};
    // The day of the inventory: empty for today, else the stock as the journal had it at
    // the end of that day.
    ui::Label lblData{"lblData"};
    ui::Edit txtData{"txtData"};
    ui::Button btnVisualizza{"btnVisualizza", "Visualizza"};
    ui::Label lblTutti{"lblTutti"};
    ui::Label lblAttendere{"lblAttendere"};
    ui::Image imgEsci{"imgEsci", "Esci"};
    ui::Image imgGuida{"imgGuida", "Guida"};

    void FormShow();
    void FormClose();
    void btnVisualizzaMouseDown();
    void btnVisualizzaClick();
    void imgEsciClick();
    void imgGuidaClick();

    // The category and day typed here, for the inventory view it opens.
    InventoryChoice choice();
};

inline const QString kBadDayMessage = QStringLiteral(
    "Attenzione: la data dell'inventario deve essere indicata nella forma GG/MM/AAAA, ad "
    "esempio 31/12/2026.\r\n\r\nLasciarla vuota per l'inventario di oggi.");
