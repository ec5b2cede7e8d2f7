#include "lists/TfrmSottoscorta.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "lists/ListCore.h"
#include "print/Printing.h"
#include "ui/PassProgress.h"

#include <QScopeGuard>

#include <exception>
#include <functional>

TfrmSottoscorta::TfrmSottoscorta(Program& app)
    : ListWindow(app, QStringLiteral("frmSottoscorta"), QStringLiteral(" Materiali in Esaurimento"),
                 11) {
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &txtTrova, &btnTrova, &lstRecords, &lblAttendere, &btnStampa, &btnChiudi, &btnAnnulla})
        add(*c);
    lblAttendere.setText(kWaitText);
    lblAttendere.setVisible(false);
    btnAnnulla.setVisible(false);
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    btnStampa.onClick = [this] { btnStampaClick(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    lstRecords.onDblClick = [this] { lstRecordsDblClick(); };
    enterMovesToFind();
}

void TfrmSottoscorta::FormShow() {
    resetFind();
    // A list called off while it was being built has nothing to show: the window goes.
    if (fillList().kind == lists::ListResult::Kind::Cancelled) close();
}

lists::ListResult TfrmSottoscorta::fillList() {
    ui::ItemList items;
    skipped = 0;
    // What each part of the pass found, joined in the order of the cards.
    struct Part {
        ui::ItemList items;
        int skipped = 0;
    };
    std::vector<Part> parts(size_t(std::max(1, lists::DefaultSplit().parts)));
    lists::PartedVisit pass;
    pass.begin = [&](int p, qint64) { parts[size_t(p)] = Part{}; };
    // The stock and the threshold are looked at first: a card well stocked is passed over.
    const archive::CardFilter notStocked{
        {archive::Field::varGiacenza, archive::Field::varSottoscorta},
        [](const archive::recordtype& r) { return lists::IsLowStock(r) != false; }};
    pass.visit = [&](int p, const archive::recordtype& r, qint64) {
        // A card whose stock or threshold is not a number cannot be judged: it is passed
        // over, and the cards after it are still looked at.
        Part& part = parts[size_t(p)];
        const std::optional<bool> low = lists::IsLowStock(r);
        if (!low)
            ++part.skipped;
        else if (*low)
            lists::AddItem(part.items, &lists::AddLowStockItem, r);
        return true;
    };
    pass.join = [&](int p) {
        Part& part = parts[size_t(p)];
        items.append(std::move(part.items));
        skipped += part.skipped;
        part = Part{};
    };
    try {
        lstRecords.clear();
        // For the length of the pass the wait label is up and "Annulla" stands where
        // "Chiudi" is: calling the building off closes the window all the same.
        lblAttendere.setVisible(true);
        const auto hideWait = qScopeGuard([this] { lblAttendere.setVisible(false); });
        const ui::CancelInPlace buttons(btnChiudi, btnAnnulla);
        ui::PassProgress progress(desktop(), *this, lblAttendere, kWaitText, btnAnnulla);
        const bool read = lists::ScanListFields(app().archivePath(), lists::DefaultSplit(), pass,
                                                std::ref(progress), &notStocked);
        if (!read) {
            skipped = 0;
            return {lists::ListResult::Kind::Cancelled, 0};
        }
    } catch (const archive::ArchiveError& e) {
        // The archive cannot be read: what was found so far is listed, without a message.
        archive::LogCaught("TfrmSottoscorta::fillList", e);
        lstRecords.setItems(std::move(items));
        return {lists::ListResult::Kind::ArchiveFailed, lstRecords.count(), skipped};
    }
    lstRecords.setItems(std::move(items));
    lstRecords.setItemWidth(1400, true);
    setFocus(txtTrova);
    return lists::ListResult::Read(lstRecords.count(), skipped);
}

void TfrmSottoscorta::FormClose() {
    lstRecords.clear();
}

void TfrmSottoscorta::btnStampaClick() {
    printList(print::kListQuestion);
}

print::ListDocument TfrmSottoscorta::printDocument() const {
    return {QStringLiteral("Materiali in esaurimento"), lstRecords.items(), std::nullopt};
}

void TfrmSottoscorta::btnChiudiClick() {
    close();
}

void TfrmSottoscorta::lstRecordsDblClick() {
    openChosenCard(lists::kLowStockItems, {lblAttendere, btnAnnulla, btnChiudi});
}
