#pragma once

#include "archive/ArchiveFile.h"
#include "export/SheetWriters.h"
#include "ui/Choices.h"
#include "window/Window.h"

#include <QString>

#include <memory>
#include <optional>

// The export window: every card of the archive in a preview grid, and on request the same
// rows written to "Magazzino.xls" in the program folder for a spreadsheet program. The
// window is created afresh for each opening, so its preview always starts empty. The grid
// reads its rows from the archive as they are shown and keeps only the cells the user
// retouched, so a million cards open as quickly, and in as little memory, as a hundred.
class TfrmExpMagazzino : public Window {
public:
    explicit TfrmExpMagazzino(Program& app);
    ~TfrmExpMagazzino() override;

    // The grid's columns: the row number, then the exported record fields in file order.
    enum Column {
        colNum,
        colCodice,
        colTipologia,
        colMarca,
        colModello,
        colDescrizione,
        colAccessori,
        colFornitore,
        colRecapiti,
        colData,
        colDocumento,
        colOrdine,
        colGiacenza,
        colCosto,
        colValore,
        colPrezzo,
        colPercIva,
        colPrezzo_con_Iva,
        colCollocazione,
        colNote,
        kColumnCount
    };
    static constexpr int kInitialRows = 10;

    ui::Image cmdImporta{"cmdImporta"}, cmdEsporta{"cmdEsporta"}, cmdGuida{"cmdGuida"},
        cmdEsci{"cmdEsci"};
    ui::StringGrid grdRecords{"grdRecords"};
    ui::Label panInfo{"panInfo"};
    // The kind of file the export writes: "Magazzino.xls" unless the user picks another.
    ui::ChoiceBox cboFormato{"cboFormato"};
    // Shown only while the file is being written, beside the status line that tells how
    // much of the archive is read: it calls the export off.
    ui::Button btnAnnulla{"btnAnnulla", "Annulla"};
    static inline const QString kWaitText =
        QStringLiteral("Esportazione dell'archivio in corso. Attendere...");

    // Window events.
    void FormShow();
    void cmdEsportaClick();
    // Opens the import window; afterwards the preview is filled again from the archive.
    void cmdImportaClick();
    void cmdImportaMouseMove();
    void cmdGuidaClick();
    void cmdEsciClick();

    // Status line: each icon's hint while the pointer is over it; the window's surfaces,
    // the grid and the two bands empty the line. Nothing puts the first text back.
    void cmdEsportaMouseMove();
    void cmdGuidaMouseMove();
    void cmdEsciMouseMove();
    void FormMouseMove();

    // Shows the archive (created empty when missing) in the preview: one numbered row per
    // record in slot order, or the initial empty rows for an empty archive. Returns the
    // number of records, or nothing when the archive cannot be opened; the preview then
    // keeps what it showed. A row that cannot be read when it is shown stays empty.
    std::optional<qint64> LoadArchive();

    // Writes the preview's rows to the file, in the form its extension names (.xls when it
    // names none of the three): the records shown, as the archive holds them now, with the
    // Accessori cells the user retouched. The .xlsx and .csv forms carry the fields the
    // grid does not show too, and only the rows of cards. Throws exporting::ExportError,
    // or archive::ArchiveError when the archive cannot be read to the end. `progress`, when
    // given, hears how many cards are read; when it calls the export off, the file is left
    // as it was and the answer is false.
    bool WriteGrid(const QString& path, const archive::ReadProgress& progress = {}) const;
    // "Magazzino" in the program folder, with the extension of the chosen form.
    QString exportPath() const;
    exporting::ExportFormat chosenFormat() const;

private:
    class Records;
    // The archive's records as the preview reads them, a block at a time.
    std::unique_ptr<Records> records_;
    qint64 cards_ = 0;
};

// Texts of the export window.
inline const QString kExportQuestion = QStringLiteral(
    "L'esportazione dei dati in Excel può richiedere diversi minuti a seconda del numero di "
    "schede presenti in archivio.\r\n\r\nSi vuole esportare i dati adesso?");
inline const QString kExportDoneQuestion = QStringLiteral(
    "Le schede in archivio sono state esportate con successo.\r\n\r\nSi vuole aprire il file "
    "di Excel?");
inline const QString kExportFailedMessage = QStringLiteral(
    "Attenzione: il sistema non permette di esportare i dati.\n\r\n\rAccertarsi che il file di "
    "Excel non sia già aperto.");
inline const QString kExportInitialInfo =
    QStringLiteral("Esportazione archivio in Microsoft Excel.");
