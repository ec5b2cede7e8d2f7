// The spreadsheet exchange through the real command-line tool: the export's three forms
// chosen by the file name, and the round trips that must lose nothing: cards written to a
// workbook or a CSV and read back with --aggiorna leave the archive byte for byte as it was.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QByteArray LastLine(const QByteArray& out) {
    const QList<QByteArray> lines = out.trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// Cards as a shop's spreadsheet holds them, typed in through the import so that every card
// is what the card window saves: codes a spreadsheet would turn into numbers, a text that
// looks like a formula, a brand with a thousands point, amounts, attachments and a folder.
const QByteArray kCards =
    "Codice articolo;Marca;Descrizione;Giacenza;Avviso sottoscorta;Costo;Prezzo senza IVA;"
    "Perc. IVA;Note;Allegato 1;Descrizione allegato 1;Allegato 3;Cartella;Descrizione cartella\r\n"
    "0012;1.000;=SOMMA(A1:A3);3;1;12,5;20;22;\"una; due\r\ntre \"\"virgolette\"\"\";/doc/a.pdf;"
    "Scheda tecnica;;/doc;Documenti\r\n"
    "1E5;ACME;Vite;1500;100;0,0125;0,05;4;;;;/doc/c.png;;\r\n"
    "12345678901234567890;Società;Caffè € 5;0;0;1234,5678;1,10;10;;;;;;\r\n"
    "X-4;;;;;;;;;;;;;\r\n";

void MakeCards(const TempFolder& folder) {
    const QString source = folder.file("origine.csv");
    WriteFile(source, kCards);
    const CliRun r = RunCliIn(folder, {"importa", source});
    ASSERT_EQ(r.exitCode, 0) << r;
    ASSERT_EQ(LastLine(r.out), "4 schede inserite, 0 aggiornate, 0 righe scartate.") << r;
}

class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, ExportThenUpdateLeavesEveryCardByteIdentical) {
    TempFolder folder;
    MakeCards(folder);
    const QByteArray before = folder.readArchive();
    const QString file = folder.file(QStringLiteral("schede.") + GetParam());

    const CliRun exported = RunCliIn(folder, {"esporta", "--file", file});
    ASSERT_EQ(exported.exitCode, 0) << exported;
    const CliRun updated = RunCliIn(folder, {"importa", "--aggiorna", file});

    ASSERT_EQ(updated.exitCode, 0) << updated;
    EXPECT_TRUE(updated.err.isEmpty()) << updated;
    EXPECT_EQ(LastLine(updated.out), "0 schede inserite, 4 aggiornate, 0 righe scartate.");
    EXPECT_EQ(folder.readArchive(), before);

    // Into an empty folder the same file makes the same cards.
    TempFolder empty;
    const CliRun inserted = RunCliIn(empty, {"importa", file});
    ASSERT_EQ(inserted.exitCode, 0) << inserted;
    EXPECT_EQ(empty.readArchive(), before);
}

INSTANTIATE_TEST_SUITE_P(, RoundTrip, ::testing::Values("xlsx", "csv"));

TEST(Exchange, CsvExportIsUtf8WithBomSemicolonsCrlfAndEveryField) {
    TempFolder folder;
    MakeCards(folder);
    const QString file = folder.file("schede.CSV");
    ASSERT_EQ(RunCliIn(folder, {"esporta", "--file", file}).exitCode, 0);

    const QByteArray bytes = ReadFile(file);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    EXPECT_EQ(lines.first(),
              QString::fromUtf8("Codice articolo;Tipologia;Marca;Modello;Descrizione;Accessori;"
                                "Fornitore;Recapiti;Data acquisto;Estremi documento acquisto;"
                                "Modalità ordine merce;Giacenza;Avviso sottoscorta;Costo;Valore;"
                                "Prezzo senza IVA;Perc. IVA;Prezzo con IVA;"
                                "Collocazione in magazzino;Note;Allegato 1;Allegato 2;Allegato 3;"
                                "Descrizione allegato 1;Descrizione allegato 2;"
                                "Descrizione allegato 3;Cartella;Descrizione cartella\r")
                  .toUtf8());
    EXPECT_EQ(lines[1], "0012;;1.000;;=SOMMA(A1:A3);;;;;;;3;1;12,50;37,50;20,00;22;24,40;;"
                        "\"una; due\r");
    EXPECT_EQ(lines[2], "tre \"\"virgolette\"\"\";/doc/a.pdf;;;Scheda tecnica;;;/doc;"
                        "Documenti\r");
}

TEST(Exchange, XlsCellsAreTypedForCalcAndExcel) {
    TempFolder folder;
    MakeCards(folder);
    ASSERT_EQ(RunCliIn(folder, {"esporta"}).exitCode, 0);

    const QByteArray xls = ReadFile(folder.file("Magazzino.xls"));
    const QByteArray text = "<td style=\"text-align: left; mso-number-format:\\@;\" "
                            "sdnum=\"1033;0;@\">";
    // The code and the brand stay text; stock and rate are whole numbers, the amounts
    // numbers shown with two decimals.
    EXPECT_TRUE(xls.contains("<tr>" + text + "0012</td>" + text + "</td>" + text + "1.000</td>"));
    EXPECT_TRUE(xls.contains("<td style=\"text-align: left; mso-number-format:0;\" x:num=\"3\" "
                             "sdval=\"3\" sdnum=\"1033;0;0\">3</td>"
                             "<td style=\"text-align: left; mso-number-format:Fixed;\" "
                             "x:num=\"12.5\" sdval=\"12.5\" sdnum=\"1033;0;0.00\">12,50</td>"));
    EXPECT_TRUE(xls.contains("x:num=\"1234.5678\" sdval=\"1234.5678\" sdnum=\"1033;0;0.00\">"
                             "1234,5678</td>"));
    EXPECT_TRUE(xls.contains(text + "=SOMMA(A1:A3)</td>"));
}

TEST(Exchange, TheExtensionChoosesTheFormAndAnUnknownOneIsRefused) {
    TempFolder folder;
    MakeCards(folder);
    ASSERT_EQ(RunCliIn(folder, {"esporta", "--file", folder.file("a.XLSX")}).exitCode, 0);
    EXPECT_TRUE(ReadFile(folder.file("a.XLSX")).startsWith("PK\x03\x04"));
    ASSERT_EQ(RunCliIn(folder, {"esporta", "--file", folder.file("a.xls")}).exitCode, 0);
    EXPECT_TRUE(ReadFile(folder.file("a.xls")).startsWith("<html"));

    const CliRun r = RunCliIn(folder, {"esporta", "--file", folder.file("a.ods")});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains(".xls, .xlsx o .csv")) << r;
    EXPECT_FALSE(QFile::exists(folder.file("a.ods")));
}

TEST(Exchange, DryRunSaysWhatWouldHappenAndWritesNothing) {
    TempFolder folder;
    MakeCards(folder);
    const QByteArray before = folder.readArchive();
    const QString file = folder.file("nuove.csv");
    WriteFile(file, "CODICE ARTICOLO ; Giacenza;\n1E5;2,5;\nNUOVO;\xE2\x82\xAC 3;\n");

    const CliRun r = RunCliIn(folder, {"importa", "--aggiorna", "--prova", file});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(QString::fromUtf8(r.out),
              QString::fromUtf8("Riga 2: aggiorna la scheda 2\n"
                                "Riga 3: nuova scheda\n"
                                "Prova: nulla è stato scritto in archivio.\n"
                                "1 scheda inserita, 1 aggiornata, 0 righe scartate.\n"));
    EXPECT_EQ(QString::fromUtf8(r.err),
              QString::fromUtf8("Riga 2, colonna \"Giacenza\": 2,5 arrotondato a 3 pezzi.\n"));
    EXPECT_EQ(folder.readArchive(), before);
}

// A workbook saved again by LibreOffice as an OpenDocument sheet brings every card into an
// empty folder unchanged.
TEST(Exchange, AWorkbookSavedAsOdsByLibreOfficeImportsEveryCard) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice non installato";

    TempFolder folder;
    MakeCards(folder);
    const QString xlsx = folder.file("schede.xlsx");
    ASSERT_EQ(RunCliIn(folder, {"esporta", "--file", xlsx}).exitCode, 0);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcess p;
    p.setWorkingDirectory(work.path());
    // A profile of its own, so that a LibreOffice already open elsewhere does not take over.
    p.start(soffice,
            {"-env:UserInstallation=" + QUrl::fromLocalFile(work.filePath("profilo")).toString(),
             "--headless", "--convert-to", "ods", "--outdir", work.path(), xlsx});
    ASSERT_TRUE(p.waitForFinished(180000)) << "LibreOffice did not finish";
    const QString ods = work.filePath("schede.ods");
    ASSERT_TRUE(QFile::exists(ods)) << p.readAllStandardError().constData();

    TempFolder empty;
    const CliRun r = RunCliIn(empty, {"importa", ods});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(empty.readArchive(), folder.readArchive());
}

} // namespace
