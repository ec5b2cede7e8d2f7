#pragma once

#include "window/Window.h"

#include <QString>

#include <array>
#include <functional>

// The dialog that attaches up to three files to the card: for each slot a path, chosen
// with the file dialog and opened through the desktop, and a free description. The card
// window that opens it takes the texts back.
class TfrmAllegaCartella : public Window {
public:
    static constexpr int kSlots = 3;
    struct Attachment {
        QString path;
        QString description;
    };
    using Attachments = std::array<Attachment, kSlots>;
    // `apply` gets the three attachments, trimmed, from "Applica e chiudi".
    using Apply = std::function<void(const Attachments&)>;
    explicit TfrmAllegaCartella(Program& app, Apply apply = {});

    // The tag of the window that opened the dialog; only the card window's tag
    // ("magazzino") lets "Applica e chiudi" write back.
    ui::Label lblMemory{"lblMemory"};

    // The three lines of instructions above the slots.
    ui::Label lblIstruzioni01{"lblIstruzioni01"}, lblIstruzioni02{"lblIstruzioni02"},
        lblIstruzioni03{"lblIstruzioni03"};

    // The slots, in tab order within each: path, "Sfoglia...", "Apri", description.
    ui::Label lblPercorso01{"lblPercorso01"}, lblPercorso02{"lblPercorso02"},
        lblPercorso03{"lblPercorso03"};
    ui::Edit txtFile01{"txtFile01"}, txtFile02{"txtFile02"}, txtFile03{"txtFile03"};
    ui::Image imgCancella01{"imgCancella01"}, imgCancella02{"imgCancella02"},
        imgCancella03{"imgCancella03"};
    ui::Button btnSfoglia01{"btnSfoglia01", "Sfoglia..."},
        btnSfoglia02{"btnSfoglia02", "Sfoglia..."}, btnSfoglia03{"btnSfoglia03", "Sfoglia..."};
    ui::Button btnApri01{"btnApri01", "Apri"}, btnApri02{"btnApri02", "Apri"},
        btnApri03{"btnApri03", "Apri"};
    ui::Label lblDescrizione01{"lblDescrizione01"}, lblDescrizione02{"lblDescrizione02"},
        lblDescrizione03{"lblDescrizione03"};
    ui::Edit txtDesc01{"txtDesc01"}, txtDesc02{"txtDesc02"}, txtDesc03{"txtDesc03"};

    ui::Button btnApplica{"btnApplica", "Applica e chiudi"};
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"};

    // The controls of one slot, so that the three slots share one piece of code and the
    // view one layout routine.
    struct Slot {
        ui::Label& lblPercorso;
        ui::Edit& txtFile;
        ui::Image& imgCancella;
        ui::Button& btnSfoglia;
        ui::Button& btnApri;
        ui::Label& lblDescrizione;
        ui::Edit& txtDesc;
    };
    const Slot& slot(int i) const { return slots_.at(static_cast<size_t>(i)); }
    const std::array<ui::Label*, 3>& instructions() const { return instructions_; }

    // Slot i (0, 1, 2): its path box and its description box.
    ui::Edit& path(int i) { return slot(i).txtFile; }
    ui::Edit& description(int i) { return slot(i).txtDesc; }

    // Handlers.
    void btnSfoglia01Click() { browse(0); }
    void btnSfoglia02Click() { browse(1); }
    void btnSfoglia03Click() { browse(2); }
    void btnApri01Click() { openAttachment(0); }
    void btnApri02Click() { openAttachment(1); }
    void btnApri03Click() { openAttachment(2); }
    void imgCancella01Click() { clearPath(0); }
    void imgCancella02Click() { clearPath(1); }
    void imgCancella03Click() { clearPath(2); }
    void txtFile01Change() { pathChanged(0); }
    void txtFile02Change() { pathChanged(1); }
    void txtFile03Change() { pathChanged(2); }
    void btnApplicaClick();
    void btnAnnullaClick();

private:
    void browse(int i);
    void openAttachment(int i);
    void clearPath(int i);
    void pathChanged(int i);

    Apply apply_;
    std::array<Slot, kSlots> slots_;
    std::array<ui::Label*, 3> instructions_;
};

// The file dialog of the attachments.
inline const QString kAllegaFileTitle = QStringLiteral("Selezionare il file da allegare:");
inline const QString kAllegaFileFilter = QStringLiteral("Tutti i file (*.*)");
