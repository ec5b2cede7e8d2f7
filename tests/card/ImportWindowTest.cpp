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

    // A spreadsheet of a kind the program does not read says how to save it again.
    EXPECT_FALSE(window.LoadFile(folder.file("schede.xlsm")));
    EXPECT_EQ(desktop.messages.back(),
              QString::fromUtf8("Il file non può essere importato.\r\n\r\nIl file .xlsm è una "
                                "cartella di lavoro di Excel con macro, che il programma non "
                                "legge: aprirlo nel foglio di calcolo e salvarlo come .xlsx "
                                "(Cartella di lavoro di Excel) o .ods, poi importare quel file."));
    EXPECT_FALSE(window.btnImporta.enabled());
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

// The check that follows the choice of a file and the import itself read the archive and
// save row after row: each says how far it has got in the summary line, with "Annulla" in
// the place of "Chiudi", and can be called off.
TEST_F(ImportWindow, TheCheckAndTheImportCountThePercentDone) {
    folder.writeCards({CardWithCode("A")});
    QStringList lines;
    desktop.onPassStep = [&](ui::Form&) {
        EXPECT_TRUE(window.btnAnnulla.visible());
        EXPECT_FALSE(window.btnChiudi.visible());
        lines << window.lblRiepilogo.text();
        return true;
    };
    ASSERT_TRUE(window.LoadFile(file("Codice articolo;Marca\nA;nuova\nB;b\n")));
    // The file is read, a row at a time, then checked against the archive.
    EXPECT_EQ(lines, (QStringList{"Lettura del file in corso. Attendere... 0%",
                                  "Lettura del file in corso. Attendere... 64%",
                                  "Lettura del file in corso. Attendere... 88%",
                                  "Lettura del file in corso. Attendere... 100%",
                                  "Controllo del file in corso. Attendere... 0%",
                                  "Controllo del file in corso. Attendere... 100%"}));
    lines.clear();
    window.chkAggiorna.setChecked(true);
    lines.clear();
    window.btnImporta.click();
    EXPECT_EQ(lines, (QStringList{"Lettura dei codici dell'archivio in corso. Attendere... 0%",
                                  "Lettura dei codici dell'archivio in corso. Attendere... 100%",
                                  "Importazione in corso. Attendere... 0%",
                                  "Importazione in corso. Attendere... 50%",
                                  "Importazione in corso. Attendere... 100%"}));
    EXPECT_EQ(window.lblRiepilogo.text(),
              "Importazione terminata: 1 scheda inserita, 1 aggiornata, 0 righe scartate.");
    EXPECT_TRUE(window.btnChiudi.visible());
    EXPECT_FALSE(window.btnAnnulla.visible());
    EXPECT_EQ(desktop.passes, (std::vector<QString>(5, "frmImporta|btnAnnulla")));
}

// The check called off writes nothing, as always, and offers nothing: the file is chosen
// again to check it again.
TEST_F(ImportWindow, ACheckCalledOffOffersNoImport) {
    folder.writeCards({CardWithCode("A")});
    desktop.onPassStep = [&](ui::Form&) {
        return !window.lblRiepilogo.text().startsWith("Controllo del file in corso. Attendere...");
    };
    ASSERT_TRUE(window.LoadFile(file("Codice articolo;Costo\nA;1\nB;uno\n")));
    EXPECT_EQ(window.lblRiepilogo.text(),
              "Controllo del file annullato: per importarlo, sceglierlo di nuovo.");
    EXPECT_FALSE(window.btnImporta.enabled());
    EXPECT_EQ(window.grdScartate.rowCount(), 0);
    EXPECT_EQ(window.grdAnteprima.rowCount(), 2);
    EXPECT_TRUE(window.btnChiudi.visible());
    EXPECT_FALSE(window.btnAnnulla.visible());
    EXPECT_TRUE(desktop.messages.empty());

    desktop.onPassStep = nullptr;
    ASSERT_TRUE(window.LoadFile(file("Codice articolo;Costo\nA;1\nB;uno\n")));
    EXPECT_TRUE(window.btnImporta.enabled());
    EXPECT_EQ(window.grdScartate.rowCount(), 1);
    EXPECT_EQ(folder.readArchive().size(), archive::kRecordSize);
}

// The reading of the file called off shows nothing of it and offers nothing.
TEST_F(ImportWindow, AReadingCalledOffShowsAndOffersNothing) {
    desktop.onPassStep = [&](ui::Form&) { return desktop.passSteps < 2; };
    EXPECT_FALSE(window.LoadFile(file("Codice articolo;Costo\nA;1\nB;2\n")));
    EXPECT_EQ(window.lblRiepilogo.text(),
              "Lettura del file annullata: per importarlo, sceglierlo di nuovo.");
    EXPECT_EQ(desktop.passSteps, 2);
    EXPECT_FALSE(window.btnImporta.enabled());
    EXPECT_EQ(window.grdAnteprima.rowCount(), 0);
    EXPECT_TRUE(window.btnChiudi.visible());
    EXPECT_FALSE(window.btnAnnulla.visible());
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_FALSE(folder.archiveExists());
}

// Called off half-way, the rows saved so far stay and the window says plainly how many,
// and from which row on nothing was imported; the file is not offered again.
TEST_F(ImportWindow, AnImportCalledOffSaysWhereItStopped) {
    ASSERT_TRUE(window.LoadFile(file("Codice articolo\nA\nB\nC\nD\n")));
    // Heard before the first row and after each: the third time is after the second row.
    desktop.onPassStep = [&](ui::Form&) { return desktop.passSteps < 3; };
    desktop.passSteps = 0;
    window.btnImporta.click();

    ASSERT_TRUE(window.result());
    EXPECT_TRUE(window.result()->cancelled);
    EXPECT_EQ(desktop.messages,
              std::vector<QString>{QString::fromUtf8(
                  "Importazione annullata alla riga 4: prima di questa riga sono state inserite 2 "
                  "schede; questa riga e le seguenti non sono state importate.\n\r\n\r"
                  "2 schede inserite, 0 aggiornate, 0 righe scartate.")});
    EXPECT_EQ(window.lblRiepilogo.text(),
              "Importazione annullata: 2 schede inserite, 0 aggiornate, 0 righe scartate.");
    EXPECT_EQ(window.prbAvanzamento.value(), 2);
    EXPECT_FALSE(window.btnImporta.enabled());
    EXPECT_TRUE(window.btnChiudi.visible());
    EXPECT_FALSE(window.btnAnnulla.visible());
    EXPECT_EQ(folder.readArchive().size(), 2 * archive::kRecordSize);
}
