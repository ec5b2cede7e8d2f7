#pragma once

#include "archive/Record.h"
#include "lists/ListWindow.h"
#include "print/Labels.h"

#include <array>
#include <optional>
#include <vector>

// The search window: cards found by fragments of up to ten fields, listed, searched
// within the list, printed, and handed back to the card window by a double-click.
class TfrmTrovaMagazzino : public ListWindow {
public:
    explicit TfrmTrovaMagazzino(Program& app);

    // Criteria panel.
    ui::Panel panAvvio{"panAvvio"};
    ui::Edit txtCodice{"txtCodice"}, txtTipologia{"txtTipologia"}, txtMarca{"txtMarca"},
        txtModello{"txtModello"}, txtDescrizione{"txtDescrizione"}, txtAccessori{"txtAccessori"},
        txtFornitore{"txtFornitore"}, txtDocumento{"txtDocumento"},
        txtCollocazione{"txtCollocazione"}, txtNote{"txtNote"};
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"}, btnCerca{"btnCerca", "Cerca"};
    ui::Label lblAttendere{"lblAttendere"};
    // The wait label's text; while the archive is read it shows how much, as a percent.
    static inline const QString kWaitText = QStringLiteral("Ricerca schede in corso. Attendere...");

    // Results panel.
    ui::Panel panContainer{"panContainer"};
    ui::Label lblTrovate{"lblTrovate"};
    ui::Button btnStampa{"btnStampa", "Stampa"}, btnChiudi{"btnChiudi", "Chiudi"};
    ui::Button btnEtichette{"btnEtichette", "Etichette"};
    // While the archive is read for the list shown (the chosen card, the labels): the count
    // label shows how much, and this button, in the place of "Chiudi", calls the pass off.
    ui::Button btnAnnullaLettura{"btnAnnullaLettura", "Annulla"};
    static inline const QString kLabelsWaitText =
        QStringLiteral("Preparazione delle etichette in corso. Attendere...");

    // The criteria boxes in their order, with their captions.
    static constexpr int kCriteria = 10;
    ui::Edit& criterion(int index) const { return *criteria_[static_cast<size_t>(index)]; }
    static QString CriterionCaption(int index);
    static archive::Field CriterionField(int index);

    // Number of active criteria of the last search.
    int lblConta = 0;

    void FormShow();
    void FormClose();
    void btnCercaMouseDown();
    void btnCercaClick() { search(); }
    // The search, as "Cerca" runs it with the criteria typed: the cards found are listed
    // and the results shown; when the archive cannot be read to the end the window says so
    // and stays on the criteria. Esc or "Annulla" during the pass call it off: the window
    // stays on the criteria with nothing listed.
    lists::ListResult search();
    void btnAnnullaClick();
    void btnChiudiClick();
    void btnStampaClick();
    print::ListDocument printDocument() const override;
    void lstRecordsDblClick();
    // The label sheets of the listed cards, in list order.
    void btnEtichetteClick();

    // The labels of the listed cards, in list order, read afresh from the archive; a card
    // emptied by Delete has nothing to label and is left out. Nothing when `progress` calls
    // the pass off. Throws when the archive cannot be read.
    std::optional<std::vector<print::LabelContent>>
    labelContents(const archive::ReadProgress& progress = {}) const;

private:
    PassControls resultsPass() { return {lblTrovate, btnAnnullaLettura, btnChiudi}; }

    std::array<ui::Edit*, kCriteria> criteria_;
    // The slot of each listed card, in list order.
    std::vector<qint64> slots_;
};
