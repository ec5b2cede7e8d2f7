#include "card/TfrmMagazzino.h"

#include "BuildConfig.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/Journal.h"
#include "archive/Numbers.h"
#include "card/TfrmAllegaCartella.h"
#include "card/TfrmGiacenza.h"
#include "card/TfrmImporta.h"
#include "card/TfrmMovimenti.h"
#include "help/HelpTopics.h"
#include "help/TMisc.h"
#include "help/TfrmGuida.h"
#include "lists/ListCore.h"
#include "print/Labels.h"
#include "print/Printing.h"
#include "ui/PassProgress.h"
#include "window/Messages.h"

#include <QScopeGuard>
#include <QUrl>

#include <exception>
#include <functional>

using archive::ArchiveFile;
using archive::Field;

TfrmMagazzino::TfrmMagazzino(Program& app)
    : Window(app, QStringLiteral("frmMagazzino"),
             QStringLiteral(" Stockaro - Registrazione prodotti")),
      boxes_{&txtCodice,    &txtTipologia, &txtMarca,          &txtModello,      &txtDescrizione,
             &txtAccessori, &txtFornitore, &txtRecapiti,       &txtData,         &txtDocumento,
             &txtOrdine,    &txtGiacenza,  &txtSottoscorta,    &txtCosto,        &txtValore,
             &txtPrezzo,    &txtPercIva,   &txtPrezzo_con_Iva, &txtCollocazione, &txtNote} {
    for (int i = 0; i < card::kBoxCount; ++i) {
        ui::Edit& b = box(i);
        b.setText(card::ZeroText(card::Box(i).kind));
        b.onKeyDown = [this, i](ui::Key& k, QChar& c) { boxKeyDown(i, k, c); };
        b.onKeyUp = [this, i] { boxKeyUp(i); };
        b.onExit = [this, i] { boxExit(i); };
        add(b);
        // The stock box is followed by its + and - buttons, the value and price boxes by
        // their calculation buttons, in the tab order of the stock and prices section.
        if (&b == &txtGiacenza) {
            add(btnAggiungi);
            add(btnSottrai);
            add(btnMovimenti);
        } else if (&b == &txtValore) {
            add(btnValore);
        } else if (&b == &txtPrezzo_con_Iva) {
            add(btnCalcola);
        }
    }
    for (ui::Label* l : {&lblFile01, &lblFile02, &lblFile03, &lblDesc01, &lblDesc02, &lblDesc03,
                         &lblCartella, &lblCartellaDesc}) {
        l->setVisible(false);
        add(*l);
    }
    add(lblPosizione);
    panInfo.setText(QStringLiteral("Pronto per archiviare una nuova scheda..."));
    add(panInfo);
    for (ui::Image* c : commandColumn())
        add(*c);
    for (ui::Image* c : {&cmdPrimo, &cmdIndietro, &cmdAvanti, &cmdUltimo})
        add(*c);
    lblCercaCodice.setText(QStringLiteral("Codice da cercare"));
    add(lblCercaCodice);
    add(txtCercaCodice);
    add(cmdEtichette);
    btnAnnulla.setVisible(false);
    add(btnAnnulla);
    txtCercaCodice.onKeyDown = [this](ui::Key& k, QChar& c) { txtCercaCodiceKeyDown(k, c); };
    cmdEtichette.onClick = [this] { cmdEtichetteClick(); };
    cmdEtichette.onMouseMove = [this] { panInfo.setText(hint(cmdEtichette)); };

    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    onCloseQuery = [this] { return leaveCard(); };
    cmdPrimo.onClick = [this] { cmdPrimoClick(); };
    cmdIndietro.onClick = [this] { cmdIndietroClick(); };
    cmdAvanti.onClick = [this] { cmdAvantiClick(); };
    cmdUltimo.onClick = [this] { cmdUltimoClick(); };
    cmdEsci.onClick = [this] { cmdEsciClick(); };
    cmdNuovo.onClick = [this] { cmdNuovoClick(); };
    cmdDuplica.onClick = [this] { cmdDuplicaClick(); };
    cmdSalva.onClick = [this] { cmdSalvaClick(); };
    cmdElimina.onClick = [this] { cmdEliminaClick(); };
    cmdFile.onClick = [this] { cmdFileClick(); };
    cmdWeb.onClick = [this] { cmdWebClick(); };
    cmdTrova.onClick = [this] { cmdTrovaClick(); };
    cmdSottoscorta.onClick = [this] { cmdSottoscortaClick(); };
    cmdGuida.onClick = [this] { cmdGuidaClick(); };
    cmdEsporta.onClick = [this] { cmdEsportaClick(); };
    cmdImporta.onClick = [this] { cmdImportaClick(); };
    cmdStampa.onClick = [this] { cmdStampaClick(); };
    btnValore.onClick = [this] { btnValoreClick(); };
    btnCalcola.onClick = [this] { btnCalcolaClick(); };
    btnAggiungi.onClick = [this] { btnAggiungiClick(); };
    btnSottrai.onClick = [this] { btnSottraiClick(); };
    btnMovimenti.onClick = [this] { btnMovimentiClick(); };

    // Every command shows its hint while the pointer is over it; the window's surfaces
    // and the slot number empty the line.
    for (ui::Image* c : commandColumn())
        c->onMouseMove = [this, c] { panInfo.setText(hint(*c)); };
    for (ui::Image* c : {&cmdPrimo, &cmdIndietro, &cmdAvanti, &cmdUltimo})
        c->onMouseMove = [this, c] { panInfo.setText(hint(*c)); };
    for (ui::Button* b : {&btnAggiungi, &btnSottrai, &btnMovimenti, &btnValore, &btnCalcola})
        b->onMouseMove = [this, b] { panInfo.setText(hint(*b)); };
    onMouseMove = [this] { FormMouseMove(); };
    lblPosizione.onMouseMove = [this] { FormMouseMove(); };

    // Each command with a key says so in its tooltip.
    for (const KeyCommand& k : keyCommands()) {
        const QString what =
            k.command->caption().isEmpty() ? hint(*k.command) : k.command->caption();
        k.command->setToolTip(what + QStringLiteral(" (") + QString::fromUtf8(k.keyName) +
                              QLatin1Char(')'));
    }
}

std::array<ui::Image*, 13> TfrmMagazzino::commandColumn() {
    return {&cmdNuovo,   &cmdDuplica, &cmdSalva, &cmdTrova, &cmdStampa,
            &cmdEsporta, &cmdImporta, &cmdFile,  &cmdWeb,   &cmdSottoscorta,
            &cmdElimina, &cmdGuida,   &cmdEsci};
}

ui::TextControl& TfrmMagazzino::fieldControl(Field field) const {
    switch (field) {
    case Field::varFile01:
        return const_cast<ui::Label&>(lblFile01);
    case Field::varFile02:
        return const_cast<ui::Label&>(lblFile02);
    case Field::varFile03:
        return const_cast<ui::Label&>(lblFile03);
    case Field::varDesc01:
        return const_cast<ui::Label&>(lblDesc01);
    case Field::varDesc02:
        return const_cast<ui::Label&>(lblDesc02);
    case Field::varDesc03:
        return const_cast<ui::Label&>(lblDesc03);
    case Field::varCartella:
        return const_cast<ui::Label&>(lblCartella);
    case Field::varCartellaDesc:
        return const_cast<ui::Label&>(lblCartellaDesc);
    default:
        break;
    }
    for (int i = 0; i < card::kBoxCount; ++i)
        if (card::Box(i).field == field) return box(i);
    throw std::logic_error("field without a control");
}

void TfrmMagazzino::FormShow() {
    txtCercaCodice.setText(QString());
    makeBlankCard();
}

void TfrmMagazzino::FormClose() {
    // Closing only hides the card window; it lives on until the program ends, and the
    // next showing starts from a blank card.
    app().showStart();
    hide();
}

void TfrmMagazzino::cmdEsciClick() {
    close();
}

void TfrmMagazzino::cmdNuovoClick() {
    if (!leaveCard()) return;
    makeBlankCard();
}

void TfrmMagazzino::keepAsStored() {
    for (const archive::FieldInfo& f : archive::Fields())
        stored_[static_cast<size_t>(f.field)] = fieldControl(f.field).text();
}

bool TfrmMagazzino::modified() const {
    for (const archive::FieldInfo& f : archive::Fields()) {
        const QString now = archive::Trim(fieldControl(f.field).text());
        const QString was = archive::Trim(stored_[static_cast<size_t>(f.field)]);
        if (now == was) continue;
        if (f.kind == archive::FieldKind::Text) return true;
        // An empty number box is saved as zero.
        const auto value = [](const QString& t) {
            return t.isEmpty() ? std::optional<double>(0) : archive::ParseDecimal(t);
        };
        const std::optional<double> a = value(now), b = value(was);
        if (!a || !b || *a != *b) return true;
    }
    return false;
}

bool TfrmMagazzino::leaveCard() {
    if (quiet_ || !modified()) return true;
    switch (desktop().ask(kUnsavedQuestion)) {
    case ui::Answer::Yes: {
        const SaveOutcome::Kind k = save().kind;
        return k == SaveOutcome::Kind::Saved || k == SaveOutcome::Kind::Inserted;
    }
    case ui::Answer::No:
        return true;
    case ui::Answer::Cancel:
        break;
    }
    return false;
}

std::vector<TfrmMagazzino::KeyCommand> TfrmMagazzino::keyCommands() {
    using namespace ui::keys;
    return {
        {'N', true, &cmdNuovo, "Ctrl+N"},
        {'D', true, &cmdDuplica, "Ctrl+D"},
        {'S', true, &cmdSalva, "Ctrl+S"},
        {'F', true, &cmdTrova, "Ctrl+F"},
        {PageUp, false, &cmdIndietro, "Pag\u2191"},
        {PageDown, false, &cmdAvanti, "Pag\u2193"},
        {PageUp, true, &cmdPrimo, "Ctrl+Pag\u2191"},
        {PageDown, true, &cmdUltimo, "Ctrl+Pag\u2193"},
        {F1, false, &cmdGuida, "F1"},
    };
}

bool TfrmMagazzino::FormShortcut(ui::Key key, bool ctrl) {
    for (const KeyCommand& k : keyCommands())
        if (k.key == key && k.ctrl == ctrl) {
            k.command->click();
            return true;
        }
    return false;
}

void TfrmMagazzino::cmdTrovaClick() {
    app().openSearch();
}

void TfrmMagazzino::cmdSottoscortaClick() {
    app().openLowStock();
}

void TfrmMagazzino::cmdGuidaClick() {
    TfrmGuida guida(app());
    guida.showTopic(CardTopic());
    desktop().showModal(guida);
}

void TfrmMagazzino::cmdEsportaClick() {
    app().openExport();
}

void TfrmMagazzino::cmdImportaClick() {
    if (!leaveCard()) return;
    const bool stored = !archive::Trim(lblPosizione.text()).isEmpty();
    {
        TfrmImporta importa(app());
        desktop().showModal(importa);
    }
    // The slot is read again, since an update by code may have changed its card; a card
    // not stored (or a slot gone meanwhile) leaves a blank card.
    try {
        if (stored && showSlot(shownSlot()) != SlotResult::Missing) return;
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::cmdImportaClick", e);
        desktop().message(kAccessMessage);
        return;
    }
    makeBlankCard();
}

std::vector<print::LabelledValue> TfrmMagazzino::printFields() const {
    // The threshold, the attachments and the slot number are not printed.
    return {
        {QStringLiteral("Codice articolo:"), txtCodice.text()},
        {QStringLiteral("Tipologia:"), txtTipologia.text()},
        {QStringLiteral("Marca:"), txtMarca.text()},
        {QStringLiteral("Modello:"), txtModello.text()},
        {QStringLiteral("Descrizione:"), txtDescrizione.text()},
        {QStringLiteral("Accessori:"), txtAccessori.text()},
        {QStringLiteral("Fornitore:"), txtFornitore.text()},
        {QStringLiteral("Recapiti:"), txtRecapiti.text()},
        {QStringLiteral("Data acquisto:"), txtData.text()},
        {QStringLiteral("Documento acquisto:"), txtDocumento.text()},
        {QStringLiteral("Modalità ordine merce:"), txtOrdine.text()},
        {QStringLiteral("Giacenza:"), txtGiacenza.text()},
        {QStringLiteral("Costo:"), txtCosto.text()},
        {QStringLiteral("Valore (costo x giacenza):"), txtValore.text()},
        {QStringLiteral("Prezzo senza IVA:"), txtPrezzo.text()},
        {QStringLiteral("Perc. IVA:"), txtPercIva.text()},
        {QStringLiteral("Prezzo con IVA:"), txtPrezzo_con_Iva.text()},
        {QStringLiteral("Collocazione in magazzino:"), txtCollocazione.text()},
        {QStringLiteral("Note:"), txtNote.text()},
    };
}

void TfrmMagazzino::cmdStampaClick() {
    const std::optional<int> copies = print::AskForCopies(desktop(), print::kCardQuestion);
    if (!copies) return;
    const std::vector<print::LabelledValue> fields = printFields();
    print::PrintCopies(desktop().printer(), *copies, [&](ui::Canvas& canvas, const QDateTime& now) {
        print::DrawCard(canvas, fields, now);
    });
}

void TfrmMagazzino::cmdEtichetteClick() {
    const QString code = archive::Trim(txtCodice.text());
    if (code.isEmpty()) {
        desktop().message(kNoLabelCodeMessage);
        return;
    }
    const std::optional<print::LabelRequest> request =
        print::AskForLabels(desktop(), print::kCardLabelsQuestion, labelFormat);
    if (!request) return;
    if (const std::optional<QString> refused = print::TooManyLabels(1, request->copies)) {
        desktop().message(*refused);
        return;
    }
    const print::LabelContent label = print::MakeLabel(code, txtDescrizione.text(), txtMarca.text(),
                                                       txtModello.text(), txtPrezzo_con_Iva.text());
    const std::vector<print::LabelContent> labels = print::RepeatLabels({label}, request->copies);
    if (labels.empty()) return;
    print::PrintLabels(desktop().printer(), *request->format, labels);
}

void TfrmMagazzino::txtCercaCodiceKeyDown(ui::Key& key, QChar& keyChar) {
    if (key != ui::keys::Enter) return;
    // The scanner's Enter ends the code here and goes no further.
    key = ui::keys::None;
    keyChar = QChar();
    findCode();
}

void TfrmMagazzino::goToCodeSearch() {
    txtCercaCodice.setText(QString());
    setFocus(txtCercaCodice);
}

TfrmMagazzino::CodeResult TfrmMagazzino::findCode() {
    const QString code = archive::Trim(txtCercaCodice.text());
    if (code.isEmpty()) return CodeResult::NoCode;
    // The box is emptied at once, so the next scan starts afresh whatever this one finds.
    txtCercaCodice.setText(QString());
    // A scan leaves the card shown, as the arrows do: edits not saved are asked about first.
    if (!leaveCard()) return CodeResult::Declined;

    // Every card is read: with several cards of one code, the last one is shown.
    std::optional<archive::recordtype> found;
    qint64 foundSlot = 0;
    try {
        btnAnnulla.setVisible(true);
        const auto restore = qScopeGuard([this] { btnAnnulla.setVisible(false); });
        ui::PassProgress progress(desktop(), *this, panInfo, kCodeWaitText, btnAnnulla);
        const bool read = lists::ScanArchive(
            app().archivePath(),
            [&](const archive::recordtype& r, qint64 slot) {
                if (archive::Trim(r.get(Field::varCodice)) == code) {
                    found = r;
                    foundSlot = slot;
                }
                return true;
            },
            std::ref(progress));
        if (!read) {
            // Called off: the code goes back into its box, ready for another try.
            txtCercaCodice.setText(code);
            setFocus(txtCercaCodice);
            return CodeResult::Cancelled;
        }
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::findCode", e);
        desktop().message(kAccessMessage);
        setFocus(txtCercaCodice);
        return CodeResult::Failed;
    }
    if (found) {
        LoadCard(*found, foundSlot);
        setFocus(txtCercaCodice);
        return CodeResult::Loaded;
    }
    if (!desktop().confirm(kUnknownCodeQuestion.arg(code))) {
        setFocus(txtCercaCodice);
        return CodeResult::Declined;
    }
    makeBlankCard();
    txtCodice.setText(code);
    setFocus(box(card::NextBox(0)));
    return CodeResult::NewCard;
}

void TfrmMagazzino::cmdFileClick() {
    TfrmAllegaCartella dialog(*this);
    dialog.lblMemory.setText(QStringLiteral("magazzino"));
    const std::array<std::pair<ui::Label*, ui::Label*>, 3> attachments{
        {{&lblFile01, &lblDesc01}, {&lblFile02, &lblDesc02}, {&lblFile03, &lblDesc03}}};
    for (int i = 0; i < 3; ++i) {
        dialog.path(i).setText(archive::Trim(attachments[i].first->text()));
        dialog.description(i).setText(archive::Trim(attachments[i].second->text()));
    }
    desktop().showModal(dialog);
}

void TfrmMagazzino::makeBlankCard() {
    for (int i = 0; i < card::kBoxCount; ++i)
        box(i).setText(card::ZeroText(card::Box(i).kind));
    for (ui::Label* l : {&lblFile01, &lblFile02, &lblFile03, &lblDesc01, &lblDesc02, &lblDesc03,
                         &lblCartella, &lblCartellaDesc})
        l->setText(QString());
    lblPosizione.setText(QString());
    causale_.clear();
    keepAsStored();
    loaded_.reset();
    setFocus(txtCodice);
}

void TfrmMagazzino::showBlankedCard() {
    makeBlankCard();
    txtCodice.setText(archive::kBlankCode);
    txtNote.setText(archive::kBlankNote);
}

void TfrmMagazzino::fillRecord() {
    qrecord = archive::recordtype();
    for (const archive::FieldInfo& f : archive::Fields())
        qrecord.set(f.field, fieldControl(f.field).text());
}

void TfrmMagazzino::LoadCard(const archive::recordtype& record, qint64 slot) {
    for (const archive::FieldInfo& f : archive::Fields())
        fieldControl(f.field).setText(archive::Trim(record.get(f.field)));
    lblPosizione.setText(QString::number(slot));
    // A reason typed for another card does not follow the user to this one.
    causale_.clear();
    keepAsStored();
    loaded_ = record;
}

void TfrmMagazzino::readSlot(ArchiveFile& file, qint64 slot) {
    file.seek(slot - 1);
    file.read(qrecord);
    LoadCard(qrecord, file.position());
}

qint64 TfrmMagazzino::shownSlot() const {
    bool ok = false;
    const qint64 s = archive::Trim(lblPosizione.text()).toLongLong(&ok);
    if (!ok) throw archive::ArchiveError("the slot number is not a number");
    return s;
}

// Each navigation command opens the archive to find the card to show and closes it again
// before any question or message. Only when another card is to be shown is the user asked
// about the edits of this one, and the move decided again if the answer saved it. Whatever
// fails on the way (no archive can be opened or created, a read past the end, a damaged
// slot number) ends the command with the access message; what was done before the
// failure stays done.
void TfrmMagazzino::navigate(const std::function<Move(qint64 count)>& decide) {
    try {
        Move move;
        {
            ArchiveFile file(app().archivePath());
            archive::OpenArchive(file);
            move = decide(file.count());
        }
        if (move.empty) {
            desktop().message(kEmptyArchiveMessage);
            return;
        }
        if (move.slot == 0) return;
        const QString before = lblPosizione.text();
        if (!leaveCard()) return;
        ArchiveFile file(app().archivePath());
        archive::OpenArchive(file);
        if (lblPosizione.text() != before) move = decide(file.count()); // saved as a new card
        if (move.slot > 0) readSlot(file, move.slot);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::navigate", e);
        desktop().message(kAccessMessage);
    }
}

void TfrmMagazzino::cmdPrimoClick() {
    navigate([](qint64 n) { return n == 0 ? Move{0, true} : Move{1, false}; });
}

void TfrmMagazzino::cmdUltimoClick() {
    navigate([](qint64 n) { return n == 0 ? Move{0, true} : Move{n, false}; });
}

void TfrmMagazzino::cmdAvantiClick() {
    navigate([this](qint64 n) {
        const qint64 s = archive::Trim(lblPosizione.text()).isEmpty() ? 0 : shownSlot();
        if (n == 0) {
            lblPosizione.setText(QString());
            return Move{0, true};
        }
        // On the last card, or past the end, the card stays as it is.
        return Move{s < n ? s + 1 : 0, false};
    });
}

void TfrmMagazzino::cmdIndietroClick() {
    navigate([this](qint64 n) {
        const QString s = archive::Trim(lblPosizione.text());
        if (s == QLatin1String("1")) return Move{}; // already on the first card: nothing to say
        if (n == 0) return Move{0, true};
        // A slot number of 0 names no card: the read fails with the access message.
        return Move{s.isEmpty() ? 1 : shownSlot() - 1, false};
    });
}

qint64 TfrmMagazzino::storedSlot(ArchiveFile& file) const {
    // Only a slot that holds a card can be written over: a damaged slot number must never
    // leave a gap of empty records in the file.
    const qint64 k = shownSlot();
    if (k < 1 || k > file.count()) throw archive::ArchiveError("the slot number names no card");
    return k;
}

void TfrmMagazzino::cmdDuplicaClick() {
    if (archive::Trim(lblPosizione.text()).isEmpty()) {
        desktop().message(kNoDuplicateMessage);
        return;
    }
    lblPosizione.setText(QString());
    loaded_.reset();
    try {
        {
            // Only proves that the archive can be reached before the user types on.
            ArchiveFile file(app().archivePath());
            archive::OpenArchive(file);
            setFocus(txtCodice);
        }
        desktop().message(kDuplicatedMessage);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::cmdDuplicaClick", e);
        desktop().message(kAccessMessage);
    }
}

QString TfrmMagazzino::BadNumberMessage(const QString& boxTitle) {
    return QStringLiteral("Il valore del campo %1 non è un numero valido.").arg(boxTitle);
}

TfrmMagazzino::SaveOutcome TfrmMagazzino::save() {
    using Kind = SaveOutcome::Kind;
    if (archive::Trim(txtCodice.text()).isEmpty()) {
        desktop().message(kNoCodeMessage);
        setFocus(txtCodice);
        return {Kind::Refused};
    }
    if (refuseBadNumber()) return {Kind::Refused};
    if (!awaitBackup()) return {Kind::Cancelled};
    try {
        completeNumbers();

        QString message;
        Kind kind;
        qint64 slot = 0;
        fillRecord();
        if (!archive::Trim(lblPosizione.text()).isEmpty()) {
            if (!writeStoredSlot(kChangedElsewhereQuestion, archive::Intent::Save))
                return {Kind::Reloaded};
            slot = shownSlot();
            message = kSavedMessage;
            kind = Kind::Saved;
        } else {
            ArchiveFile file(app().archivePath());
            archive::OpenArchive(file);
            // The card and its row in the stock book are written as one change. The end of
            // the file is found under the write lock, so two copies of the program saving
            // new cards at once get two different slots.
            const archive::WriteResult written =
                archive::WriteCard(file, std::nullopt, qrecord, archive::Intent::Save, causale_,
                                   QDateTime::currentDateTime());
            lblPosizione.setText(QString::number(written.slot));
            slot = written.slot;
            message = kInsertedMessage;
            kind = Kind::Inserted;
        }
        // The reason went with this save; the next one needs its own.
        causale_.clear();
        keepAsStored();
        loaded_ = qrecord;
        desktop().message(message);
        return {kind, 0, slot};
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::cmdSalvaClick", e);
        desktop().message(AccessMessageFor(e.systemError(), app().folder()));
        return {Kind::ArchiveFailed, e.systemError()};
    } catch (const archive::ConversionError& e) {
        // A pasted quantity that is not a number: the archive was never reached, but the
        // window has always answered it with the same message.
        archive::LogCaught("TfrmMagazzino::cmdSalvaClick", e);
        desktop().message(kAccessMessage);
        return {Kind::Failed};
    }
}

int TfrmMagazzino::badNumberBox() {
    // A number the calculations cannot read would be replaced by zero on the way (the
    // stock with the cost, the price with the VAT rate) and stored so: the card is not
    // written, and the box is shown to be put right. The value box is not read, only
    // worked out again.
    for (int i = 0; i < card::kBoxCount; ++i) {
        ui::Edit& b = box(i);
        const card::BoxSpec& spec = card::Box(i);
        if (spec.kind == card::BoxKind::Text || &b == &txtValore) continue;
        const QString t = archive::Trim(b.text());
        if (!t.isEmpty() && !archive::ParseDecimal(t)) return i;
    }
    return -1;
}

bool TfrmMagazzino::refuseBadNumber() {
    const int bad = badNumberBox();
    if (bad < 0) return false;
    desktop().message(BadNumberMessage(card::BoxTitle(bad)));
    setFocus(box(bad));
    return true;
}

void TfrmMagazzino::completeNumbers() {
    for (ui::Edit* b : {&txtGiacenza, &txtSottoscorta, &txtPercIva, &txtCosto, &txtValore,
                        &txtPrezzo, &txtPrezzo_con_Iva}) {
        if (archive::Trim(b->text()).isEmpty())
            b->setText(card::ZeroText(b == &txtGiacenza || b == &txtSottoscorta || b == &txtPercIva
                                          ? card::BoxKind::Whole
                                          : card::BoxKind::Money));
    }
    // The command images take no focus, so a pasted quantity may still stand as typed.
    for (ui::Edit* b : {&txtGiacenza, &txtSottoscorta})
        b->setText(archive::FormatDecimal(archive::Rounder(archive::RequireDecimal(b->text()), 0)));

    // A stored card always carries a price with VAT and a value worked out from it.
    btnCalcola.click();
    btnValore.click();
}

TfrmMagazzino::SaveOutcome TfrmMagazzino::moveStock(qint64 slot, qint64 quantity,
                                                    const QString& causale) {
    using Kind = SaveOutcome::Kind;
    if (!awaitBackup()) return {Kind::Cancelled};
    try {
        {
            ArchiveFile file(app().archivePath());
            archive::OpenArchive(file);
            // Read, moved and written under one lock: no other copy writes the card in
            // between, so nothing it saved is lost and there is nothing to ask about.
            ArchiveFile::ExclusiveScope scope(file);
            if (slot < 1 || slot > file.count())
                throw archive::ArchiveError("the slot number names no card");
            readSlot(file, slot);
            // A stored number that cannot be read is refused as Save refuses it, once
            // the lock is let go.
            if (badNumberBox() < 0) {
                txtGiacenza.setText(
                    QString::number(archive::StockOf(txtGiacenza.text()) + quantity));
                completeNumbers();
                fillRecord();
                archive::WriteCard(file, slot, qrecord, archive::Intent::Save, causale,
                                   QDateTime::currentDateTime());
            }
        }
        if (refuseBadNumber()) return {Kind::Refused};
        keepAsStored();
        loaded_ = qrecord;
        desktop().message(kSavedMessage);
        return {Kind::Saved, 0, slot};
    } catch (const archive::ArchiveError& e) {
        // Every number was checked before it was worked on: only the archive can fail here.
        archive::LogCaught("TfrmMagazzino::moveStock", e);
        desktop().message(AccessMessageFor(e.systemError(), app().folder()));
        return {Kind::ArchiveFailed, e.systemError()};
    }
}

bool TfrmMagazzino::writeStoredSlot(const QString& changedQuestion, archive::Intent intent) {
    // A deletion carries no reason of its own: one typed for a stock change stays for it.
    const QString causale = intent == archive::Intent::Delete ? QString() : causale_;
    qint64 changedSlot = 0;
    {
        ArchiveFile file(app().archivePath());
        archive::OpenArchive(file);
        const qint64 k = storedSlot(file);
        // The card and its row in the stock book are written as one change.
        const archive::WriteResult written =
            archive::WriteCard(file, k, qrecord, intent, causale, QDateTime::currentDateTime(),
                               loaded_ ? &*loaded_ : nullptr);
        if (!written.changedElsewhere) {
            lblPosizione.setText(QString::number(written.slot));
            return true;
        }
        changedSlot = k;
    }
    // Asked with the archive closed: nobody waits on this copy while the user reads.
    ArchiveFile file(app().archivePath());
    if (!desktop().confirm(changedQuestion)) {
        archive::OpenArchive(file);
        readSlot(file, changedSlot);
        return false;
    }
    archive::OpenArchive(file);
    const archive::WriteResult written = archive::WriteCard(file, changedSlot, qrecord, intent,
                                                            causale, QDateTime::currentDateTime());
    lblPosizione.setText(QString::number(written.slot));
    return true;
}

bool TfrmMagazzino::awaitBackup() {
    // Made only when there is a copy to wait for: a write with none leaves the status line
    // and the button alone.
    std::optional<ui::PassProgress> progress;
    const auto restore = qScopeGuard([this, &progress] {
        if (progress) btnAnnulla.setVisible(false);
    });
    return app().awaitBackup([&](qint64 copied, qint64 total) {
        if (!progress) {
            btnAnnulla.setVisible(true);
            progress.emplace(desktop(), *this, panInfo, kBackupWaitText, btnAnnulla);
        }
        return progress->step(copied, total);
    });
}

void TfrmMagazzino::cmdEliminaClick() {
    if (archive::Trim(lblPosizione.text()).isEmpty()) {
        desktop().message(kNoDeleteMessage);
        return;
    }
    if (!desktop().confirm(kDeleteQuestion)) return;
    if (!awaitBackup()) return;
    try {
        qrecord = archive::recordtype::blankCard();
        // The user agreed to delete the card this window shows; a card another copy saved
        // into the slot since then was never seen here, and is not blanked without a second
        // question.
        if (!writeStoredSlot(kDeleteChangedElsewhereQuestion, archive::Intent::Delete)) return;
        const QString slot = lblPosizione.text();
        showBlankedCard();
        lblPosizione.setText(slot);
        keepAsStored();
        loaded_ = qrecord;
        desktop().message(kDeletedMessage);
        setFocus(txtCodice);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::cmdEliminaClick", e);
        desktop().message(AccessMessageFor(e.systemError(), app().folder()));
    }
}

void TfrmMagazzino::btnValoreClick() {
    if (archive::Trim(txtCosto.text()).isEmpty()) txtCosto.setText(QStringLiteral("0,00"));
    if (archive::Trim(txtGiacenza.text()).isEmpty()) txtGiacenza.setText(QStringLiteral("0"));
    if (archive::Trim(txtValore.text()).isEmpty()) txtValore.setText(QStringLiteral("0,00"));
    try {
        const double valCosto = archive::RequireDecimal(txtCosto.text());
        const double valGiacenza = archive::RequireDecimal(txtGiacenza.text());
        const double valValore = valCosto * valGiacenza;
        txtValore.setText(archive::TwoDecimalText(valValore));
    } catch (const archive::ConversionError& e) {
        archive::LogCaught("TfrmMagazzino::btnValoreClick", e);
        txtCosto.setText(QStringLiteral("0,00"));
        txtGiacenza.setText(QStringLiteral("0"));
        txtValore.setText(QStringLiteral("0,00"));
    }
}

void TfrmMagazzino::btnCalcolaClick() {
    if (archive::Trim(txtPrezzo.text()).isEmpty()) txtPrezzo.setText(QStringLiteral("0,00"));
    if (archive::Trim(txtPercIva.text()).isEmpty()) txtPercIva.setText(QStringLiteral("0"));
    if (archive::Trim(txtPrezzo_con_Iva.text()).isEmpty())
        txtPrezzo_con_Iva.setText(QStringLiteral("0,00"));
    try {
        const double valPrezzo_senza_Iva = archive::RequireDecimal(txtPrezzo.text());
        const double valPercIva = archive::RequireDecimal(txtPercIva.text());
        // Replaced at once, but a box holding something that is not an amount is a sign
        // that the prices were mistyped.
        archive::RequireDecimal(txtPrezzo_con_Iva.text());
        const double valImposta = valPrezzo_senza_Iva * valPercIva / 100;
        const double valPrezzo_con_Iva = valPrezzo_senza_Iva + valImposta;
        txtPrezzo_con_Iva.setText(archive::TwoDecimalText(valPrezzo_con_Iva));
    } catch (const archive::ConversionError& e) {
        archive::LogCaught("TfrmMagazzino::btnCalcolaClick", e);
        desktop().message(kBadPriceMessage);
        txtPrezzo.setText(QStringLiteral("0,00"));
        txtPercIva.setText(QStringLiteral("0"));
        txtPrezzo_con_Iva.setText(QStringLiteral("0,00"));
        setFocus(txtPrezzo_con_Iva);
    }
}

void TfrmMagazzino::openStockDialog(const QString& mode) {
    if (archive::Trim(txtGiacenza.text()).isEmpty()) txtGiacenza.setText(QStringLiteral("0"));
    TfrmGiacenza dialog(*this);
    dialog.lblAggiunta.setText(mode);
    dialog.txtGiacenza.setText(archive::Trim(txtGiacenza.text()));
    dialog.txtTotale.setText(archive::Trim(txtGiacenza.text()));
    dialog.txtAggiunta.setText(QStringLiteral("0"));
    // A reason typed at an earlier opening is still the one the save will record.
    dialog.txtCausale.setText(causale_);
    desktop().showModal(dialog);
}

void TfrmMagazzino::btnAggiungiClick() {
    openStockDialog(TfrmGiacenza::kAdd);
}
void TfrmMagazzino::btnSottraiClick() {
    openStockDialog(TfrmGiacenza::kSubtract);
}

void TfrmMagazzino::btnMovimentiClick() {
    const QString shown = archive::Trim(lblPosizione.text());
    bool ok = false;
    const qint64 slot = shown.toLongLong(&ok);
    if (!ok || slot < 1) {
        desktop().message(kNoMovementsCardMessage);
        return;
    }
    TfrmMovimenti dialog(app());
    dialog.setSlot(slot);
    desktop().showModal(dialog);
    // After an undo the window shows the card as the archive now holds it.
    if (dialog.undone()) showSlot(slot);
}

QString TfrmMagazzino::SearchAddress(const QString& searchText) {
    // The search text is one query value: everything but the unreserved characters is
    // percent-encoded, so "&", "#", "+" and "%" reach the search engine as typed.
    return QStringLiteral("https://") + QString::fromUtf8(buildconfig::kSearchHost) +
           QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(searchText));
}

void TfrmMagazzino::cmdWebClick() {
    const QString marca = archive::Trim(txtMarca.text());
    if (marca.isEmpty()) {
        desktop().message(kNoBrandMessage);
        setFocus(txtMarca);
        return;
    }
    try {
        const QString chiave =
            SearchAddress(marca + QLatin1Char(' ') + archive::Trim(txtModello.text()));
        TMisc::Open(desktop(), QLatin1Char('"') + chiave + QLatin1Char('"'));
    } catch (const ui::DesktopError& e) {
        archive::LogCaught("TfrmMagazzino::cmdWebClick", e);
        desktop().message(kNoConnectionMessage);
    }
}

void TfrmMagazzino::FormMouseMove() {
    panInfo.setText(QString());
}

QString TfrmMagazzino::hint(const ui::Control& control) const {
    static const std::pair<const char*, const char*> hints[] = {
        {"cmdNuovo", "Prepara la schermata per la registrazione di una nuova scheda."},
        {"cmdDuplica", "Prepara la schermata per la registrazione di una nuova scheda duplicando i "
                       "dati correnti."},
        {"cmdSalva", "Salva la scheda corrente in archivio."},
        {"cmdTrova", "Trova una scheda in archivio."},
        {"cmdStampa", "Stampa la scheda corrente."},
        {"cmdEtichette", "Stampa le etichette con il codice a barre della scheda corrente."},
        {"cmdEsporta", "Esporta le schede in archivio in un file di Microsoft Excel."},
        {"cmdImporta", nullptr}, // the import's own hint, as the export window shows it
        {"cmdFile", "Allega file alla scheda corrente."},
        {"cmdWeb", "Cerca sul Web, tramite Google, informazioni relative all'articolo corrente."},
        {"cmdSottoscorta", "Visualizza l'elenco dei materiali in esaurimento."},
        {"cmdElimina", "Cancella i dati della scheda corrente."},
        {"cmdGuida", "Visualizza la pagina della guida sensibile al contesto."},
        {"cmdEsci", "Esci da questa schermata di lavoro."},
        {"cmdPrimo", "Visualizza la prima scheda in archivio."},
        {"cmdIndietro", "Visualizza la scheda precedente in archivio."},
        {"cmdAvanti", "Visualizza la scheda successiva in archivio."},
        {"cmdUltimo", "Visualizza l'ultima scheda in archivio."},
        {"btnAggiungi", "Aggiorna la giacenza aggiungendo una certa quantità."},
        {"btnSottrai", "Aggiorna la giacenza sottraendo una certa quantità."},
        {"btnMovimenti", "Visualizza i movimenti di magazzino della scheda corrente."},
        {"btnValore", "Calcola il valore totale della merce in magazzino moltiplicando il costo "
                      "per la giacenza."},
        {"btnCalcola",
         "Calcola il prezzo IVA inclusa dell'articolo corrente in base all'aliquota indicata."},
    };
    if (find(control.name()) != &control) return {};
    for (const auto& [name, text] : hints)
        if (control.name() == QLatin1String(name))
            return text ? QString::fromUtf8(text) : kImportHint;
    return {};
}

TfrmMagazzino::SlotResult TfrmMagazzino::showSlot(qint64 slot) {
    try {
        ArchiveFile file(app().archivePath());
        archive::OpenArchive(file);
        if (slot < 1 || slot > file.count()) return SlotResult::Missing;
        readSlot(file, slot);
        return SlotResult::Loaded;
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmMagazzino::showSlot", e);
        desktop().message(kAccessMessage);
        return SlotResult::Failed;
    }
}

void TfrmMagazzino::boxKeyDown(int index, ui::Key& key, QChar& keyChar) {
    if (key == ui::keys::Enter) {
        setFocus(box(card::NextBox(index)));
        return;
    }
    const card::BoxSpec& spec = card::Box(index);
    if (spec.kind == card::BoxKind::Text) return;
    ui::Edit& b = box(index);
    if (card::NumericKeyDown(spec.kind, key, keyChar, b.text())) b.setText(QString());
}

void TfrmMagazzino::boxKeyUp(int index) {
    ui::Edit& b = box(index);
    b.setText(card::CapLength(b.text(), card::Box(index).width));
}

void TfrmMagazzino::boxExit(int index) {
    const card::BoxSpec& spec = card::Box(index);
    ui::Edit& b = box(index);
    b.setText(card::ExitText(spec.kind, spec.width, b.text()));
}
