#pragma once

#include "card/Importer.h"
#include "ui/Choices.h"
#include "window/Window.h"

#include <QString>

#include <memory>
#include <optional>

// The import window: a spreadsheet file chosen, its first rows and every refused row shown
// with the reason, then imported with a progress bar and a closing summary. The rows go
// through the same import core as the command-line tool's "importa", saved by the card's
// rules straight into the store; the card window the user works in is left as it was.
class TfrmImporta : public Window {
public:
    explicit TfrmImporta(Program& app);
    ~TfrmImporta() override;

    ui::Button btnScegli{"btnScegli", "Scegli il file..."};
    ui::Edit txtFile{"txtFile"};
    ui::StringGrid grdAnteprima{"grdAnteprima"};
    ui::StringGrid grdScartate{"grdScartate"};
    ui::CheckBox chkAggiorna{"chkAggiorna", "Aggiorna le schede con lo stesso codice"};
    ui::ProgressBar prbAvanzamento{"prbAvanzamento"};
    ui::Label lblRiepilogo{"lblRiepilogo"};
    ui::Button btnImporta{"btnImporta", "Importa"}, btnChiudi{"btnChiudi", "Chiudi"};
    // In the place of "Chiudi" while the archive is read or the rows are imported: calls
    // the pass off (between two rows, once the import is under way).
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"};

    // The wait texts of the summary line, followed by the percent done.
    static inline const QString kReadWaitText =
        QStringLiteral("Lettura del file in corso. Attendere...");
    static inline const QString kCheckWaitText =
        QStringLiteral("Controllo del file in corso. Attendere...");
    static inline const QString kCodesWaitText =
        QStringLiteral("Lettura dei codici dell'archivio in corso. Attendere...");
    static inline const QString kImportWaitText =
        QStringLiteral("Importazione in corso. Attendere...");

    // How many data rows the preview shows.
    static constexpr int kPreviewRows = 10;

    void FormShow();
    void btnScegliClick();
    void btnImportaClick();
    void btnChiudiClick();
    void chkAggiornaChange();

    // Reads the file and fills the preview, the refused rows and the forecast. False, after
    // a message, when the file cannot be imported at all, or when the user calls the reading
    // off.
    bool LoadFile(const QString& path);
    // What the last import did; nothing before one has run.
    const std::optional<card::ImportResult>& result() const { return result_; }

private:
    void showForecast();
    void showRefused(const std::vector<card::RowReport>& rows);

    std::optional<card::ImportPlan> plan_;
    std::optional<card::ImportResult> result_;
    std::unique_ptr<card::CardStore> store_;
};

// Texts of the import window.
inline const QString kImportaFileTitle = QStringLiteral("Scegli il foglio di calcolo da importare");
inline const QString kImportaFileFilter =
    QStringLiteral("Fogli di calcolo (*.xlsx *.ods *.csv *.XLSX *.ODS *.CSV);;Tutti i file (*)");
