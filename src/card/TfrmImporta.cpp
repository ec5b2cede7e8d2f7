/*
 * Takes a spreadsheet file from choice to stored cards in three steps. LoadFile reads it into
 * plan_ and fills the preview, showForecast makes a dry run over the archive to count what would
 * happen and list the refused rows, and btnImportaClick makes the run for real and keeps its
 * outcome in result_. These two members drive the window: a plan without a result may be forecast
 * again or imported, while a plan with a result is finished until LoadFile clears both. Reading,
 * checking and importing can each be called off.
 */
#include "card/TfrmImporta.h"

#include "ui/PassProgress.h"
#include "window/Messages.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

void SetStatus(ui::Label& label, const QString& text) {
    label.setText(text);
}

} // namespace

TfrmImporta::TfrmImporta(Program& app)
    : Window(app, QStringLiteral("frmImporta"),
             QStringLiteral(" Importa schede da un foglio di calcolo")),
      store_(card::StoreOf(app)) {
    txtFile.setReadOnly(true);
    grdScartate.setColCount(2);
    grdScartate.setHeading(0, QStringLiteral("Riga"));
    grdScartate.setColWidth(0, 60);
    grdScartate.setHeading(1, QStringLiteral("Motivo"));
    grdScartate.setColWidth(1, 740);
    // Stays off until a forecast finds at least one row to insert or update.
    btnImporta.setEnabled(false);
    btnAnnulla.setVisible(false);
    prbAvanzamento.setVisible(false);
    lblRiepilogo.setText(QStringLiteral("Scegliere il file .xlsx, .ods o .csv da importare: la "
                                        "prima riga deve contenere le intestazioni."));

    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &btnScegli, &txtFile, &grdAnteprima, &grdScartate, &chkAggiorna, &prbAvanzamento,
             &lblRiepilogo, &btnImporta, &btnChiudi, &btnAnnulla})
        add(*c);

    onShow = [this] { FormShow(); };
    btnScegli.onClick = [this] { btnScegliClick(); };
    btnImporta.onClick = [this] { btnImportaClick(); };
    btnChiudi.onClick = [this] { btnChiudiClick(); };
    chkAggiorna.onChange = [this] { chkAggiornaChange(); };
}

TfrmImporta::~TfrmImporta() = default;

void TfrmImporta::FormShow() {
    setFocus(btnScegli);
}

void TfrmImporta::btnScegliClick() {
    const std::optional<QString> chosen = desktop().openFile(kImportaFileTitle, kImportaFileFilter);
    // Leaving the file dialog without a choice keeps the plan and preview already loaded.
    if (!chosen) return;
    LoadFile(*chosen);
}

// Everything from the previous file is dropped first, so a failure further down leaves no old plan
// that could still be imported. The result is true once the new plan is in place, even if the
// forecast that follows is called off or finds nothing to import.
bool TfrmImporta::LoadFile(const QString& path) {
    plan_.reset();
    result_.reset();
    btnImporta.setEnabled(false);
    prbAvanzamento.setVisible(false);
    grdAnteprima.setRowCount(0);
    grdAnteprima.setColCount(0);
    grdScartate.setRowCount(0);
    txtFile.setText(path);

    const std::optional<sheets::SheetFormat> format = sheets::SheetFormatOf(path);
    QFile file(path);
    if (!format) {
        SetStatus(lblRiepilogo, QString());
        const std::optional<QString> unread = sheets::UnreadSpreadsheetMessage(path);
        desktop().message(unread ? QStringLiteral("Il file non può essere importato.\r\n\r\n") +
                                       *unread
                                 : QStringLiteral("Il file deve essere un foglio di calcolo "
                                                  ".xlsx, .ods o .csv."));
        return false;
    }
    // The file is opened only to learn whether it can be read: PrepareImportFile is given the
    // path, not this handle.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        SetStatus(lblRiepilogo, QString());
        desktop().message(QStringLiteral("Impossibile leggere il file \"%1\".").arg(path));
        return false;
    }
    file.close();
    try {
        // A large sheet takes a while to read: the summary line says how far it has got, and
        // the reading can be called off.
        const ui::CancelInPlace buttons(btnChiudi, btnAnnulla);
        // Both helpers live inside the try block, so they are gone before the catch or the code
        // below writes to lblRiepilogo. The progress goes in by std::ref, so the reader reports to
        // this very object and not to a copy.
        ui::PassProgress progress(desktop(), *this, lblRiepilogo, kReadWaitText, btnAnnulla);
        plan_ = card::PrepareImportFile(path, *format, std::ref(progress));
    } catch (const sheets::ImportError& e) {
        SetStatus(lblRiepilogo, QString());
        desktop().message(QStringLiteral("Il file non può essere importato.\r\n\r\n") +
                          e.message());
        return false;
    }
    // No plan and no exception means that the user called the reading off.
    if (!plan_) {
        SetStatus(lblRiepilogo, QStringLiteral("Lettura del file annullata: per importarlo, "
                                               "sceglierlo di nuovo."));
        return false;
    }
    plan_->causale = card::ImportCausale(path);

    // The preview: the file's own headings over its first rows, as written.
    const int columns = int(plan_->headings.size());
    grdAnteprima.setColCount(columns);
    for (int c = 0; c < columns; ++c) {
        grdAnteprima.setHeading(c, plan_->headings[c]);
        grdAnteprima.setColWidth(c, 130);
    }
    // A number shows as the sheet shows it.
    const int rows = int(plan_->firstRows.size());
    // One flat list, row after row: with 4 columns, row 2 and column 1 (both from 0) land at index
    // 9. Rows shorter than the headings leave empty texts behind, and cells beyond the last
    // heading are not shown.
    std::vector<QString> cells(size_t(rows) * size_t(columns));
    for (int r = 0; r < rows; ++r) {
        const sheets::SheetRow& row = plan_->firstRows[size_t(r)];
        for (int c = 0; c < columns && c < row.cells.size(); ++c) {
            const auto shown = row.shown.find(c);
            cells[size_t(r) * size_t(columns) + size_t(c)] =
                shown != row.shown.end() ? shown->second : row.cells[c];
        }
    }
    grdAnteprima.setRows(rows, std::move(cells));

    showForecast();
    return true;
}

void TfrmImporta::chkAggiornaChange() {
    // Once the import has run, its report stays on screen: a new forecast would overwrite it with
    // figures for an archive that has already changed.
    if (plan_ && !result_) showForecast();
}

// What the import would do, from a dry run over the archive as it is now.
void TfrmImporta::showForecast() {
    card::ImportOptions options;
    options.update = chkAggiorna.checked();
    options.dryRun = true;
    card::ImportResult forecast;
    {
        const ui::CancelInPlace buttons(btnChiudi, btnAnnulla);
        ui::PassProgress progress(desktop(), *this, lblRiepilogo, kCheckWaitText, btnAnnulla);
        // The row callback and the row steps are left empty, so only the pass over the archive's
        // codes reports progress here.
        forecast = card::RunImport(*store_, *plan_, options, {},
                                   {.codes = std::ref(progress), .rows = {}});
    }
    if (forecast.cancelled) {
        // Nothing was checked, so nothing is offered: the check runs again when the file is
        // chosen again.
        btnImporta.setEnabled(false);
        grdScartate.setRowCount(0);
        SetStatus(lblRiepilogo, QStringLiteral("Controllo del file annullato: per importarlo, "
                                               "sceglierlo di nuovo."));
        return;
    }
    if (forecast.stopped) {
        btnImporta.setEnabled(false);
        SetStatus(lblRiepilogo, QString());
        desktop().message(kAccessMessage);
        return;
    }
    showRefused(forecast.rows);
    QString text =
        QStringLiteral("Righe nel file: %1. Con l'importazione: %2")
            .arg(plan_->rowCount)
            .arg(card::ImportSummary(forecast.inserted, forecast.updated, forecast.refused));
    if (!plan_->columnsWarning.isEmpty()) text += QLatin1Char(' ') + plan_->columnsWarning;
    SetStatus(lblRiepilogo, text);
    // Refused rows alone do not count: 0 inserted, 0 updated and 5 refused keep the button off.
    btnImporta.setEnabled(forecast.inserted + forecast.updated > 0);
}

// Every refused row with its reason, and the warnings of the rows that go in.
void TfrmImporta::showRefused(const std::vector<card::RowReport>& rows) {
    // Two texts for each grid line, number then reason, to match the two columns. A row with two
    // messages takes two lines with the same number, and a row without messages takes none.
    std::vector<QString> cells;
    int count = 0;
    for (const card::RowReport& row : rows) {
        for (const QString& m : row.messages) {
            cells.push_back(QString::number(row.line));
            QString reason = m;
            // The number already stands in the first column, so "Riga 12: testo" becomes "testo".
            // The 2 added to the prefix length skips the colon or comma and the blank after it.
            const QString prefix = QStringLiteral("Riga %1").arg(row.line);
            if (reason.startsWith(prefix + QLatin1String(": ")))
                reason = reason.mid(prefix.size() + 2);
            else if (reason.startsWith(prefix + QLatin1String(", ")))
                reason = reason.mid(prefix.size() + 2);
            reason.replace(QLatin1String("\r\n"), QLatin1String(" "));
            reason.replace(QLatin1String("\n\r"), QLatin1String(" "));
            cells.push_back(reason);
            ++count;
        }
    }
    grdScartate.setRows(count, std::move(cells));
}

void TfrmImporta::btnImportaClick() {
    // A plan is imported once; after that the file has to be loaded again.
    if (!plan_ || result_) return;
    // Locked while the import runs, so that neither the plan nor the update choice can change
    // under it.
    btnImporta.setEnabled(false);
    btnScegli.setEnabled(false);
    chkAggiorna.setEnabled(false);
    prbAvanzamento.setRange(qint64(plan_->rowCount));
    prbAvanzamento.setVisible(true);

    card::ImportOptions options;
    options.update = chkAggiorna.checked();
    {
        // Updating, the archive's codes are read first, then the rows are saved one by one:
        // each stage has its own wait text, and either can be called off.
        const ui::CancelInPlace buttons(btnChiudi, btnAnnulla);
        std::optional<ui::PassProgress> progress;
        const QString* shown = nullptr;
        // Gives the progress of the current stage, building a new one only when the stage changes.
        // Stages are told apart by the address of their wait text, so callers must pass the same
        // constant each time and not a temporary. The old progress is destroyed before the next
        // one takes over the label.
        const auto stage = [&](const QString& waitText) -> ui::PassProgress& {
            if (shown != &waitText) {
                progress.reset();
                progress.emplace(desktop(), *this, lblRiepilogo, waitText, btnAnnulla);
                shown = &waitText;
            }
            return *progress;
        };
        // These steps hold references to stage and its locals, so they must not be used after this
        // block.
        card::ImportSteps steps;
        steps.codes = [&](qint64 done, qint64 total) {
            return stage(kCodesWaitText).step(done, total);
        };
        steps.rows = [&](qint64 done, qint64 total) {
            return stage(kImportWaitText).step(done, total);
        };
        // Every row is a save: while the day's backup copies the archive, the import waits
        // for it here, where the user sees it and may give up before anything is written.
        if (app().awaitBackup([&](qint64 copied, qint64 total) {
                return stage(kBackupWaitText).step(copied, total);
            }))
            result_ = card::RunImport(
                *store_, *plan_, options,
                [this](const card::RowReport&, qsizetype done) { prbAvanzamento.setValue(done); },
                steps);
    }
    if (!result_) {
        // Given up while waiting for the backup: nothing written, the import may be started
        // again.
        prbAvanzamento.setVisible(false);
        btnImporta.setEnabled(true);
        btnScegli.setEnabled(true);
        chkAggiorna.setEnabled(true);
        return;
    }
    btnScegli.setEnabled(true);
    chkAggiorna.setEnabled(true);
    // The real outcome replaces the forecast's list, since the archive may have changed between
    // the two runs.
    showRefused(result_->rows);

    QString summary = card::ImportSummary(result_->inserted, result_->updated, result_->refused);
    // Unlike giving up during the backup, this leaves result_ set, so btnImporta stays off until a
    // file is loaded again.
    if (result_->cancelled) {
        SetStatus(lblRiepilogo, QStringLiteral("Importazione annullata: ") + summary);
        desktop().message(card::ImportCancelledMessage(*result_) + QStringLiteral("\n\r\n\r") +
                          summary);
        return;
    }
    SetStatus(lblRiepilogo, QStringLiteral("Importazione terminata: ") + summary);
    if (result_->stopped) {
        // The window's messages break lines as "\n\r", the import's report with "\n".
        QString stop = card::ImportStoppedMessage(*result_);
        // Converted before the summary is joined on: done afterwards, the "\n\r" of the joint
        // would itself turn into "\n\r\r".
        stop.replace(QLatin1Char('\n'), QLatin1String("\n\r"));
        summary = stop + QStringLiteral("\n\r\n\r") + summary;
    }
    desktop().message(summary);
}

void TfrmImporta::btnChiudiClick() {
    close();
}
