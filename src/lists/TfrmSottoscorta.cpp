#include "lists/TfrmSottoscorta.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "lists/ListCore.h"
#include "print/Printing.h"

#include <exception>

TfrmSottoscorta::TfrmSottoscorta(Program& app)
    : ListWindow(app, QStringLiteral("frmSottoscorta"), QStringLiteral(" Materiali in Esaurimento"),
                 11) {
    for (ui::Control* c : std::initializer_list<ui::Control*>{&txtTrova, &btnTrova, &lstRecords,
                                                              &btnStampa, &btnChiudi})
        add(*c);
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    btnStampa.onClick = [this] { btnStampaClick(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    lstRecords.onDblClick = [this] { lstRecordsDblClick(); };
    enterMovesToFind();
}

void TfrmSottoscorta::FormShow() {
    resetFind();
    fillList();
}

lists::ListResult TfrmSottoscorta::fillList() {
    ui::ItemList items;
    skipped = 0;
    try {
        lstRecords.clear();
        lists::ScanArchive(app().archivePath(), [&](const archive::recordtype& r, qint64) {
            // A card whose stock or threshold is not a number cannot be judged: it is
            // passed over, and the cards after it are still looked at.
            const std::optional<bool> low = lists::IsLowStock(r);
            if (!low)
                ++skipped;
            else if (*low)
                lists::AddItem(items, &lists::AddLowStockItem, r);
            return true;
        });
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
    openChosenCard(lists::kLowStockItems);
}
