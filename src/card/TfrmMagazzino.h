#pragma once

#include "app/Window.h"
#include "archive/Record.h"
#include "card/EntryRules.h"

#include <array>
#include <functional>

namespace archive {
class ArchiveFile;
}

// The card window: one product card at a time, in twenty edit boxes and eight hidden
// labels, with its slot number in lblPosizione (empty for a card not yet stored). The
// window keeps no other copy of the card: its controls are the card.
class TfrmMagazzino : public Window {
public:
    explicit TfrmMagazzino(Application& app);

    // The twenty edit boxes, in tab order.
    ui::Edit txtCodice{"txtCodice"}, txtTipologia{"txtTipologia"}, txtMarca{"txtMarca"},
        txtModello{"txtModello"}, txtDescrizione{"txtDescrizione"}, txtAccessori{"txtAccessori"},
        txtFornitore{"txtFornitore"}, txtRecapiti{"txtRecapiti"}, txtData{"txtData"},
        txtDocumento{"txtDocumento"}, txtOrdine{"txtOrdine"}, txtGiacenza{"txtGiacenza"},
        txtSottoscorta{"txtSottoscorta"}, txtCosto{"txtCosto"}, txtValore{"txtValore"},
        txtPrezzo{"txtPrezzo"}, txtPercIva{"txtPercIva"}, txtPrezzo_con_Iva{"txtPrezzo_con_Iva"},
        txtCollocazione{"txtCollocazione"}, txtNote{"txtNote"};

    // The attachment texts of the card, never shown.
    ui::Label lblFile01{"lblFile01"}, lblFile02{"lblFile02"}, lblFile03{"lblFile03"},
        lblDesc01{"lblDesc01"}, lblDesc02{"lblDesc02"}, lblDesc03{"lblDesc03"},
        lblCartella{"lblCartella"}, lblCartellaDesc{"lblCartellaDesc"};

    ui::Label lblPosizione{"lblPosizione"};
    ui::Label panInfo{"panInfo"};

    ui::Button btnAggiungi{"btnAggiungi", "+"}, btnSottrai{"btnSottrai", "-"},
        btnValore{"btnValore", "Calcola valore"},
        btnCalcola{"btnCalcola", "Calcola prezzo con IVA"};

    // The command column, top to bottom, and the navigation arrows.
    ui::Image cmdNuovo{"cmdNuovo", "Nuovo"}, cmdDuplica{"cmdDuplica", "Duplica"},
        cmdSalva{"cmdSalva", "Salva"}, cmdTrova{"cmdTrova", "Trova"},
        cmdStampa{"cmdStampa", "Stampa"}, cmdEsporta{"cmdEsporta", "Esporta archivio"},
        cmdFile{"cmdFile", "Allega file"}, cmdWeb{"cmdWeb", "Cerca sul Web"},
        cmdSottoscorta{"cmdSottoscorta", "Sottoscorta"}, cmdElimina{"cmdElimina", "Cancella"},
        cmdGuida{"cmdGuida", "Guida"}, cmdEsci{"cmdEsci", "Esci"};
    ui::Image cmdPrimo{"cmdPrimo"}, cmdIndietro{"cmdIndietro"}, cmdAvanti{"cmdAvanti"},
        cmdUltimo{"cmdUltimo"};

    // The edit box at a tab position (0 = txtCodice ... 19 = txtNote).
    ui::Edit& box(int index) const { return *boxes_[static_cast<size_t>(index)]; }
    // The control that shows a record field.
    ui::TextControl& fieldControl(archive::Field field) const;
    // The twelve commands of the column, in their order.
    std::array<ui::Image*, 12> commandColumn();

    // Window events.
    void FormShow();
    void FormClose();

    // Puts one archive record into the window: every field trimmed into its control, and
    // the slot number into lblPosizione. No entry rule runs.
    void LoadCard(const archive::recordtype& record, qint64 slot);

    // Navigation.
    void cmdPrimoClick();
    void cmdIndietroClick();
    void cmdAvantiClick();
    void cmdUltimoClick();
    void cmdEsciClick();

    // New: a blank card, not stored.
    void cmdNuovoClick();

    // Shows the card of one slot, as the arrows do. For the command-line tool.
    enum class SlotResult { Loaded, Missing, Failed };
    SlotResult showSlot(qint64 slot);

    // Entry rules of the twenty boxes, one handler per box and event.
#define STOCKARO_BOX_HANDLERS(box, index)                                                          \
    void box##KeyDown(ui::Key& key, QChar& keyChar) {                                              \
        boxKeyDown(index, key, keyChar);                                                           \
    }                                                                                              \
    void box##KeyUp() {                                                                            \
        boxKeyUp(index);                                                                           \
    }                                                                                              \
    void box##Exit() {                                                                             \
        boxExit(index);                                                                            \
    }
    STOCKARO_BOX_HANDLERS(txtCodice, 0)
    STOCKARO_BOX_HANDLERS(txtTipologia, 1)
    STOCKARO_BOX_HANDLERS(txtMarca, 2)
    STOCKARO_BOX_HANDLERS(txtModello, 3)
    STOCKARO_BOX_HANDLERS(txtDescrizione, 4)
    STOCKARO_BOX_HANDLERS(txtAccessori, 5)
    STOCKARO_BOX_HANDLERS(txtFornitore, 6)
    STOCKARO_BOX_HANDLERS(txtRecapiti, 7)
    STOCKARO_BOX_HANDLERS(txtData, 8)
    STOCKARO_BOX_HANDLERS(txtDocumento, 9)
    STOCKARO_BOX_HANDLERS(txtOrdine, 10)
    STOCKARO_BOX_HANDLERS(txtGiacenza, 11)
    STOCKARO_BOX_HANDLERS(txtSottoscorta, 12)
    STOCKARO_BOX_HANDLERS(txtCosto, 13)
    STOCKARO_BOX_HANDLERS(txtValore, 14)
    STOCKARO_BOX_HANDLERS(txtPrezzo, 15)
    STOCKARO_BOX_HANDLERS(txtPercIva, 16)
    STOCKARO_BOX_HANDLERS(txtPrezzo_con_Iva, 17)
    STOCKARO_BOX_HANDLERS(txtCollocazione, 18)
    STOCKARO_BOX_HANDLERS(txtNote, 19)
#undef STOCKARO_BOX_HANDLERS

private:
    void boxKeyDown(int index, ui::Key& key, QChar& keyChar);
    void boxKeyUp(int index);
    void boxExit(int index);

    void makeBlankCard();
    void navigate(const std::function<bool(archive::ArchiveFile&)>& step);
    // Reads slot k of an open archive into the window.
    void readSlot(archive::ArchiveFile& file, qint64 slot);
    // The slot number shown, trimmed; throws when it is not a number.
    qint64 shownSlot() const;

    std::array<ui::Edit*, card::kBoxCount> boxes_;
    archive::recordtype qrecord;
};

// Texts of the card window's messages.
inline const QString kEmptyArchiveMessage =
    QStringLiteral("L'archivio non contiene nessuna scheda.");
