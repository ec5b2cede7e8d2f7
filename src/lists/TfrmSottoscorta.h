#pragma once

#include "lists/ListWindow.h"

// The low-stock list: every card whose stock has reached or fallen below its threshold,
// built each time the window is shown.
class TfrmSottoscorta : public ListWindow {
public:
    explicit TfrmSottoscorta(Application& app);

    ui::Button btnStampa{"btnStampa", "Stampa"}, btnChiudi{"btnChiudi", "Chiudi"};

    // Cards passed over because their stock or threshold is not a number.
    int skipped = 0;

    void FormShow();
    void FormClose();
    void btnStampaClick();
    print::ListDocument printDocument() const override;
    void btnChiudiClick();
    void lstRecordsDblClick();
};
