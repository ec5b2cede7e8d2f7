#pragma once

#include "app/Window.h"

// The inventory selection: a category, or nothing for the whole archive.
class TfrmMenuRiepilogo : public Window {
public:
    explicit TfrmMenuRiepilogo(Application& app);

    ui::Edit txtTipologia{"txtTipologia"};
    ui::Button btnVisualizza{"btnVisualizza", "Visualizza"};
    ui::Image imgEsci{"imgEsci", "Esci"};

    void FormShow();
    void FormClose();
    void imgEsciClick();
};
