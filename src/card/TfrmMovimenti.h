#pragma once

#include "archive/Journal.h"
#include "card/CardStore.h"
#include "print/Printing.h"
#include "window/Window.h"

#include <memory>
#include <vector>

// The movements of one card, newest first, from the stock book: when, what kind, the change
// of stock, the stock after it and the reason. From here the card's last change can be
// undone, and the list printed.
class TfrmMovimenti : public Window {
public:
    explicit TfrmMovimenti(Program& app);

    ui::Label lblScheda{"lblScheda"};
    ui::Label lblInizio{"lblInizio"};
    ui::StringGrid grdMovimenti{"grdMovimenti"};
    ui::Button btnAnnulla{"btnAnnulla", "Annulla ultima modifica"};
    ui::Button btnStampa{"btnStampa", "Stampa"};
    ui::Button btnChiudi{"btnChiudi", "Chiudi"};
    // While the stock book is read: in the place of "Chiudi", calls the reading off (and
    // the window closes, having nothing to show).
    ui::Button btnAnnullaLettura{"btnAnnullaLettura", "Annulla"};
    static inline const QString kWaitText =
        QStringLiteral("Lettura dei movimenti in corso. Attendere...");

    // The card whose movements are shown; set before the window is shown.
    void setSlot(qint64 slot) { slot_ = slot; }
    qint64 slot() const { return slot_; }
    // Whether a change was undone while the window was open: the card window shows the
    // card again from the archive.
    bool undone() const { return undone_; }

    void FormShow();
    void btnAnnullaClick();
    void btnStampaClick();
    void btnChiudiClick();

    print::ListDocument printDocument() const;

    // The list's columns, and a movement's texts in them.
    static constexpr int kColumns = 6;
    static std::vector<QString> RowTexts(const archive::JournalRow& row);

private:
    // Reads the card's rows and fills the list, the stock book's share read shown in
    // lblInizio meanwhile. When the archive or the journal cannot be read, says so and
    // has no rows; called off (Esc, "Annulla"), leaves the list as it was.
    enum class Loaded { Shown, Failed, Cancelled };
    Loaded load();
    // Waits, when the day's backup is copying the archive, for the copy to end, in the
    // line under the list with "Annulla"; false when the user gives up.
    bool awaitBackup();

    std::unique_ptr<card::CardStore> store_;
    qint64 slot_ = 0;
    bool undone_ = false;
    std::vector<archive::JournalRow> rows_; // newest first
};

inline const QString kNoMovementsCardMessage = QStringLiteral(
    "Attenzione: i movimenti possono essere visualizzati soltanto per una scheda già "
    "registrata in archivio.");
inline const QString kNothingToUndoMessage =
    QStringLiteral("Attenzione: la scheda non ha modifiche registrate da annullare.");
inline const QString kUndoneMessage =
    QStringLiteral("L'ultima modifica è stata annullata: la scheda è tornata com'era prima.");
