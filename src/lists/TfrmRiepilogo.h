#pragma once

#include "lists/ListWindow.h"

#include <QDate>

#include <functional>
#include <optional>

// What the selection window hands the inventory view: its boxes, read afresh at every
// showing, and what to do when the view closes. Not the selection window itself, so the
// view can be opened by anything that offers the two boxes.
struct InventoryChoice {
    const ui::Edit& category; // empty for the whole archive
    const ui::Edit& day;      // empty for today, else GG/MM/AAAA
    std::function<void()> onClosed;
};

// The inventory view: the cards of the archive, all or those of one category, with the
// total value of their stock, as chosen in the selection window that opens it.
class TfrmRiepilogo : public ListWindow {
public:
    TfrmRiepilogo(Program& app, InventoryChoice choice);

    static inline const QString kAllItems = QStringLiteral("Tutti gli articoli in magazzino.");
    // Said when the list stopped before the end of the archive, so a part of it never
    // passes for the whole inventory.
    static inline const QString kIncomplete = QStringLiteral(
        "L'inventario è incompleto: una scheda ha un valore che non è un numero, oppure "
        "l'archivio non è accessibile.");

    ui::Label titTipologia{"titTipologia"};
    // For an inventory at a past day: the day, and since when movements are recorded.
    ui::Label lblMovimenti{"lblMovimenti"};
    ui::Label lblTotale{"lblTotale"};
    ui::Label panInfo{"panInfo"};
    ui::Button btnStampa{"btnStampa", "Stampa inventario"}, btnEsci{"btnEsci", "Esci"};
    // Shown only while the inventory is being built, in the place of "Esci": it calls the
    // building off. Meanwhile the status line tells how much of the archive is read.
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"};
    static inline const QString kWaitText =
        QStringLiteral("Caricamento inventario in corso. Attendere...");
    ui::Image imgGuida{"imgGuida"};

    // Shows the window with the inventory built afresh; when the user calls the building
    // off, the view closes.
    void FormShow();
    // Builds the inventory of the category and day chosen in the selection window, as
    // every showing does. It stops at a card whose value is not a number, or where the
    // archive cannot be read; the window then says it is incomplete. Called off (Esc,
    // "Annulla"), it lists nothing and leaves the total and the status line as they were.
    lists::ListResult fillList();
    void FormClose();
    void btnStampaClick();
    print::ListDocument printDocument() const override;
    void btnEsciClick();
    void imgGuidaClick();

    // The total as the view shows it: "€ " and two to four decimals.
    static QString TotalText(double total);
    // The line of a dated inventory, from the day asked, the journal's first day (none
    // without a journal).
    static QString DatedText(const QDate& day, const std::optional<QDate>& journalStart);

    // How the pass over today's archive is cut into parts read at once: by default as the
    // machine allows; a test cuts a small archive to see the parts joined.
    void setScanSplit(lists::ScanSplit split) { split_ = split; }

private:
    InventoryChoice choice_;
    lists::ScanSplit split_ = lists::DefaultSplit();
    std::optional<QDate> day_;
};
