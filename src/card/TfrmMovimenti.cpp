/*
 * Shows the recorded stock movements of one card, newest first, and from there undoes the card's
 * last change or prints the list. Opening the window and a successful undo both go through load(),
 * which fills rows_; the undo question, the state of the buttons and the printed page are all
 * taken from those rows. The card number has to be set before the window is shown, since load()
 * reads by slot_. Reading the movements and waiting for a backup both borrow lblInizio for their
 * progress and put btnAnnullaLettura in the place of btnChiudi.
 */
#include "card/TfrmMovimenti.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/JournalWrite.h"
#include "archive/Numbers.h"
#include "ui/PassProgress.h"
#include "window/Messages.h"

#include <QScopeGuard>

#include <functional>
#include <optional>

using archive::JournalRow;

namespace {

// Only a gain needs its sign added: 5 gives "+5", while -3 already carries its minus and 0 stays
// "0".
QString Signed(qint64 n) {
    return n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n);
}

// The three texts go in with a single arg() call, so a percent sign inside one of them is not
// taken for a place marker.
QString UndoQuestion(const JournalRow& row) {
    return QStringLiteral("Attenzione: la scheda tornerà com'era prima dell'ultima modifica "
                          "registrata (%1 del %2 alle %3).\r\n\r\nSi vuole proprio annullare "
                          "l'ultima modifica?")
        .arg(archive::MovementName(row.kind), archive::DayText(row.when.date()),
             row.when.time().toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

TfrmMovimenti::TfrmMovimenti(Program& app)
    : Window(app, QStringLiteral("frmMovimenti"), QStringLiteral(" Movimenti di magazzino")),
      store_(card::StoreOf(app)) {
    grdMovimenti.setColCount(kColumns);
    // The order here must match the order of the texts in RowTexts(), which fills the cells by
    // position.
    const std::pair<const char*, int> columns[kColumns] = {{"Data", 110},     {"Ora", 90},
                                                           {"Tipo", 130},     {"Variazione", 100},
                                                           {"Giacenza", 100}, {"Causale", 330}};
    for (int c = 0; c < kColumns; ++c) {
        grdMovimenti.setHeading(c, QString::fromUtf8(columns[c].first));
        grdMovimenti.setColWidth(c, columns[c].second);
    }
    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&lblScheda, &lblInizio, &grdMovimenti, &btnAnnulla,
                                             &btnStampa, &btnChiudi, &btnAnnullaLettura})
        add(*c);
    // Hidden except during a wait. It gets no onClick here, because it is handed to PassProgress
    // for as long as the wait lasts.
    btnAnnullaLettura.setVisible(false);
    onShow = [this] { FormShow(); };
    btnAnnulla.onClick = [this] { btnAnnullaClick(); };
    btnStampa.onClick = [this] { btnStampaClick(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
}

// Gives one text for each column, in the order of the headings. The grid and printDocument() both
// use it, and the latter picks the texts by index, so a column moved here must be moved there too.
std::vector<QString> TfrmMovimenti::RowTexts(const JournalRow& row) {
    return {archive::DayText(row.when.date()), row.when.time().toString(QStringLiteral("HH:mm:ss")),
            archive::MovementName(row.kind),   Signed(row.variation),
            QString::number(row.stock),        row.causale};
}

// The new rows wait in locals and reach rows_ only after every read has succeeded, so a reading
// called off leaves the previous rows and grid as they were.
TfrmMovimenti::Loaded TfrmMovimenti::load() {
    std::vector<JournalRow> rows;
    std::optional<QDate> start;
    QString heading;
    // Any read that fails leaves the list empty with the access message.
    const auto failed = [&] {
        rows_.clear();
        desktop().message(kAccessMessage);
        return Loaded::Failed;
    };
    const card::Result<std::optional<card::StoredCard>> shown = store_->load(slot_);
    if (!shown) return failed();
    // A slot with no stored card is not a failure: the heading stays empty and the movements are
    // still read.
    if (*shown)
        heading = QStringLiteral("Scheda %1 - %2")
                      .arg(slot_)
                      .arg(archive::Trim((*shown)->record.get(archive::Field::varCodice)));
    {
        // The block ends both helpers before lblInizio, which they use meanwhile, gets its final
        // text below.
        const ui::CancelInPlace buttons(btnChiudi, btnAnnullaLettura);
        ui::PassProgress progress(desktop(), *this, lblInizio, kWaitText, btnAnnullaLettura);
        // std::ref passes this very progress object instead of a copy.
        card::Result<std::vector<JournalRow>> read = store_->movementsOf(slot_, std::ref(progress));
        // Tested before the failure check, so that a reading the user called off brings no access
        // message.
        if (read.cancelled()) return Loaded::Cancelled;
        if (!read) return failed();
        rows = std::move(*read);
    }
    const card::Result<std::optional<QDate>> since = store_->recordedSince();
    if (!since) return failed();
    start = *since;
    rows_ = std::move(rows);
    // Puts the newest row at the front, where btnAnnullaClick() takes the one to describe in its
    // question.
    std::reverse(rows_.begin(), rows_.end());
    lblScheda.setText(heading);
    if (!start)
        lblInizio.setText(QStringLiteral("Nessun movimento registrato in archivio."));
    else
        lblInizio.setText(QStringLiteral("Movimenti registrati dal %1: le modifiche precedenti "
                                         "non sono registrate.")
                              .arg(archive::DayText(*start)));
    std::vector<QString> cells;
    // The grid takes one flat list, row after row: 3 movements make 18 cells, and the second
    // movement starts at cell 6.
    cells.reserve(rows_.size() * kColumns);
    for (const JournalRow& r : rows_)
        for (QString& t : RowTexts(r))
            cells.push_back(std::move(t));
    grdMovimenti.setRows(int(rows_.size()), std::move(cells));
    btnAnnulla.setEnabled(!rows_.empty());
    btnStampa.setEnabled(!rows_.empty());
    return Loaded::Shown;
}

// Clears the undo mark at each showing, so undone() speaks only of the current one. After a failed
// read the window stays open.
void TfrmMovimenti::FormShow() {
    undone_ = false;
    // Called off, the list has nothing to show: the window goes.
    if (load() == Loaded::Cancelled) {
        close();
        return;
    }
    setFocus(grdMovimenti);
}

// Asks first, then waits for a running backup, then undoes; a refusal or a wait given up returns
// before the store is touched.
void TfrmMovimenti::btnAnnullaClick() {
    // rows_ is also empty after a failed read, so the handler checks for itself and front() below
    // always has a row.
    if (rows_.empty()) {
        desktop().message(kNothingToUndoMessage);
        return;
    }
    if (!desktop().confirm(UndoQuestion(rows_.front()))) return;
    if (!awaitBackup()) return;
    // Only the slot is passed: the store finds the last change itself, and the row at the front
    // served for the question alone.
    const card::Result<std::optional<card::StoredCard>> undone = store_->undo(slot_);
    if (!undone) {
        desktop().message(AccessMessageFor(undone.systemError(), app().folder()));
        return;
    }
    // The read and write went well, but the store had no change to undo.
    if (!*undone) {
        desktop().message(kNothingToUndoMessage);
        return;
    }
    // Set before the list is read again, so the caller learns of the undo even when that reading
    // fails or is called off.
    undone_ = true;
    // The change is undone whether or not the list is read again.
    if (load() == Loaded::Cancelled) close();
    desktop().message(kUndoneMessage);
}

bool TfrmMovimenti::awaitBackup() {
    // Made only when there is a copy to wait for: with none, the window does not change.
    std::optional<ui::CancelInPlace> buttons;
    // Declared after buttons and so destroyed before it, the same nesting as in load(). Both live
    // outside the callback because they must last from one call to the next.
    std::optional<ui::PassProgress> progress;
    return app().awaitBackup([&](qint64 copied, qint64 total) {
        if (!progress) {
            buttons.emplace(btnChiudi, btnAnnullaLettura);
            progress.emplace(desktop(), *this, lblInizio, kBackupWaitText, btnAnnullaLettura);
        }
        // The answer of step() goes back to the application's wait, which is how "Annulla" reaches
        // it.
        return progress->step(copied, total);
    });
}

// Works from rows_ and the two labels, not from the grid, so it describes what load() last left
// there.
print::ListDocument TfrmMovimenti::printDocument() const {
    print::ListDocument doc;
    doc.title = QStringLiteral("Movimenti di magazzino - ") + lblScheda.text();
    for (const JournalRow& r : rows_) {
        const std::vector<QString> t = RowTexts(r);
        // Pads the texts into fixed columns: a change of "+12" gets five spaces before it to fill
        // 8 places. Padding does not cut, so a longer text pushes the rest to the right; the
        // reason comes last and can have any length.
        doc.lines.push_back(t[0] + QLatin1Char(' ') + t[1] + QStringLiteral("  ") +
                            t[2].leftJustified(13) + t[3].rightJustified(8) +
                            t[4].rightJustified(10) + QStringLiteral("  ") + t[5]);
    }
    doc.totalLine = lblInizio.text();
    return doc;
}

void TfrmMovimenti::btnStampaClick() {
    if (rows_.empty()) {
        desktop().message(print::kEmptyListMessage);
        return;
    }
    const std::optional<int> copies = print::AskForCopies(desktop(), print::kListQuestion);
    if (!copies) return;
    // Built once before printing, so every copy draws the same lines.
    const print::ListDocument document = printDocument();
    print::PrintCopies(desktop().printer(), *copies, [&](ui::Canvas& canvas, const QDateTime& now) {
        print::DrawList(canvas, document, now);
    });
}

void TfrmMovimenti::btnChiudiClick() {
    close();
}
