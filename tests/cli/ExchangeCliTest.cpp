// The spreadsheet exchange through the real command-line tool: the export's three forms
// chosen by the file name, and the round trips that must lose nothing: cards written to a
// workbook or a CSV and read back with --aggiorna leave the archive byte for byte as it was.

#include "support/CliRun.h"
#include "support/LibreOffice.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

QByteArray LastLine(const QByteArray& out) {
    const QList<QByteArray> lines = out.trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// Cards as a shop's spreadsheet holds them, typed in through the import so that every card
// is what the card window saves: codes a spreadsheet would turn into numbers, a text that
// looks like a formula, a brand with a thousands point, amounts, attachments and a folder,
// notes of two lines as the card window stores them (CR LF).
const QByteArray kCards =
    "Codice articolo;Marca;Descrizione;Giacenza;Avviso sottoscorta;Costo;Prezzo senza IVA;"
    "Perc. IVA;Note;Allegato 1;Descrizione allegato 1;Allegato 3;Cartella;Descrizione cartella\r\n"
    "0012;1.000;=SOMMA(A1:A3);3;1;12,5;20;22;\"una; due\r\ntre \"\"virgolette\"\"\";/doc/a.pdf;"
    "Scheda tecnica;;/doc;Documenti\r\n"
    "1E5;ACME;Vite;1500;100;0,0125;0,05;4;;;;/doc/c.png;;\r\n"
    "12345678901234567890;Società;Caffè € 5;0;0;1234,5678;1,10;10;;;;;;\r\n"
    "X-4;;;;;;;;\"prima riga\r\nseconda riga\";;;;;\r\n";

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
// empty folder unchanged, notes of two lines included.
TEST(Exchange, AWorkbookSavedAsOdsByLibreOfficeImportsEveryCard) {
    TempFolder folder;
    MakeCards(folder);
    const QString xlsx = folder.file("schede.xlsx");
    ASSERT_EQ(RunCliIn(folder, {"esporta", "--file", xlsx}).exitCode, 0);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString ods = ConvertWithLibreOffice(xlsx, "ods", work.path());
    ASSERT_FALSE(ods.isEmpty());

    TempFolder empty;
    const CliRun r = RunCliIn(empty, {"importa", ods});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(empty.readArchive(), folder.readArchive());
    const CliRun card = RunCliIn(empty, {"scheda", "4"});
    EXPECT_EQ(QJsonDocument::fromJson(card.out).object().value("txtNote").toString(),
              "prima riga\r\nseconda riga")
        << card;
}

// A sheet as a shop keeps it in LibreOffice: dates counted from 1904 (the workbook's
// setting), a code shown as "00012" through its format, a cost worked out by a formula, a
// note of two lines. Saved by LibreOffice as a workbook, as an OpenDocument sheet and as
// "Unicode" text (UTF-16, tabs), each file makes the same card, with what the sheet shows.
TEST(Exchange, ASheetSavedByLibreOfficeInEveryFormImportsAsItShows) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString source = QDir(work.path()).filePath("prodotti.fods");
    WriteFile(
        source,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
        "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:automatic-styles>"
        "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"0\" "
        "number:min-integer-digits=\"5\"/></number:number-style>"
        "<number:date-style style:name=\"N2\"><number:day number:style=\"long\"/>"
        "<number:text>/</number:text><number:month number:style=\"long\"/>"
        "<number:text>/</number:text><number:year number:style=\"long\"/></number:date-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
        "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
        "</office:automatic-styles>"
        "<office:body><office:spreadsheet>"
        "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/>"
        "</table:calculation-settings>"
        "<table:table table:name=\"Prodotti\"><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>Codice "
        "articolo</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Data "
        "acquisto</text:p></table:table-cell>"
        "<table:table-cell "
        "office:value-type=\"string\"><text:p>Giacenza</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Costo</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Note</text:p></table:table-cell>"
        "</table:table-row><table:table-row>"
        "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" "
        "office:value=\"12\"/>"
        "<table:table-cell table:style-name=\"ce2\" office:value-type=\"date\" "
        "office:date-value=\"2026-12-31\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"4\"/>"
        // No result stored: LibreOffice works it out when it opens the sheet.
        "<table:table-cell table:formula=\"of:=[.C2]*3.125\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>prima riga</text:p>"
        "<text:p>seconda riga</text:p></table:table-cell>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document>");

    struct Form {
        const char* to;
        const char* extension;
    };
    const Form forms[] = {
        {"xlsx", "xlsx"},
        {"ods", "ods"},
        // Tab (9) between fields, double quotes (34), UTF-16 (65535).
        {"csv:Text - txt - csv (StarCalc):9,34,65535,1", "csv"},
    };
    QByteArray first;
    for (const Form& f : forms) {
        SCOPED_TRACE(f.extension);
        const QString file = ConvertWithLibreOffice(source, f.to, work.path());
        ASSERT_FALSE(file.isEmpty());
        if (QLatin1String(f.extension) == QLatin1String("xlsx")) {
            // The claim depends on it: the workbook counts its dates from 1904.
            const QByteArray workbook = PackageMember(file, "xl/workbook.xml");
            ASSERT_TRUE(workbook.contains("date1904=\"true\"")) << workbook.constData();
        }
        if (QLatin1String(f.extension) == QLatin1String("csv")) {
            ASSERT_TRUE(ReadFile(file).startsWith("\xFF\xFE"));
        }

        TempFolder folder;
        const CliRun r = RunCliIn(folder, {"importa", file});
        ASSERT_EQ(r.exitCode, 0) << r;
        EXPECT_EQ(LastLine(r.out), "1 scheda inserita, 0 aggiornate, 0 righe scartate.") << r;
        const CliRun card = RunCliIn(folder, {"scheda", "1"});
        const QJsonObject fields = QJsonDocument::fromJson(card.out).object();
        EXPECT_EQ(fields.value("txtCodice").toString(), "00012") << card;
        EXPECT_EQ(fields.value("txtData").toString(), "31/12/2026") << card;
        EXPECT_EQ(fields.value("txtGiacenza").toString(), "4") << card;
        EXPECT_EQ(fields.value("txtCosto").toString(), "12,50") << card;
        EXPECT_EQ(fields.value("txtValore").toString(), "50,00") << card;
        EXPECT_EQ(fields.value("txtNote").toString(), "prima riga\r\nseconda riga") << card;
        if (first.isEmpty())
            first = folder.readArchive();
        else
            EXPECT_EQ(folder.readArchive(), first);
    }
}

} // namespace
