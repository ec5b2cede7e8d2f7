/*
 * Searches the archive by the criteria typed, lists the cards that match, and from that list
 * prints, makes labels or opens a card. search() reads the archive in parts, joins what they found
 * and leaves two things in step: the items in lstRecords and, in slots_, the archive slot of each
 * item. The labels depend on that match, because labelContents() reads the archive again and picks
 * its cards by slot. The window changes from the criteria to the results only after a search that
 * read the whole archive.
 */
#include "lists/TfrmTrovaMagazzino.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "lists/ListCore.h"
#include "print/Printing.h"
#include "ui/PassProgress.h"
#include "window/Messages.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>

using archive::Field;

namespace {

// The fields of the criteria boxes, in their order; their captions are the card's labels.
constexpr std::array<Field, TfrmTrovaMagazzino::kCriteria> kCriterionFields{
    Field::varCodice,       Field::varTipologia, Field::varMarca,     Field::varModello,
    Field::varDescrizione,  Field::varAccessori, Field::varFornitore, Field::varDocumento,
    Field::varCollocazione, Field::varNote,
};

QString CountText(int n) {
    return QStringLiteral("Il presente elenco contiene %1 schede.").arg(n);
}

} // namespace

// The boxes in criteria_ follow the order of kCriterionFields. search() pairs box and field by
// index, so moving an entry in one of the two lists alone would try a text against the wrong
// field.
TfrmTrovaMagazzino::TfrmTrovaMagazzino(Program& app)
    : ListWindow(app, QStringLiteral("frmTrovaMagazzino"),
                 QStringLiteral(" Trova articoli in magazzino"), 11),
      criteria_{&txtCodice,    &txtTipologia, &txtMarca,     &txtModello,      &txtDescrizione,
                &txtAccessori, &txtFornitore, &txtDocumento, &txtCollocazione, &txtNote} {
    add(panAvvio);
    for (int i = 0; i < kCriteria; ++i) {
        ui::Edit& box = criterion(i);
        add(box);
        // Enter goes on to the next criterion, round to the first.
        box.onKeyDown = [this, i](ui::Key& key, QChar&) {
            if (key == ui::keys::Enter) setFocus(criterion((i + 1) % kCriteria));
        };
    }
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &btnAnnulla, &btnCerca, &lblAttendere, &panContainer, &txtTrova, &btnTrova,
             &lstRecords, &lblTrovate, &btnStampa, &btnEtichette, &btnChiudi, &btnAnnullaLettura})
        add(*c);

    lblAttendere.setText(kWaitText);
    lblAttendere.setVisible(false);
    panContainer.setVisible(false);
    btnAnnullaLettura.setVisible(false);
    lblTrovate.setText(CountText(0));

    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    btnCerca.onMouseDown = [this] { btnCercaMouseDown(); };
    btnCerca.onClick = [this] { btnCercaClick(); };
    btnAnnulla.onClick = [this] { btnAnnullaClick(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    btnStampa.onClick = [this] { btnStampaClick(); };
    btnEtichette.onClick = [this] { btnEtichetteClick(); };
    lstRecords.onDblClick = [this] { lstRecordsDblClick(); };
    enterMovesToFind();
}

QString TfrmTrovaMagazzino::CriterionCaption(int index) {
    return QString::fromUtf8(archive::Info(CriterionField(index)).caption);
}

// An index outside the table throws std::out_of_range. A negative one does too, as the cast to
// size_t turns it into a huge number.
Field TfrmTrovaMagazzino::CriterionField(int index) {
    return kCriterionFields.at(size_t(index));
}

void TfrmTrovaMagazzino::FormShow() {
    resetFind();
    setFocus(txtCodice);
}

void TfrmTrovaMagazzino::FormClose() {
    lstRecords.clear();
    lblAttendere.setVisible(false);
}

// The window is not repainted while the pass runs: the wait label goes up as soon as the
// button is pressed.
void TfrmTrovaMagazzino::btnCercaMouseDown() {
    lblAttendere.setVisible(true);
}

// slots_ is emptied first and filled only after a full read, so a search called off or failed
// leaves no slots behind. A full read that finds nothing still shows the results, with a count of
// 0, and returns NothingFound.
lists::ListResult TfrmTrovaMagazzino::search() {
    lists::SearchCriteria criteria;
    for (int i = 0; i < kCriteria; ++i)
        criteria.add(CriterionField(i), criterion(i).text());
    lblConta = criteria.activeCount();

    ui::ItemList items;
    // In card order for now: the slot at place n belongs to the item at place n.
    std::vector<qint64> foundSlots;
    slots_.clear();
    // What each part of the pass found, joined in the order of the cards.
    struct Part {
        ui::ItemList items;
        std::vector<qint64> found;
    };
    // Sized by the same DefaultSplit() that is passed to the scan below, so that every part number
    // has its place here; at least one is made.
    std::vector<Part> parts(size_t(std::max(1, lists::DefaultSplit().parts)));
    lists::PartedVisit pass;
    pass.begin = [&](int p, qint64) { parts[size_t(p)] = Part{}; };
    // The criteria are tried on their own fields first: only the cards that meet them are
    // visited.
    const archive::CardFilter matching{criteria.fields(),
                                       [&](const archive::recordtype& r) { return criteria.matches(r); }};
    // Writes to its own part alone, since parts may be read at the same time. The shared items and
    // foundSlots are left to join.
    pass.visit = [&](int p, const archive::recordtype& r, qint64 slot) {
        Part& part = parts[size_t(p)];
        lists::AddItem(part.items, &lists::AddSearchItem, r);
        // One slot for each item added: a slot missed or doubled would shift the labels of the
        // items after it.
        part.found.push_back(slot);
        return true;
    };
    // Items and slots are appended together, which keeps them matched across parts. If part 0
    // found slots 3 and 8 and part 1 found 12, foundSlots becomes 3, 8, 12. The part is then
    // emptied, as its finds are now held in the joined lists.
    pass.join = [&](int p) {
        Part& part = parts[size_t(p)];
        items.append(std::move(part.items));
        foundSlots.insert(foundSlots.end(), part.found.begin(), part.found.end());
        part = Part{};
    };
    try {
        lstRecords.clear();
        // The label is up already when the mouse pressed "Cerca"; not so after Enter.
        lblAttendere.setVisible(true);
        // No buttons are swapped here: btnAnnulla, which closes the window at other times, is
        // itself handed to the pass for calling it off.
        ui::PassProgress progress(desktop(), *this, lblAttendere, kWaitText, btnAnnulla);
        const bool read = lists::ScanListFields(app().archivePath(), lists::DefaultSplit(), pass,
                                                std::ref(progress), &matching);
        if (!read) {
            // Called off: the criteria stay as typed, ready for another try, and nothing
            // found so far is kept.
            lblAttendere.setVisible(false);
            return {lists::ListResult::Kind::Cancelled, 0};
        }
    } catch (const archive::ArchiveError& e) {
        // The items found before the failure stay in the (hidden) list.
        archive::LogCaught("TfrmTrovaMagazzino::search", e);
        // items holds only what join has handed over so far; slots_ stays empty.
        lstRecords.setItems(std::move(items));
        desktop().message(kAccessMessage);
        return {lists::ListResult::Kind::ArchiveFailed, lstRecords.count()};
    }
    // The slots follow their items into list order, so the labels come out as listed.
    if (items.inListOrder()) {
        slots_ = std::move(foundSlots);
    } else {
        // Each entry of order is the card-order place of the item that belongs at that point of
        // the list. With slots 5, 7, 9 and order 1, 2, 0, slots_ becomes 7, 9, 5.
        const std::vector<int> order = items.listOrder();
        slots_.reserve(order.size());
        for (const int i : order)
            slots_.push_back(foundSlots[size_t(i)]);
        // The same order is applied to the items, and only now, because its numbers refer to their
        // places before the move.
        items.reorder(order);
    }
    lstRecords.setItems(std::move(items));
    lstRecords.setItemWidth(1400, true);
    lblTrovate.setText(CountText(lstRecords.count()));
    panContainer.setVisible(true);
    panAvvio.setVisible(false);
    lblAttendere.setVisible(false);
    txtTrova.setText(QString());
    setFocus(txtTrova);
    return lists::ListResult::Read(lstRecords.count());
}

void TfrmTrovaMagazzino::btnAnnullaClick() {
    close();
}
void TfrmTrovaMagazzino::btnChiudiClick() {
    close();
}

void TfrmTrovaMagazzino::btnStampaClick() {
    printList(print::kListQuestion);
}

print::ListDocument TfrmTrovaMagazzino::printDocument() const {
    return {QStringLiteral("Articoli in magazzino"), lstRecords.items(), std::nullopt};
}

// The cards are read before the sheet and copies are asked for, so a list that gives no labels is
// refused without a question.
void TfrmTrovaMagazzino::btnEtichetteClick() {
    if (lstRecords.count() == 0) {
        desktop().message(print::kEmptyListMessage);
        return;
    }
    std::vector<print::LabelContent> labels;
    try {
        // The pass lives only inside this try block, so its controls are put back before any
        // message or question that follows, also when the read throws.
        ListPass pass(*this, resultsPass(), kLabelsWaitText);
        std::optional<std::vector<print::LabelContent>> read =
            labelContents(std::ref(pass.progress()));
        // Called off: nothing is asked and nothing printed.
        if (!read) return;
        labels = std::move(*read);
    } catch (const archive::ArchiveError&) {
        desktop().message(kAccessMessage);
        return;
    }
    // A list with items can still give no labels, since labelContents() leaves out cards whose
    // code is empty or blank.
    if (labels.empty()) {
        desktop().message(print::kNoLabelsMessage);
        return;
    }
    // The sheet chosen last in the card window is preset, and the choice kept there.
    const std::optional<print::LabelRequest> request =
        print::AskForLabels(desktop(), print::kListLabelsQuestion, app().labelSheet());
    if (!request) return;
    // Decided from the two counts, before the copies are made in memory: 300 labels at 4 copies
    // would be 1,200 entries.
    if (const std::optional<QString> refused =
            print::TooManyLabels(qint64(labels.size()), request->copies)) {
        desktop().message(*refused);
        return;
    }
    labels = print::RepeatLabels(labels, request->copies);
    if (labels.empty()) return;
    print::PrintLabels(desktop().printer(), *request->format, labels);
}

// One pass meets the cards in archive order, while the labels are wanted in list order. So the
// contents are first gathered by slot, then taken out by walking slots_: with slots_ 7, 9, 5 the
// labels come out in that order. An ArchiveError is left to the caller.
std::optional<std::vector<print::LabelContent>>
TfrmTrovaMagazzino::labelContents(const archive::ReadProgress& progress) const {
    std::unordered_map<qint64, print::LabelContent> bySlot;
    bySlot.reserve(slots_.size());
    for (qint64 slot : slots_)
        bySlot.emplace(slot, print::LabelContent{});
    const bool read = lists::ScanArchive(
        app().archivePath(),
        [&](const archive::recordtype& r, qint64 slot) {
            const auto it = bySlot.find(slot);
            if (it != bySlot.end())
                it->second = print::MakeLabel(r.get(Field::varCodice), r.get(Field::varDescrizione),
                                              r.get(Field::varMarca), r.get(Field::varModello),
                                              r.get(Field::varPrezzo_con_Iva));
            return true;
        },
        progress);
    // Kept apart from an empty vector: the caller stays silent on a pass called off, but gives a
    // message when there are no labels.
    if (!read) return std::nullopt;
    std::vector<print::LabelContent> labels;
    for (qint64 slot : slots_) {
        // at() cannot miss, as every slot was put in the map above. A slot the pass did not meet
        // still has its empty label, which the test on the code drops.
        const print::LabelContent& label = bySlot.at(slot);
        if (!label.code.isEmpty() && label.code != archive::kBlankCode) labels.push_back(label);
    }
    return labels;
}

void TfrmTrovaMagazzino::lstRecordsDblClick() {
    openChosenCard(lists::kSearchItems, resultsPass());
}
