#pragma once

#include "archive/ArchiveFile.h"
#include "export/ArchiveExport.h"
#include "export/SheetForms.h"
#include "ui/Choices.h"
#include "window/Window.h"

#include <QString>

#include <memory>
#include <optional>

// The export window: every card of the archive in a preview grid, and on request the same
// rows written to "Magazzino.xls" in the program folder for a spreadsheet program, or to a
// file the user names in the save dialog. The window is created afresh for each opening,
// so its preview always starts empty. The grid reads its rows from the archive as they are
// shown and keeps only the cells the user retouched, so a million cards open as quickly,
// and in as little memory, as a hundred.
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
    static constexpr int kInitialRows = exporting::kEmptyArchiveRows;

    ui::Image cmdImporta{"cmdImporta", "Importa\u2026"}, cmdEsporta{"cmdEsporta", "Esporta"},
        cmdSalvaConNome{"cmdSalvaConNome", "Salva con nome\u2026"}, cmdGuida{"cmdGuida", "Guida"},
        cmdEsci{"cmdEsci", "Esci"};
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
    // Asks, then writes "Magazzino" with the chosen form's extension in the data folder.
    void cmdEsportaClick();
    // Writes the file the user names in the save dialog, which opens where the last one
    // went in this session, else in the user's documents; the form is the one its
    // extension names, else the kind chosen in the dialog, whose extension is then added.
    void cmdSalvaConNomeClick();
    // Opens the import window; afterwards the preview is filled again from the archive.
    void cmdImportaClick();
    void cmdImportaMouseMove();
    void cmdGuidaClick();
    void cmdEsciClick();

    // Status line: each icon's hint while the pointer is over it; the window's surfaces,
    // the grid and the two bands empty the line. Nothing puts the first text back.
    void cmdEsportaMouseMove();
    void cmdSalvaConNomeMouseMove();
    void cmdGuidaMouseMove();
    void cmdEsciMouseMove();
    void FormMouseMove();
    // Choosing the CSV form says in the status line what it is for; another form empties
    // the line.
    void cboFormatoChange();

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
    // Writes the file with the progress in the status line, then offers to open it. True
    // when the file was written; a refusal, a failure or the export called off is false.
    bool exportTo(const QString& path);
    // The path the save dialog ends with, its extension added when it names no form of
    // the three; nothing when the user cancels or declines to replace a file.
    std::optional<QString> askSavePath();

    class Records;
    // The archive's records as the preview reads them, a block at a time.
    std::unique_ptr<Records> records_;
    qint64 cards_ = 0;
};

// Texts of the export window. The Excel forms keep the window's first wording; the CSV
// form, meant for other programs, is not called Excel.
QString ExportQuestion(exporting::ExportFormat format);
// The closing question of an export and its failure, each naming the file.
QString ExportDoneQuestion(const QString& path);
QString ExportFailedMessage(const QString& path);
// Before a file is replaced that the save dialog did not name itself.
QString ReplaceQuestion(const QString& path);
inline const QString kExportInitialInfo =
    QStringLiteral("Esportazione archivio in Microsoft Excel.");
inline const QString kSaveAsTitle = QStringLiteral("Salva l'archivio esportato con nome");
inline const QString kCsvInfo =
    QStringLiteral("Il formato CSV è per altri programmi: per aprire le schede in un foglio di "
                   "calcolo scegliere .xlsx.");
