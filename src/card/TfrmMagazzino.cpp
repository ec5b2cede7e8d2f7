#include "card/TfrmMagazzino.h"

#include "app/Application.h"
#include "app/Messages.h"
#include "app/TfrmAvvio.h"
#include "archive/ArchiveFile.h"
#include "archive/Numbers.h"

#include <exception>

using archive::ArchiveFile;
using archive::Field;

TfrmMagazzino::TfrmMagazzino(Application& app)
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

    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    cmdPrimo.onClick = [this] { cmdPrimoClick(); };
    cmdIndietro.onClick = [this] { cmdIndietroClick(); };
    cmdAvanti.onClick = [this] { cmdAvantiClick(); };
    cmdUltimo.onClick = [this] { cmdUltimoClick(); };
    cmdEsci.onClick = [this] { cmdEsciClick(); };
    cmdNuovo.onClick = [this] { cmdNuovoClick(); };
}

std::array<ui::Image*, 12> TfrmMagazzino::commandColumn() {
    return {&cmdNuovo, &cmdDuplica, &cmdSalva,       &cmdTrova,   &cmdStampa, &cmdEsporta,
            &cmdFile,  &cmdWeb,     &cmdSottoscorta, &cmdElimina, &cmdGuida,  &cmdEsci};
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
    makeBlankCard();
}

void TfrmMagazzino::FormClose() {
    // Closing only hides the card window; it lives on until the program ends, and the
    // next showing starts from a blank card.
    app().frmAvvio().show();
    hide();
}

void TfrmMagazzino::cmdEsciClick() {
    close();
}

void TfrmMagazzino::cmdNuovoClick() {
    makeBlankCard();
}

void TfrmMagazzino::makeBlankCard() {
    for (int i = 0; i < card::kBoxCount; ++i)
        box(i).setText(card::ZeroText(card::Box(i).kind));
    for (ui::Label* l : {&lblFile01, &lblFile02, &lblFile03, &lblDesc01, &lblDesc02, &lblDesc03,
                         &lblCartella, &lblCartellaDesc})
        l->setText(QString());
    lblPosizione.setText(QString());
    setFocus(txtCodice);
}

void TfrmMagazzino::LoadCard(const archive::recordtype& record, qint64 slot) {
    for (const archive::FieldInfo& f : archive::Fields())
        fieldControl(f.field).setText(archive::Trim(record.get(f.field)));
    lblPosizione.setText(QString::number(slot));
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

// Each navigation command opens the archive, reads at most one slot and closes it again
// before any message is shown. Whatever fails on the way (no archive can be opened or
// created, a read past the end, a damaged slot number) ends the command with the access
// message; what was done before the failure stays done. The step returns true when the
// archive turned out to hold no card.
void TfrmMagazzino::navigate(const std::function<bool(ArchiveFile&)>& step) {
    try {
        bool empty = false;
        {
            ArchiveFile file(app().archivePath());
            file.open();
            empty = step(file);
        }
        if (empty) desktop().message(kEmptyArchiveMessage);
    } catch (const std::exception&) {
        desktop().message(kAccessMessage);
    }
}

void TfrmMagazzino::cmdPrimoClick() {
    navigate([this](ArchiveFile& file) {
        if (file.count() == 0) return true;
        readSlot(file, 1);
        return false;
    });
}

void TfrmMagazzino::cmdUltimoClick() {
    navigate([this](ArchiveFile& file) {
        const qint64 n = file.count();
        if (n == 0) return true;
        readSlot(file, n);
        return false;
    });
}

void TfrmMagazzino::cmdAvantiClick() {
    navigate([this](ArchiveFile& file) {
        if (archive::Trim(lblPosizione.text()).isEmpty()) lblPosizione.setText(QStringLiteral("0"));
        const qint64 s = shownSlot();
        const qint64 n = file.count();
        if (n == 0) {
            lblPosizione.setText(QString());
            return true;
        }
        // On the last card, or past the end, the card stays as it is.
        if (s < n) readSlot(file, s + 1);
        return false;
    });
}

void TfrmMagazzino::cmdIndietroClick() {
    navigate([this](ArchiveFile& file) {
        const QString s = archive::Trim(lblPosizione.text());
        if (s == QLatin1String("1")) return false; // already on the first card: nothing to say
        if (file.count() == 0) return true;
        readSlot(file, s.isEmpty() ? 1 : shownSlot() - 1);
        return false;
    });
}

TfrmMagazzino::SlotResult TfrmMagazzino::showSlot(qint64 slot) {
    try {
        ArchiveFile file(app().archivePath());
        file.open();
        if (slot < 1 || slot > file.count()) return SlotResult::Missing;
        readSlot(file, slot);
        return SlotResult::Loaded;
    } catch (const std::exception&) {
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
