#pragma once

#include "lists/ListWindow.h"

// The low-stock list: every card whose stock has reached or fallen below its threshold,
// built each time the window is shown.
class TfrmSottoscorta : public ListWindow {
public:
    explicit TfrmSottoscorta(Program& app);

    ui::Button btnStampa{"btnStampa", "Stampa"}, btnChiudi{"btnChiudi", "Chiudi"};
    // Shown only while the list is being built, or its chosen card found again: how much of
    // the archive is read, and the button that calls the pass off.
    ui::Label lblAttendere{"lblAttendere"};
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"};
    static inline const QString kWaitText =
        QStringLiteral("Ricerca materiali in esaurimento in corso. Attendere...");

    // Cards passed over because their stock or threshold is not a number.
    int skipped = 0;

    // Shows the window with its list built afresh; when the user calls the building off,
    // the window closes.
    void FormShow();
    // Builds the list from the archive, as every showing does. When the archive cannot be
    // read to the end, what was found so far stays listed, without a message. Called off
    // (Esc, "Annulla"), it lists nothing.
    lists::ListResult fillList();
    void FormClose();
    void btnStampaClick();
    print::ListDocument printDocument() const override;
    void btnChiudiClick();
    void lstRecordsDblClick();
};
