#pragma once

#include "archive/Record.h"
#include "card/Card.h"
#include "card/CardStore.h"
#include "card/EntryRules.h"
#include "print/Printing.h"
#include "window/Window.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The card window: one product card at a time, in twenty edit boxes and eight hidden
// labels, with its slot number in lblPosizione (empty for a card not yet stored). The boxes
// are bound to the card model (card/Card.h): what they hold is read into a Card for every
// rule and calculation, and the result shown back; the cards are read and written through
// the store (card/CardStore.h).
class TfrmMagazzino : public Window {
public:
    explicit TfrmMagazzino(Program& app);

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
        btnMovimenti{"btnMovimenti", "Movimenti"}, btnValore{"btnValore", "Calcola valore"},
        btnCalcola{"btnCalcola", "Calcola prezzo con IVA"};

    // The command column, top to bottom, and the navigation arrows.
    ui::Image cmdNuovo{"cmdNuovo", "Nuovo"}, cmdDuplica{"cmdDuplica", "Duplica"},
        cmdSalva{"cmdSalva", "Salva"}, cmdTrova{"cmdTrova", "Trova"},
        cmdStampa{"cmdStampa", "Stampa"}, cmdEsporta{"cmdEsporta", "Esporta archivio"},
        cmdImporta{"cmdImporta", "Importa\u2026"}, cmdFile{"cmdFile", "Allega file"},
        cmdWeb{"cmdWeb", "Cerca sul Web"}, cmdSottoscorta{"cmdSottoscorta", "Sottoscorta"},
        cmdElimina{"cmdElimina", "Cancella"}, cmdGuida{"cmdGuida", "Guida"},
        cmdEsci{"cmdEsci", "Esci"};
    ui::Image cmdPrimo{"cmdPrimo"}, cmdIndietro{"cmdIndietro"}, cmdAvanti{"cmdAvanti"},
        cmdUltimo{"cmdUltimo"};

    // Under the command column: the box a barcode scanner types a code into, and the
    // labels of the card.
    ui::Label lblCercaCodice{"lblCercaCodice"};
    ui::Edit txtCercaCodice{"txtCercaCodice"};
    // Shown only while the code search reads the archive: it calls the search off. The
    // status line meanwhile tells how much is read.
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"};
    static inline const QString kCodeWaitText =
        QStringLiteral("Ricerca della scheda in corso. Attendere...");
    ui::Image cmdEtichette{"cmdEtichette", "Etichette"};

    // The edit box at a tab position (0 = txtCodice ... 19 = txtNote).
    ui::Edit& box(int index) const { return *boxes_[static_cast<size_t>(index)]; }
    // The control that shows a record field.
    ui::TextControl& fieldControl(archive::Field field) const;
    // The thirteen commands of the column, in their order.
    std::array<ui::Image*, 13> commandColumn();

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

    // Card commands. Save and Delete are the only writers of the archive.
    void cmdNuovoClick();
    void cmdDuplicaClick();
    void cmdSalvaClick() { save(); }
    void cmdEliminaClick();

    // What one Save came to, beside the messages it showed (systemError, an errno, when the
    // archive refused; 0 when the failure was not the system's).
    struct SaveOutcome {
        // Reloaded: another copy had changed the slot and the user chose not to overwrite.
        // Cancelled: the user gave up waiting for the day's backup; nothing was written.
        enum class Kind { Inserted, Saved, Reloaded, Refused, ArchiveFailed, Cancelled };
        Kind kind = Kind::Refused;
        int systemError = 0;
        // The slot written by an Inserted or Saved card; 0 otherwise.
        qint64 slot = 0;
    };
    // Save, as the Salva command runs it, whichever way it is reached (the mouse, Ctrl+S,
    // the question about unsaved edits): refused (no code, or a number that cannot be
    // read, each with its message and the focus on the box) writes nothing; otherwise every
    // box is tidied as leaving it would tidy it, the numbers are completed and the card
    // written.
    SaveOutcome save();

    // The reason of the next save in the stock book ("DDT 123"), typed in the stock dialog
    // (or by a test); emptied by each save, by New and by loading another card.
    const QString& causale() const { return causale_; }
    void setCausale(const QString& text) { causale_ = text; }

    // Whether the card differs from what was last loaded, blanked or saved. Amounts and
    // quantities compare by value (12,5 and 12,50 are the same price), texts without the
    // blanks around them; the attachments count as part of the card.
    bool modified() const;
    // Before the card is left for another one or the window closes: when it was modified,
    // asks whether to save it. True when the card may be left (nothing to save, saved, or
    // the edits dropped on purpose); false when the user stays on it, or the save did not
    // go through.
    bool leaveCard();
    // The same question before a command that works on the stored card or prints it.
    enum class Edits { None, Saved, NotSaved, Stay };
    Edits askAboutEdits();

    // The keyboard commands of the window: a key, with Ctrl or without, runs the click
    // of a command image. Delete has none: it stays a deliberate click.
    struct KeyCommand {
        ui::Key key;
        bool ctrl;
        ui::Image* command;
        const char* keyName; // as the tooltip names it
    };
    std::vector<KeyCommand> keyCommands();
    // Runs the command bound to a key; false when none is.
    bool FormShortcut(ui::Key key, bool ctrl);

    // Calculations and the stock dialog.
    void btnValoreClick();
    void btnCalcolaClick();
    void btnAggiungiClick();
    void btnSottraiClick();
    // The stock book of the card shown: its movements, undo of its last change, print.
    void btnMovimentiClick();

    // Web search for brand and model.
    void cmdWebClick();
    // The address the web search opens for a search text.
    static QString SearchAddress(const QString& searchText);

    // Status line: each command's hint while the pointer is over it; the window's
    // surfaces empty the line.
    void FormMouseMove();
    // The hint of a command of this window (empty for any other control).
    QString hint(const ui::Control& control) const;

    // Attachments: the dialog that edits the six attachment texts.
    void cmdFileClick();

    // The windows opened from the card: search, low-stock list, help.
    void cmdTrovaClick();
    void cmdSottoscortaClick();
    void cmdGuidaClick();
    // The export window, created afresh for each opening so its preview starts empty.
    void cmdEsportaClick();
    // The import window. The card on show is left first, as for another card, since the
    // import may rewrite it; afterwards it is shown again as the archive now holds it (a
    // card not yet stored gives way to a blank one).
    void cmdImportaClick();
    // Prints the card as it stands on the screen, once edits not saved have been asked about.
    void cmdStampaClick();
    // The printed fields: each label with the text of its box as it stands now.
    std::vector<print::LabelledValue> printFields() const;

    // The code search: a scanner types the code and Enter. The last card with exactly
    // that code is shown; for an unknown code the user may start a new card with it.
    void txtCercaCodiceKeyDown(ui::Key& key, QChar& keyChar);
    // Called off (Esc, "Annulla"), the card shown stays and the code waits in its box.
    enum class CodeResult { Loaded, NewCard, Declined, NoCode, Failed, Cancelled };
    CodeResult findCode();
    // F3: to the code search box, emptied for the next code.
    void goToCodeSearch();

    // Label sheets of the card shown, as it stands on the screen (edits asked about first).
    void cmdEtichetteClick();
    // The sheet chosen for the last labels, preset for the next ones.
    int labelFormat = 0;

    // Shows the card of one slot, as the arrows do. For the command-line tool.
    enum class SlotResult { Loaded, Missing, Failed };
    SlotResult showSlot(qint64 slot);

private:
    // The entry rules of the twenty boxes (card/EntryRules.cpp), set as each box's key and
    // exit events by the constructor.
    void boxKeyDown(int index, ui::Key& key, QChar& keyChar);
    void boxKeyUp(int index);
    void boxExit(int index);

    void makeBlankCard();
    // The card the controls hold, and the controls set to a card.
    card::Card shownCard() const;
    void showCard(const card::Card& card);
    void openStockDialog(const QString& mode);
    // What a navigation command does, decided from the slot shown and the archive's count.
    struct Move {
        qint64 slot = 0;    // the slot to show; 0 to stay, negative for a slot that names no card
        bool empty = false; // the archive holds no card
    };
    void navigate(const std::function<Move(qint64 count)>& decide);
    // The slot number shown: nothing for a card not stored, -1 when it is not a number.
    std::optional<qint64> shownSlot() const;

    // Before a write: waits for the day's backup, if it is still copying, with its progress
    // in the status line and "Annulla" to give up. False when the user gave up.
    bool awaitBackup();

    // Takes the card as it stands as the one stored (loaded, blanked or saved).
    void keepAsStored();

    std::unique_ptr<card::CardStore> store_;
    std::array<ui::Edit*, card::kBoxCount> boxes_;
    // The stored slot's record as this window last read or wrote it: Save and Delete write
    // over the slot only while the slot still holds it, so a change saved by another copy
    // of the program in between is never lost without a question. Nothing for a card not
    // stored.
    std::optional<archive::recordtype> loaded_;
    // The card as it was last loaded, blanked or saved.
    card::Card stored_;
    QString causale_;
};

// Texts of the card window's messages.
inline const QString kEmptyArchiveMessage =
    QStringLiteral("L'archivio non contiene nessuna scheda.");
inline const QString kNoDuplicateMessage = QStringLiteral(
    "Attenzione: la duplicazione di una scheda può avvenire soltanto dopo che questa è stata "
    "inserita in archivio.");
inline const QString kDuplicatedMessage = QStringLiteral(
    "E' ora possibile apportare le proprie modifiche alla scheda corrente.\n\r\n\rAl termine "
    "premere Salva per inserire la scheda in archivio.");
inline const QString kSavedMessage =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");
inline const QString kInsertedMessage =
    QStringLiteral("La scheda corrente è stata inserita in archivio.");
inline const QString kNoDeleteMessage = QStringLiteral(
    "Attenzione: la cancellazione può essere applicata soltanto ad una scheda già registrata "
    "in archivio.");
inline const QString kDeleteQuestion = QStringLiteral(
    "Attenzione: i dati cancellati non potranno essere recuperati.\r\n\r\nSi vuole proprio "
    "eliminare la scheda corrente?");
inline const QString kDeletedMessage = QStringLiteral(
    "La cancellazione dei dati è stata completata con successo.\r\n\r\nSarà possibile in "
    "qualsiasi momento utilizzare questa scheda vuota per inserire nuovi dati.");
inline const QString kChangedElsewhereQuestion =
    QStringLiteral("La scheda è stata modificata da un'altra postazione dopo essere stata aperta. "
                   "Sovrascrivere le modifiche?");
// Delete's question when the slot no longer holds the card this window showed.
inline const QString kDeleteChangedElsewhereQuestion =
    QStringLiteral("La scheda è stata modificata da un'altra postazione dopo essere stata aperta. "
                   "Eliminarla comunque?");
inline const QString kUnsavedQuestion =
    QStringLiteral("La scheda corrente è stata modificata. Salvare le modifiche?");
inline const QString kBadPriceMessage = QStringLiteral(
    "Attenzione: valori non validi.\r\n\r\nInserire correttamente il prezzo e l'aliquota IVA "
    "prima di premere il pulsante Calcola.");
inline const QString kNoBrandMessage = QStringLiteral(
    "Attenzione: per poter effettuare una ricerca sul Web è necessario compilare il campo "
    "relativo alla marca dell'articolo.");
inline const QString kNoLabelCodeMessage = QStringLiteral(
    "Attenzione: per stampare le etichette è necessario indicare il codice articolo.");
// The question for a code that no card has; %1 is the code.
inline const QString kUnknownCodeQuestion =
    QStringLiteral("Nessuna scheda ha il codice %1. Creare una nuova scheda?");
inline const QString kNoConnectionMessage = QStringLiteral(
    "Attenzione: il sistema non permette di collegarsi al motore di ricerca di Google.\n\r\n\r"
    "Accertarsi che la propria connessione a Internet funzioni correttamente.");
