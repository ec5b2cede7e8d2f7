#include "lists/TfrmRiepilogo.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/Journal.h"
#include "archive/Numbers.h"
#include "help/HelpTopics.h"
#include "help/TfrmGuida.h"
#include "print/Printing.h"
#include "ui/PassProgress.h"

#include <QScopeGuard>

#include <exception>
#include <functional>

using archive::Field;

TfrmRiepilogo::TfrmRiepilogo(Program& app, InventoryChoice choice)
    : ListWindow(app, QStringLiteral("frmRiepilogo"),
                 QStringLiteral(" Stockaro - Visualizzazione Inventario"), 12),
      choice_(std::move(choice)) {
    lblTotale.setText(QStringLiteral("0,00"));
    panInfo.setText(QStringLiteral("Il presente inventario contiene 0 articoli."));
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &titTipologia, &lblMovimenti, &txtTrova, &btnTrova, &imgGuida, &lstRecords, &lblTotale,
             &panInfo, &btnStampa, &btnEsci, &btnAnnulla})
        add(*c);
    btnAnnulla.setVisible(false);
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    btnStampa.onClick = [this] { btnStampaClick(); };
    btnEsci.onClick = [this] { btnEsciClick(); };
    imgGuida.onClick = [this] { imgGuidaClick(); };
}

QString TfrmRiepilogo::TotalText(double total) {
    return QStringLiteral("€ ") +
           archive::CompleteDecimals(archive::FormatDecimal(archive::Rounder(total, 4)));
}

QString TfrmRiepilogo::DatedText(const QDate& day, const std::optional<QDate>& journalStart) {
    const QString asked = QStringLiteral("Inventario al ") + archive::DayText(day);
    if (!journalStart)
        return asked + QStringLiteral(": nessun movimento registrato, giacenze attuali.");
    if (day < *journalStart)
        return asked + QStringLiteral(": i movimenti sono registrati solo dal %1, giacenze a "
                                      "quella data.")
                           .arg(archive::DayText(*journalStart));
    return asked +
           QStringLiteral(". Movimenti registrati dal %1.").arg(archive::DayText(*journalStart));
}

void TfrmRiepilogo::FormShow() {
    resetFind();
    // An inventory called off while it was being built has nothing to show: the view goes,
    // back to the choice of the category.
    if (fillList().kind == lists::ListResult::Kind::Cancelled) close();
}

lists::ListResult TfrmRiepilogo::fillList() {
    lblTotale.setText(QStringLiteral("0,00"));
    const QString choice = choice_.category.text();
    const bool allItems = archive::Trim(choice).isEmpty();
    titTipologia.setText(allItems ? kAllItems : archive::Trim(choice));
    const lists::CategoryFilter category(choice);
    // Without a day, today's archive as it is; with one, the archive as the stock book says
    // it stood at the end of that day.
    day_ = archive::ParseDay(choice_.day.text());
    lblMovimenti.setText(QString());

    ui::ItemList items(&lists::ExpandInventoryItem, &lists::ExpandInventoryPrefix);
    double total = 0;
    int summed = 0;
    // What each part of the pass found: its items, and the values to add up. The values
    // are added in the order of the cards once the parts are joined, so the total is the
    // same to the last digit as a pass from the first card to the last makes it.
    struct Part {
        ui::ItemList items{&lists::ExpandInventoryItem, &lists::ExpandInventoryPrefix};
        std::vector<double> values;
    };
    std::vector<Part> parts(size_t(std::max(1, split_.parts)));
    const auto takeInto = [&](Part& part, const archive::recordtype& r) {
        if (!allItems && !category.matches(r)) return;
        lists::AddItem(part.items, &lists::AddInventoryFields, r);
        // The value stored with the card, as the card window last worked it out: at a
        // past day, the value saved with the stock and cost of then.
        part.values.push_back(archive::RequireDecimalBytes(r.raw(Field::varValore)));
    };
    const auto joinPart = [&](int p) {
        Part& part = parts[size_t(p)];
        items.append(std::move(part.items));
        for (const double value : part.values)
            total += value;
        summed += int(part.values.size());
        // Summed, a part's values are of no more use: their memory goes before the sort.
        part = Part{};
    };
    std::optional<lists::ListResult::Kind> stop;
    try {
        lstRecords.clear();
        // For the length of the pass the status line tells how much is read, and "Annulla"
        // stands where "Esci" is: calling the building off closes the view all the same.
        const ui::CancelInPlace buttons(btnEsci, btnAnnulla);
        ui::PassProgress progress(desktop(), *this, panInfo, kWaitText, btnAnnulla);
        lists::PartedVisit pass;
        // Every card gives an item of some 40 bytes, rarely over a hundred: room made at
        // once spares the list being copied as it grows, and the room no item is written in
        // is never given memory.
        if (allItems)
            pass.begin = [&](int p, qint64 records) {
                parts[size_t(p)].items.reserve(size_t(records), size_t(records) * 124);
                parts[size_t(p)].values.reserve(size_t(records));
            };
        pass.join = joinPart;
        bool read = true;
        if (day_) {
            lblMovimenti.setText(DatedText(*day_, archive::JournalStart(app().archivePath())));
            // The stock book and the cards are read under one lock, so that no change falls
            // between the two reads: the book once, keeping what the cards are to be taken
            // back to, then the cards in parts as for today's inventory.
            archive::ArchiveFile file(app().archivePath());
            archive::OpenArchive(file);
            const archive::ArchiveFile::ExclusiveScope scope(file);
            const archive::ChangesAfter changes(app().archivePath(), *day_, file.count());
            pass.visit = [&](int p, const archive::recordtype& r, qint64 slot) {
                if (!changes.touches(slot)) {
                    takeInto(parts[size_t(p)], r);
                    return true;
                }
                archive::recordtype then = r;
                if (changes.takeBack(then, slot)) takeInto(parts[size_t(p)], then);
                return true;
            };
            read = lists::ScanArchiveInParts(app().archivePath(), split_, pass, std::ref(progress),
                                             &file);
        } else {
            pass.visit = [&](int p, const archive::recordtype& r, qint64) {
                takeInto(parts[size_t(p)], r);
                return true;
            };
            read = lists::ScanArchiveInParts(app().archivePath(), split_, pass, std::ref(progress));
        }
        if (!read) return {lists::ListResult::Kind::Cancelled, 0};
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmRiepilogo::fillList", e);
        stop = lists::ListResult::Kind::ArchiveFailed;
    } catch (const archive::ConversionError& e) {
        archive::LogCaught("TfrmRiepilogo::fillList", e);
        stop = lists::ListResult::Kind::BadValue;
    }
    if (stop) {
        // A card whose value is not a number, or an archive that cannot be read, ends the
        // building there: what was listed stays, with the plain running total.
        lstRecords.setItems(std::move(items));
        if (summed > 0) lblTotale.setText(archive::FormatDecimal(total));
        panInfo.setText(kIncomplete);
        panInfo.setColor(0xDC143C);
        desktop().message(kIncomplete);
        return {*stop, lstRecords.count()};
    }
    lstRecords.setItems(std::move(items));
    lstRecords.setItemWidth(1400, true);
    lblTotale.setText(TotalText(total));
    panInfo.setText(
        QStringLiteral("Il presente inventario contiene %1 articoli.").arg(lstRecords.count()));
    setFocus(txtTrova);
    return lists::ListResult::Read(lstRecords.count());
}

void TfrmRiepilogo::FormClose() {
    lstRecords.clear();
    if (choice_.onClosed) choice_.onClosed();
}

void TfrmRiepilogo::btnStampaClick() {
    printList(print::kInventoryQuestion);
}

print::ListDocument TfrmRiepilogo::printDocument() const {
    const QString dated = day_ ? QStringLiteral(" - al ") + archive::DayText(*day_) : QString();
    return {QStringLiteral("Inventario merce - Tipologia: ") + archive::Trim(titTipologia.text()) +
                dated,
            lstRecords.items(),
            QStringLiteral("VALORE TOTALE: ") + archive::Trim(lblTotale.text())};
}

void TfrmRiepilogo::btnEsciClick() {
    close();
}

void TfrmRiepilogo::imgGuidaClick() {
    TfrmGuida guida(app());
    guida.showTopic(InventoryTopic());
    desktop().showModal(guida);
}
