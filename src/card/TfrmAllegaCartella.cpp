#include "card/TfrmAllegaCartella.h"

#include "archive/ErrorLog.h"
#include "archive/Numbers.h"
#include "card/EntryRules.h"
#include "help/TMisc.h"

#include <exception>

namespace {

using Handler = void (TfrmAllegaCartella::*)();

// The named handlers of each slot, so that the controls of all three are bound in one loop
// and still reach the handler that carries their name.
struct SlotHandlers {
    Handler sfoglia, apri, cancella, fileChange;
};
constexpr SlotHandlers kSlotHandlers[TfrmAllegaCartella::kSlots] = {
    {&TfrmAllegaCartella::btnSfoglia01Click, &TfrmAllegaCartella::btnApri01Click,
     &TfrmAllegaCartella::imgCancella01Click, &TfrmAllegaCartella::txtFile01Change},
    {&TfrmAllegaCartella::btnSfoglia02Click, &TfrmAllegaCartella::btnApri02Click,
     &TfrmAllegaCartella::imgCancella02Click, &TfrmAllegaCartella::txtFile02Change},
    {&TfrmAllegaCartella::btnSfoglia03Click, &TfrmAllegaCartella::btnApri03Click,
     &TfrmAllegaCartella::imgCancella03Click, &TfrmAllegaCartella::txtFile03Change},
};

const QString kCardTag = QStringLiteral("magazzino");

} // namespace

TfrmAllegaCartella::TfrmAllegaCartella(Program& app, Apply apply)
    : Window(app, QStringLiteral("frmAllegaCartella"), QStringLiteral(" Allega file")),
      apply_(std::move(apply)), slots_{{{lblPercorso01, txtFile01, imgCancella01, btnSfoglia01, btnApri01,
                            lblDescrizione01, txtDesc01},
                           {lblPercorso02, txtFile02, imgCancella02, btnSfoglia02, btnApri02,
                            lblDescrizione02, txtDesc02},
                           {lblPercorso03, txtFile03, imgCancella03, btnSfoglia03, btnApri03,
                            lblDescrizione03, txtDesc03}}},
      instructions_{&lblIstruzioni01, &lblIstruzioni02, &lblIstruzioni03} {
    lblMemory.setVisible(false);
    add(lblMemory);

    lblIstruzioni01.setText(QStringLiteral(
        "Selezionare i file da allegare alla scheda corrente servendosi del pulsante Sfoglia."));
    lblIstruzioni02.setText(QStringLiteral("Quindi fare clic su Applica e chiudi e poi sul "
                                           "pulsante Salva per salvare le modifiche."));
    lblIstruzioni03.setText(
        QStringLiteral("Per aprire un file è sufficiente premere il pulsante Apri."));
    for (ui::Label* l : instructions_)
        add(*l);

    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots_[static_cast<size_t>(i)];
        const SlotHandlers& h = kSlotHandlers[i];
        const QString ordinal = QString::number(i + 1) + QStringLiteral("° file allegato:");
        s.lblPercorso.setText(QStringLiteral("Percorso ") + ordinal);
        s.lblDescrizione.setText(QStringLiteral("Descrizione ") + ordinal);
        // The path is only ever set by the buttons and the clear image.
        s.txtFile.setReadOnly(true);
        s.btnApri.setEnabled(false);

        s.txtFile.onChange = [this, f = h.fileChange] { (this->*f)(); };
        s.btnSfoglia.onClick = [this, f = h.sfoglia] { (this->*f)(); };
        s.btnApri.onClick = [this, f = h.apri] { (this->*f)(); };
        s.imgCancella.onClick = [this, f = h.cancella] { (this->*f)(); };

        for (ui::Control* c : std::initializer_list<ui::Control*>{
                 &s.lblPercorso, &s.txtFile, &s.imgCancella, &s.btnSfoglia, &s.btnApri,
                 &s.lblDescrizione, &s.txtDesc})
            add(*c);
    }

    btnApplica.onClick = [this] { btnApplicaClick(); };
    btnAnnulla.onClick = [this] { btnAnnullaClick(); };
    add(btnApplica);
    add(btnAnnulla);
}

void TfrmAllegaCartella::pathChanged(int i) {
    const Slot& s = slot(i);
    s.btnApri.setEnabled(!archive::Trim(s.txtFile.text()).isEmpty());
}

void TfrmAllegaCartella::browse(int i) {
    ui::Edit& box = slot(i).txtFile;
    std::optional<QString> chosen;
    try {
        chosen = desktop().openFile(kAllegaFileTitle, kAllegaFileFilter);
    } catch (const ui::DesktopError& e) {
        archive::LogCaught("TfrmAllegaCartella::browse", e);
        // A file dialog that cannot be shown leaves the slot free rather than with a path
        // the user did not confirm; nothing is reported.
        box.setText(QString());
        return;
    }
    if (chosen) box.setText(*chosen);
}

void TfrmAllegaCartella::openAttachment(int i) {
    const QString target = archive::Trim(slot(i).txtFile.text());
    if (const std::optional<QString> refused = card::AttachmentRefusal(target)) {
        desktop().message(*refused);
        return;
    }
    // Quoted, so that a path with blanks reaches the desktop as one target.
    TMisc::Open(desktop(), QLatin1Char('"') + target + QLatin1Char('"'));
}

void TfrmAllegaCartella::clearPath(int i) {
    slot(i).txtFile.setText(QString());
}

void TfrmAllegaCartella::btnApplicaClick() {
    // Only the card window knows what to do with the texts; opened by anything else, the
    // dialog has nowhere to write and stays open.
    if (archive::Trim(lblMemory.text()) != kCardTag || !apply_) return;
    for (int i = 0; i < kSlots; ++i) {
        const std::optional<QString> refused = card::AttachmentRefusal(slot(i).txtFile.text());
        if (refused) {
            desktop().message(*refused);
            setFocus(slot(i).txtFile);
            return;
        }
    }
    Attachments chosen;
    for (int i = 0; i < kSlots; ++i)
        chosen[size_t(i)] = {archive::Trim(slot(i).txtFile.text()),
                             archive::Trim(slot(i).txtDesc.text())};
    apply_(chosen);
    close();
}

void TfrmAllegaCartella::btnAnnullaClick() {
    close();
}
