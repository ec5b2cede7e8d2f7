// The import window without a display: the file chosen through the desktop's dialog, the
// preview and the refused rows, the forecast that follows the update box, and the import
// itself with its progress and closing summary.

#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "card/TfrmImporta.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"

#include <gtest/gtest.h>

namespace {

using archive::Field;

class ImportWindow : public ::testing::Test {
protected:
    ImportWindow() : app(desktop, folder.path()), window(app) { window.show(); }

    QString file(const QByteArray& csv) {
        const QString path = folder.file("schede.csv");
        WriteFile(path, csv);
        return path;
    }

    QStringList gridRow(const ui::StringGrid& grid, int row) {
        QStringList out;
        for (int c = 0; c < grid.colCount(); ++c)
            out << grid.cell(row, c);
        return out;
    }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
    TfrmImporta window;
};

TEST_F(ImportWindow, ChosenFileShowsPreviewRefusedRowsAndForecast) {
    folder.writeCards({CardWithCode("A")});
    desktop.files = {file("Codice articolo;Costo;Colore\nA;1;rosso\nB;uno;\nC;2;\n")};

    window.btnScegli.click();

    ASSERT_EQ(desktop.fileDialogs.size(), 1u);
    EXPECT_EQ(desktop.fileDialogs[0].first, "Scegli il foglio di calcolo da importare");
    EXPECT_EQ(window.txtFile.text(), folder.file("schede.csv"));
    ASSERT_EQ(window.grdAnteprima.colCount(), 3);
    EXPECT_EQ(window.grdAnteprima.heading(2), "Colore");
    ASSERT_EQ(window.grdAnteprima.rowCount(), 3);
    EXPECT_EQ(gridRow(window.grdAnteprima, 0), (QStringList{"A", "1", "rosso"}));
    ASSERT_EQ(window.grdScartate.rowCount(), 1);
    EXPECT_EQ(gridRow(window.grdScartate, 0),
              (QStringList{"3", QString::fromUtf8("colonna \"Costo\": il valore \"uno\" non è un "
                                                  "numero.")}));
    EXPECT_EQ(window.lblRiepilogo.text(),
              QString::fromUtf8("Righe nel file: 3. Con l'importazione: 2 schede inserite, 0 "
                                "aggiornate, 1 riga scartata. Colonna ignorata perché "
                                "sconosciuta: \"Colore\"."));
    EXPECT_TRUE(window.btnImporta.enabled());

    // Ticking the box turns the row of A into an update.
    window.chkAggiorna.setChecked(true);
    EXPECT_TRUE(window.lblRiepilogo.text().contains(
        QString::fromUtf8("1 scheda inserita, 1 aggiornata, 1 riga scartata.")))
        << window.lblRiepilogo.text().toStdString();
    EXPECT_EQ(folder.readArchive().size(), archive::kRecordSize); // nothing written yet
}

TEST_F(ImportWindow, ImportWritesTheCardsMovesTheBarAndSaysTheSummary) {
    folder.writeCards({CardWithCode("A")});
    ASSERT_TRUE(window.LoadFile(file("Codice articolo;Marca\nA;nuova\nB;b\n")));
    window.chkAggiorna.setChecked(true);

    window.btnImporta.click();

    ASSERT_TRUE(window.result());
    EXPECT_EQ(window.result()->inserted, 1);
    EXPECT_EQ(window.result()->updated, 1);
    EXPECT_EQ(window.prbAvanzamento.maximum(), 2);
    EXPECT_EQ(window.prbAvanzamento.value(), 2);
    EXPECT_EQ(desktop.messages,
              std::vector<QString>{"1 scheda inserita, 1 aggiornata, 0 righe scartate."});
    EXPECT_FALSE(window.btnImporta.enabled()); // one file, one import
    EXPECT_EQ(folder.readArchive().size(), 2 * archive::kRecordSize);
}

TEST_F(ImportWindow, AFileThatCannotBeImportedIsExplainedAndNothingIsOffered) {
    EXPECT_FALSE(window.LoadFile(file("Prezzo;Colore\n1;rosso\n")));
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_TRUE(
        desktop.messages[0].startsWith(QString::fromUtf8("Il file non può essere importato.")));
    EXPECT_FALSE(window.btnImporta.enabled());

    EXPECT_FALSE(window.LoadFile(folder.file("schede.doc")));
    EXPECT_EQ(desktop.messages.back(),
              QString::fromUtf8("Il file deve essere un foglio di calcolo .xlsx, .ods o .csv."));
}

TEST(ExportWindowImport, TheImportCommandOpensTheWindowAndRefillsThePreview) {
    TempFolder folder;
    FakeDesktop desktop;
    Application app(desktop, folder.path());
    const QString path = folder.file("nuove.csv");
    WriteFile(path, "Codice articolo\nNUOVO\n");
    desktop.files = {path};
    desktop.onModal = [](ui::Form& form) {
        auto& importa = dynamic_cast<TfrmImporta&>(form);
        importa.btnScegli.click();
        importa.btnImporta.click();
        importa.btnChiudi.click();
    };
    TfrmExpMagazzino w(app);
    w.show();

    w.cmdImporta.click();

    EXPECT_EQ(desktop.modalCaptions,
              std::vector<QString>{" Importa schede da un foglio di calcolo"});
    EXPECT_EQ(w.grdRecords.rowCount(), 1);
    EXPECT_EQ(w.grdRecords.cell(0, TfrmExpMagazzino::colCodice), "NUOVO");
}

} // namespace
