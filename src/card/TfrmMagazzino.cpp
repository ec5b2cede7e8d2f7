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
      store_(card::StoreOf(app)),
      boxes_{&txtCodice,    &txtTipologia, &txtMarca,          &txtModello,      &txtDescrizione,
             &txtAccessori, &txtFornitore, &txtRecapiti,       &txtData,         &txtDocumento,
             &txtOrdine,    &txtGiacenza,  &txtSottoscorta,    &txtCosto,        &txtValore,
             &txtPrezzo,    &txtPercIva,   &txtPrezzo_con_Iva, &txtCollocazione, &txtNote} {
    for (int i = 0; i < card::kBoxCount; ++i) {
        ui::Edit& b = box(i);
        b.setText(archive::ZeroText(card::Box(i).field));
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

card::Card TfrmMagazzino::shownCard() const {
    card::Card card;
    for (const archive::FieldInfo& f : archive::Fields())
        card.setText(f.field, fieldControl(f.field).text());
    return card;
}

void TfrmMagazzino::showCard(const card::Card& card) {
    for (const archive::FieldInfo& f : archive::Fields())
        fieldControl(f.field).setText(card.text(f.field));
}

void TfrmMagazzino::keepAsStored() {
    stored_ = shownCard();
}

bool TfrmMagazzino::modified() const {
    return !shownCard().sameAs(stored_);
}

TfrmMagazzino::Edits TfrmMagazzino::askAboutEdits() {
    if (!modified()) return Edits::None;
    switch (desktop().ask(kUnsavedQuestion)) {
    case ui::Answer::Yes: {
        const SaveOutcome::Kind k = save().kind;
        return k == SaveOutcome::Kind::Saved || k == SaveOutcome::Kind::Inserted ? Edits::Saved
                                                                                  : Edits::Stay;
    }
    case ui::Answer::No:
        return Edits::NotSaved;
    case ui::Answer::Cancel:
        break;
    }
    return Edits::Stay;
}

bool TfrmMagazzino::leaveCard() {
    return askAboutEdits() != Edits::Stay;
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
    const std::optional<qint64> stored = shownSlot();
    {
        TfrmImporta importa(app());
        desktop().showModal(importa);
    }
    // The slot is read again, since an update by code may have changed its card; a card
    // not stored (or a slot gone meanwhile) leaves a blank card.
    if (stored && showSlot(*stored) != SlotResult::Missing) return;
    makeBlankCard();
}

std::vector<print::LabelledValue> TfrmMagazzino::printFields() const {
    return card::PrintedFields(shownCard());
}

void TfrmMagazzino::cmdStampaClick() {
    // What is printed is what is shown; edits not saved are asked about first, so a
    // printed card is never taken for the stored one by mistake.
    if (askAboutEdits() == Edits::Stay) return;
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
    if (askAboutEdits() == Edits::Stay) return;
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
    std::optional<card::StoredCard> found;
    {
        btnAnnulla.setVisible(true);
        const auto restore = qScopeGuard([this] { btnAnnulla.setVisible(false); });
        ui::PassProgress progress(desktop(), *this, panInfo, kCodeWaitText, btnAnnulla);
        const card::Result<std::optional<card::StoredCard>> read =
            store_->lastWithCode(code, std::ref(progress));
        if (read.cancelled()) {
            // Called off: the code goes back into its box, ready for another try.
            txtCercaCodice.setText(code);
            setFocus(txtCercaCodice);
            return CodeResult::Cancelled;
        }
        if (!read) {
            desktop().message(kAccessMessage);
            setFocus(txtCercaCodice);
            return CodeResult::Failed;
        }
        found = *read;
    }
    if (found) {
        LoadCard(found->record, found->slot);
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
    const std::array<std::pair<ui::Label*, ui::Label*>, 3> attachments{
        {{&lblFile01, &lblDesc01}, {&lblFile02, &lblDesc02}, {&lblFile03, &lblDesc03}}};
    TfrmAllegaCartella dialog(app(), [&](const TfrmAllegaCartella::Attachments& chosen) {
        for (size_t i = 0; i < attachments.size(); ++i) {
            attachments[i].first->setText(chosen[i].path);
            attachments[i].second->setText(chosen[i].description);
        }
    });
    dialog.lblMemory.setText(QStringLiteral("magazzino"));
    for (int i = 0; i < 3; ++i) {
        dialog.path(i).setText(archive::Trim(attachments[size_t(i)].first->text()));
        dialog.description(i).setText(archive::Trim(attachments[size_t(i)].second->text()));
    }
    desktop().showModal(dialog);
}

void TfrmMagazzino::makeBlankCard() {
    showCard(card::Card());
    lblPosizione.setText(QString());
    causale_.clear();
    keepAsStored();
    loaded_.reset();
    setFocus(txtCodice);
}

void TfrmMagazzino::LoadCard(const archive::recordtype& record, qint64 slot) {
    showCard(card::Card::FromRecord(record));
    lblPosizione.setText(QString::number(slot));
    // A reason typed for another card does not follow the user to this one.
    causale_.clear();
    keepAsStored();
    loaded_ = record;
}

std::optional<qint64> TfrmMagazzino::shownSlot() const {
    const QString shown = archive::Trim(lblPosizione.text());
    if (shown.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 s = shown.toLongLong(&ok);
    // A damaged slot number names no card: -1 is refused by every read and write.
    return ok ? s : -1;
}

// Each navigation command counts the cards to find the one to show. Only when another card
// is to be shown is the user asked about the edits of this one, and the move decided again
// when the answer saved this card, which may now be a new one. Whatever fails on the
// way (no archive can be opened or created, a slot that holds no card) ends the command with
// the access message; what was done before the failure stays done.
void TfrmMagazzino::navigate(const std::function<Move(qint64 count)>& decide) {
    const auto decideNow = [&]() -> std::optional<Move> {
        const card::Result<qint64> count = store_->count();
        if (!count) return std::nullopt;
        return decide(*count);
    };
    std::optional<Move> move = decideNow();
    if (!move) {
        desktop().message(kAccessMessage);
        return;
    }
    if (move->empty) {
        desktop().message(kEmptyArchiveMessage);
        return;
    }
    if (move->slot == 0) return;
    if (move->slot < 0) {
        desktop().message(kAccessMessage);
        return;
    }
    const Edits edits = askAboutEdits();
    if (edits == Edits::Stay) return;
    // Saved, the card may now have a slot of its own to move from.
    if (edits == Edits::Saved) move = decideNow();
    if (!move) {
        desktop().message(kAccessMessage);
        return;
    }
    if (move->slot != 0 && showSlot(move->slot) == SlotResult::Missing)
        desktop().message(kAccessMessage);
}

void TfrmMagazzino::cmdPrimoClick() {
    navigate([](qint64 n) { return n == 0 ? Move{0, true} : Move{1, false}; });
}

void TfrmMagazzino::cmdUltimoClick() {
    navigate([](qint64 n) { return n == 0 ? Move{0, true} : Move{n, false}; });
}

void TfrmMagazzino::cmdAvantiClick() {
    navigate([this](qint64 n) {
        const qint64 s = shownSlot().value_or(0);
        if (s < 0) return Move{-1, false};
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
        const std::optional<qint64> s = shownSlot();
        if (s == 1) return Move{}; // already on the first card: nothing to say
        if (n == 0) return Move{0, true};
        // A slot number of 0 or a damaged one names no card: the access message.
        if (!s) return Move{1, false};
        return Move{*s > 0 ? *s - 1 : -1, false};
    });
}

void TfrmMagazzino::cmdDuplicaClick() {
    if (!shownSlot()) {
        desktop().message(kNoDuplicateMessage);
        return;
    }
    lblPosizione.setText(QString());
    loaded_.reset();
    // Only proves that the archive can be reached before the user types on.
    if (!store_->count()) {
        desktop().message(kAccessMessage);
        return;
    }
    setFocus(txtCodice);
    desktop().message(kDuplicatedMessage);
}

TfrmMagazzino::SaveOutcome TfrmMagazzino::save() {
    using Kind = SaveOutcome::Kind;
    const card::Card shown = shownCard();
    if (const std::optional<card::Refusal> refused = card::SaveRefusal(shown)) {
        desktop().message(refused->message);
        setFocus(fieldControl(refused->field));
        return {Kind::Refused};
    }
    if (!awaitBackup()) return {Kind::Cancelled};
    const std::optional<qint64> slot = shownSlot();
    card::SaveResult saved =
        card::SaveCard(*store_, shown, slot, loaded_ ? &*loaded_ : nullptr, causale_);
    if (saved.kind == card::SaveResult::Kind::Refused) {
        desktop().message(saved.refusal->message);
        setFocus(fieldControl(saved.refusal->field));
        return {Kind::Refused};
    }
    // Whatever came of the write, the boxes show the card as Save tidied it.
    showCard(saved.card);
    if (saved.kind == card::SaveResult::Kind::ChangedElsewhere) {
        // Asked with the archive closed: nobody waits on this copy while the user reads.
        if (!desktop().confirm(kChangedElsewhereQuestion)) {
            showSlot(*slot);
            return {Kind::Reloaded};
        }
        saved = card::SaveCard(*store_, saved.card, slot, nullptr, causale_);
    }
    if (saved.kind == card::SaveResult::Kind::Failed) {
        desktop().message(AccessMessageFor(saved.systemError, app().folder()));
        return {Kind::ArchiveFailed, saved.systemError};
    }
    lblPosizione.setText(QString::number(saved.slot));
    // The reason went with this save; the next one needs its own.
    causale_.clear();
    keepAsStored();
    loaded_ = saved.card.record();
    const bool inserted = saved.kind == card::SaveResult::Kind::Inserted;
    desktop().message(inserted ? kInsertedMessage : kSavedMessage);
    return {inserted ? Kind::Inserted : Kind::Saved, 0, saved.slot};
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
    const std::optional<qint64> slot = shownSlot();
    if (!slot) {
        desktop().message(kNoDeleteMessage);
        return;
    }
    if (!desktop().confirm(kDeleteQuestion)) return;
    if (!awaitBackup()) return;
    const archive::recordtype blank = archive::recordtype::blankCard();
    // The user agreed to delete the card this window shows; a card another copy saved into
    // the slot since then was never seen here, and is not blanked without a second question.
    // A deletion carries no reason of its own.
    card::Result<card::Written> written = store_->write(
        slot, blank, loaded_ ? &*loaded_ : nullptr, archive::Intent::Delete, QString());
    if (written && written->changedElsewhere) {
        if (!desktop().confirm(kDeleteChangedElsewhereQuestion)) {
            showSlot(*slot);
            return;
        }
        written = store_->write(slot, blank, nullptr, archive::Intent::Delete, QString());
    }
    if (!written) {
        desktop().message(AccessMessageFor(written.systemError(), app().folder()));
        return;
    }
    makeBlankCard();
    showCard(card::Card::Blanked());
    lblPosizione.setText(QString::number(*slot));
    keepAsStored();
    loaded_ = blank;
    desktop().message(kDeletedMessage);
    setFocus(txtCodice);
}

void TfrmMagazzino::btnValoreClick() {
    card::Card card = shownCard();
    card.workOutValue();
    showCard(card);
}

void TfrmMagazzino::btnCalcolaClick() {
    card::Card card = shownCard();
    const bool worked = card.workOutPriceWithVat();
    showCard(card);
    if (worked) return;
    desktop().message(kBadPriceMessage);
    setFocus(txtPrezzo_con_Iva);
}

void TfrmMagazzino::openStockDialog(const QString& mode) {
    if (archive::Trim(txtGiacenza.text()).isEmpty())
        txtGiacenza.setText(archive::ZeroText(Field::varGiacenza));
    // "Applica e chiudi" puts the new stock into its box and the reason beside it: both are
    // the card's until it is saved.
    TfrmGiacenza dialog(app(), [this](const QString& stock, const QString& causale) {
        txtGiacenza.setText(stock);
        causale_ = causale;
    });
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
    const std::optional<qint64> slot = shownSlot();
    if (!slot || *slot < 1) {
        desktop().message(kNoMovementsCardMessage);
        return;
    }
    // The list and its undo are of the stored card: edits not saved are asked about first,
    // so an undo never drops them without a word.
    if (askAboutEdits() == Edits::Stay) return;
    TfrmMovimenti dialog(app());
    dialog.setSlot(*slot);
    desktop().showModal(dialog);
    // After an undo the window shows the card as the archive now holds it.
    if (dialog.undone()) showSlot(*slot);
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
    const card::Result<std::optional<card::StoredCard>> read = store_->load(slot);
    if (!read) {
        desktop().message(kAccessMessage);
        return SlotResult::Failed;
    }
    if (!*read) return SlotResult::Missing;
    LoadCard((*read)->record, slot);
    return SlotResult::Loaded;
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
