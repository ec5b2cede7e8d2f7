#pragma once

#include "app/Window.h"

// The inventory selection: a category, or nothing for the whole archive.
class TfrmMenuRiepilogo : public Window {
public:
    explicit TfrmMenuRiepilogo(Application& app);

    ui::Label lblIstruzioni{"lblIstruzioni"};
    ui::Edit txtTipologia{"txtTipologia"};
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
};
