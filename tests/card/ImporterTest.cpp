// Importing a spreadsheet: which headings and numbers are accepted, what the rows read from
// a CSV, a workbook or an OpenDocument sheet become, and what the card window makes of each
// row when it is typed in and saved, as a new card or over the card with the same code. The
// reading of the files alone is tested with the readers (tests/sheets).

#include "card/Card.h"
#include "card/Importer.h"
#include "ExpectedTexts.h"
#include "FakeDesktop.h"
#include "ReferenceExport.h"
#include "SheetFiles.h"
#include "TempFolder.h"
#include "archive/Journal.h"
#include "archive/Record.h"
#include "card/TfrmImporta.h"
#include "card/TfrmMagazzino.h"
#include "export/SheetForms.h"
#include "root/Application.h"
#include "ui/UnattendedDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <ostream>
#include <set>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using archive::Field;

// ---------------------------------------------------------------------------------------
// Numbers as people write them

struct NumberCase {
    const char* written;
    const char* read; // nullptr: refused
};

const NumberCase kNumbers[] = {
    {"2,50", "2,50"},
    {"\xE2\x82\xAC 2,50", "2,50"}, // € 2,50
    {"2,50 \xE2\x82\xAC", "2,50"}, // 2,50 €
    {"EUR 2,50", "2,50"},
    {"2,50eur", "2,50"},
    {"1.234,56", "1234,56"},
    {"1 234,56", "1234,56"},
    {"1\xC2\xA0"
     "234,56",
     "1234,56"}, // a no-break space between the thousands
    {"1.234.567,5", "1234567,5"},
    {"12,5%", "12,5"},
    {"22 %", "22"},
    {"1.234", "1234"},
    {"1.234.567", "1234567"},
    {"12.50", "12,50"},
    {"12.5", "12,5"},
    {"0.500", "0,500"}, // a leading zero is no thousands group
    {"1234.567", "1234,567"},
    {"-3", "-3"},
    {"-0,25", "-0,25"},
    {"007", "007"},
    {"-", nullptr},
    {"3,,5", nullptr},
    {"+4,5", "4,5"},
    {",5", "0,5"},
    {"7,", "7"},
    {"1E5", "1E5"},
    {"1,5E-3", "1,5E-3"},
    {"abc", nullptr},
    {"1,234.56", nullptr}, // a point after the decimal comma
    {"1,234,567", nullptr},
    {"1.23.4", nullptr},
    {"12-3", nullptr},
    {"\xE2\x82\xAC", nullptr},
    {"2,5 kg", nullptr},
};

TEST(ImportNumbers, ReadsWhatPeopleWriteAndRefusesTheRest) {
    for (const NumberCase& c : kNumbers) {
        const std::optional<QString> read = card::ReadWrittenNumber(QString::fromUtf8(c.written));
        if (c.read)
            EXPECT_EQ(read, std::optional<QString>(QString::fromUtf8(c.read))) << c.written;
        else
            EXPECT_FALSE(read) << c.written << " read as " << read->toStdString();
    }
}

// ---------------------------------------------------------------------------------------
// Headings

TEST(ImportHeadings, MatchedIgnoringCaseAndBlanksInEveryWording) {
    const QStringList headings = {" note ",
                                  "CODICE   ARTICOLO",
                                  "Colore",
                                  "avviso sottoscorta",
                                  QString::fromUtf8("Modalità di ordine merce"),
                                  "Estremi documento di acquisto",
                                  "Allegato 2",
                                  "descrizione cartella",
                                  "",
                                  "Valore (costo x giacenza)"};
    const card::ImportColumns columns = card::MapHeadings(headings);
    const std::vector<std::optional<Field>> expected = {
        Field::varNote,   Field::varCodice,    std::nullopt,     Field::varSottoscorta,
        Field::varOrdine, Field::varDocumento, Field::varFile02, Field::varCartellaDesc,
        std::nullopt,     Field::varValore};
    EXPECT_EQ(columns.fields, expected);
    EXPECT_EQ(columns.unknown, QStringList{"Colore"});
}

struct RefusalCase {
    const char* name;
    QByteArray bytes;
    sheets::SheetFormat format;
    std::vector<const char*> mentions; // parts the message must contain
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"EmptyFile", "", sheets::SheetFormat::Csv, {"vuoto"}},
    {"OnlyAByteOrderMark", "\xEF\xBB\xBF", sheets::SheetFormat::Csv, {"vuoto"}},
    {"FirstLineEmpty",
     "\nCodice articolo\nA\n",
     sheets::SheetFormat::Csv,
     {"intestazioni", "vuota"}},
    {"NoKnownHeading", "Codice;Prezzo\nA;B\n", sheets::SheetFormat::Csv, {"Codice articolo"}},
    {"SameFieldTwice",
     "Estremi documento acquisto;Estremi documento di acquisto\n",
     sheets::SheetFormat::Csv,
     {"1 e 2", "\"Estremi documento acquisto\"", "\"Estremi documento di acquisto\""}},
    {"UnclosedQuote",
     "Codice articolo;Note\nA;\"aperta\nB;x\n",
     sheets::SheetFormat::Csv,
     {"virgolette", "riga 2"}},
    {"NotAWorkbook", "Codice articolo\nA\n", sheets::SheetFormat::Xlsx, {"foglio di calcolo"}},
    {"NotAnOdsFile", "PK\x03\x04", sheets::SheetFormat::Ods, {"foglio di calcolo"}},
};

class ImportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ImportRefusal, RefusesTheWholeFileSayingWhy) {
    const RefusalCase& c = GetParam();
    try {
        card::PrepareImport(c.bytes, c.format);
        FAIL() << "the file was accepted";
    } catch (const sheets::ImportError& e) {
        for (const char* part : c.mentions)
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(part)))
                << "missing \"" << part << "\" in: " << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, ImportRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Rows checked before anything is written

TEST(ImportPlan, RefusedRowsNameLineHeadingAndValueWarningsNameTheLine) {
    const QString longValue = QString(70, QLatin1Char('x'));
    const QByteArray csv = "Codice articolo;Costo ;Giacenza;Colore;Nota;\n"
                           "A;2,50 \xE2\x82\xAC;2,5;rosso;;\n"
                           "B;" +
                           longValue.toUtf8() +
                           ";1;;;\n"
                           ";1;1;;;\n"
                           "C;1;1;;;;oltre\n"
                           "D;;;;;\n";

    const card::ImportPlan plan = card::PrepareImport(csv, sheets::SheetFormat::Csv);
    const std::vector<card::ImportRow> rows = card::ImportRows(plan);

    EXPECT_EQ(plan.columnsWarning,
              QString::fromUtf8("Colonne ignorate perché sconosciute: \"Colore\", \"Nota\"."));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].refusal, "");
    EXPECT_EQ(rows[0].warnings,
              QStringList{"Riga 2, colonna \"Giacenza\": 2,5 arrotondato a 3 pezzi."});
    const std::vector<std::pair<Field, QString>> first = {
        {Field::varCodice, "A"}, {Field::varCosto, "2,50"}, {Field::varGiacenza, "3"}};
    EXPECT_EQ(rows[0].values, first);
    EXPECT_EQ(rows[1].refusal, QString::fromUtf8("Riga 3, colonna \"Costo\": il valore \"") +
                                        longValue.left(60) +
                                        QString::fromUtf8("…\" non è un numero."));
    EXPECT_EQ(rows[2].refusal,
              "Riga 4: manca il codice articolo, senza il quale la scheda non può essere "
              "salvata.");
    EXPECT_EQ(rows[3].refusal, "Riga 5: la riga ha 7 campi ma le intestazioni sono 6.");
    // Empty number cells are left to the card, which fills its zero texts.
    EXPECT_EQ(rows[4].refusal, "");
    EXPECT_EQ(plan.refusedRows(), 3);
}

TEST(ImportPlan, SummaryUsesTheSingularForOne) {
    EXPECT_EQ(card::ImportSummary(0, 0, 0), "0 schede inserite, 0 aggiornate, 0 righe scartate.");
    EXPECT_EQ(card::ImportSummary(1, 1, 1), "1 scheda inserita, 1 aggiornata, 1 riga scartata.");
    EXPECT_EQ(card::ImportSummary(2, 3, 4), "2 schede inserite, 3 aggiornate, 4 righe scartate.");
}

// ---------------------------------------------------------------------------------------
// Workbooks and OpenDocument sheets

TEST(ImportSheets, AWorkbookWrittenByTheExportReadsBackCellByCell) {
    TempFolder folder;
    reference::SheetRow row;
    row[0] = "0012";
    row[2] = "=SOMMA(A1)";
    row[11] = "7";     // stock
    row[13] = "12,50"; // cost
    row[16] = "22";    // VAT
    row[19] = "riga uno\nriga due";
    row[27] = QString::fromUtf8("Cartella è");
    const QString path = folder.file("prova.xlsx");
    reference::WriteSheet(exporting::ExportFormat::Xlsx, path, 1, [&](qsizetype) { return row; });

    const sheets::Sheet sheet = sheets::ReadXlsxSheet(ReadFile(path));

    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[0].line, 1);
    EXPECT_EQ(sheet.rows[0].cells.size(), exporting::kSheetColumns);
    EXPECT_EQ(sheet.rows[0].cells.first(), "Codice articolo");
    EXPECT_EQ(sheet.rows[0].cells.last(), "Descrizione cartella");
    QStringList expected(exporting::kSheetColumns);
    expected[0] = "0012";
    expected[2] = "=SOMMA(A1)";
    expected[11] = "7";
    expected[13] = "12,5"; // a number cell, in the card's way of writing it
    expected[16] = "22";
    expected[19] = "riga uno\nriga due";
    expected[27] = QString::fromUtf8("Cartella è");
    // The amounts are written with two decimals, and show so.
    EXPECT_EQ(sheet.rows[1], (sheets::SheetRow{2, expected, {{13, "12,50"}}, {}}));
}

// ---------------------------------------------------------------------------------------
// Formulas and formats in the rows

const char* const kFormulaRefusal =
    "colonna \"%1\": la cella contiene una formula senza risultato salvato; aprire il file nel "
    "foglio di calcolo e salvarlo di nuovo.";

QString FormulaRefusal(int line, const char* heading) {
    return QStringLiteral("Riga %1, ").arg(line) + QString::fromUtf8(kFormulaRefusal).arg(heading);
}

// A formula keeps its last result in the file, and that result is the cell's value. One
// saved without it, by a program that writes formulas without working them out, refuses
// its row where the import needs the column: in a column the import ignores it does not
// matter.
TEST(ImportPlan, AFormulaWithoutItsResultRefusesItsRowWhereTheColumnIsUsed) {
    const QByteArray xlsx =
        XlsxFile("<row r=\"1\">" + XlsxText("A1", "Codice articolo") + XlsxText("B1", "Costo") +
                 XlsxText("C1", "Note") + XlsxText("D1", "Colore") +
                 "</row>"
                 "<row r=\"2\">" +
                 XlsxText("A2", "A") +
                 "<c r=\"B2\"><f>D2*2</f></c></row>"
                 "<row r=\"3\">" +
                 XlsxText("A3", "B") +
                 "<c r=\"B3\"><f>D3*2</f><v>24.5</v></c>"
                 "<c r=\"C3\" t=\"str\"><f>\"te\"&amp;\"sto\"</f><v>testo</v></c></row>"
                 "<row r=\"4\">" +
                 XlsxText("A4", "C") +
                 "<c r=\"B4\"><v>1</v></c><c r=\"D4\"><f>B4</f></c></row>"
                 "<row r=\"5\">" +
                 XlsxText("A5", "D") +
                 "<c r=\"B5\"><f>B4</f><v></v></c></row>"
                 "<row r=\"6\">" +
                 XlsxText("A6", "E") +
                 "<c r=\"C6\" t=\"str\"><f>\"\"</f><v></v></c></row>"
                 "<row r=\"7\"><c r=\"A7\" t=\"str\"><f>B7</f></c></row>");
    const auto formula = [](const char* f, const char* rest = "") {
        return QByteArray("<table:table-cell table:formula=\"of:=") + f + "\" " + rest + "/>";
    };
    const QByteArray ods = OdsFile(OdsContent(
        "<table:table-row>" + OdsText("Codice articolo") + OdsText("Costo") + OdsText("Note") +
        OdsText("Colore") +
        "</table:table-row>"
        "<table:table-row>" +
        OdsText("A") + formula("[.D2]*2") +
        "</table:table-row>"
        "<table:table-row>" +
        OdsText("B") + formula("[.D3]*2", "office:value-type=\"float\" office:value=\"24.5\"") +
        "<table:table-cell table:formula=\"of:=&quot;testo&quot;\" "
        "office:value-type=\"string\"><text:p>testo</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row>" +
        OdsText("C") +
        "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
        "<table:table-cell/>" +
        formula("[.B4]") +
        "</table:table-row>"
        "<table:table-row>" +
        OdsText("D") + formula("[.B4]", "office:value-type=\"float\"") +
        "</table:table-row>"
        "<table:table-row>" +
        OdsText("E") + "<table:table-cell/>" +
        formula("&quot;&quot;", "office:value-type=\"string\" office:string-value=\"\"") +
        "</table:table-row>"
        "<table:table-row>" +
        formula("[.B7]") + "</table:table-row>"));

    for (const auto& [name, file, format] : {std::tuple{"xlsx", xlsx, sheets::SheetFormat::Xlsx},
                                             std::tuple{"ods", ods, sheets::SheetFormat::Ods}}) {
        SCOPED_TRACE(name);
        const card::ImportPlan plan = card::PrepareImport(file, format);
        const std::vector<card::ImportRow> rows = card::ImportRows(plan);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].refusal, FormulaRefusal(2, "Costo"));
        EXPECT_EQ(rows[1].refusal, "");
        const std::vector<std::pair<Field, QString>> results = {
            {Field::varCodice, "B"}, {Field::varCosto, "24,5"}, {Field::varNote, "testo"}};
        EXPECT_EQ(rows[1].values, results);
        EXPECT_EQ(rows[2].refusal, "");
        EXPECT_EQ(rows[3].refusal, FormulaRefusal(5, "Costo"));
        // An empty text is a result.
        EXPECT_EQ(rows[4].refusal, "");
        EXPECT_EQ(rows[5].refusal, FormulaRefusal(7, "Codice articolo"));
        EXPECT_EQ(plan.refusedRows(), 3);

        // Read from disk, as it is unpacked, the file gives the same rows.
        const TempFolder dir;
        const QString path = dir.file(QStringLiteral("foglio.") + QString::fromLatin1(name));
        WriteFile(path, file);
        const std::optional<card::ImportPlan> onDisk = card::PrepareImportFile(path, format);
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(onDisk->rowCount, 6);
        const std::vector<card::ImportRow> diskRows = card::ImportRows(*onDisk);
        ASSERT_EQ(diskRows.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(diskRows[r].line, rows[r].line);
            EXPECT_EQ(diskRows[r].refusal, rows[r].refusal);
            EXPECT_EQ(diskRows[r].values, rows[r].values);
        }
    }
}

// A number in a text field of the card is what the user sees in the sheet: the code shown
// as "00012" through its format comes in as "00012". A number field takes the value.
TEST(ImportPlan, ATextFieldTakesANumberAsItShowsANumberFieldItsValue) {
    const QByteArray xlsx = XlsxFile(
        "<row r=\"1\">" + XlsxText("A1", "Codice articolo") + XlsxText("B1", "Costo") +
            XlsxText("C1", "Descrizione") +
            "</row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>12</v></c><c r=\"B2\" s=\"2\"><v>2.5</v></c>"
            "<c r=\"C2\" s=\"3\"><v>1234.5</v></c></row>",
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"00000\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00\\ &quot;\xE2\x82\xAC&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"4\"/></cellXfs></styleSheet>");
    const QByteArray ods = OdsFile(OdsContent(
        "<table:table-row>" + OdsText("Codice articolo") + OdsText("Costo") +
        OdsText("Descrizione") +
        "</table:table-row><table:table-row>"
        "<table:table-cell office:value-type=\"float\" office:value=\"12\"><text:p>00012</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"2.5\"><text:p>2,50 "
        "\xE2\x82\xAC</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1234.5\"><text:p>1.234,50"
        "</text:p></table:table-cell></table:table-row>"));

    for (const auto& [name, file, format] : {std::tuple{"xlsx", xlsx, sheets::SheetFormat::Xlsx},
                                             std::tuple{"ods", ods, sheets::SheetFormat::Ods}}) {
        SCOPED_TRACE(name);
        const card::ImportPlan plan = card::PrepareImport(file, format);
        const std::vector<card::ImportRow> rows = card::ImportRows(plan);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].refusal, "");
        EXPECT_EQ(rows[0].code, "00012");
        const std::vector<std::pair<Field, QString>> values = {{Field::varCodice, "00012"},
                                                               {Field::varCosto, "2,5"},
                                                               {Field::varDescrizione, "1.234,50"}};
        EXPECT_EQ(rows[0].values, values);
    }
}

// The import window's preview shows a number as the sheet shows it ("00012", "2,50 €"),
// while the forecast counts on the values.
TEST(ImportWindowPreview, NumbersShowAsTheSheetShowsThem) {
    TempFolder folder;
    FakeDesktop desktop;
    Application app(desktop, folder.path());
    TfrmImporta window(app);
    window.show();
    const QString path = folder.file("schede.ods");
    WriteFile(path,
              OdsFile(OdsContent(
                  "<table:table-row>" + OdsText("Codice articolo") + OdsText("Costo") +
                  "</table:table-row><table:table-row>"
                  "<table:table-cell office:value-type=\"float\" office:value=\"12\"><text:p>00012"
                  "</text:p></table:table-cell><table:table-cell office:value-type=\"currency\" "
                  "office:value=\"2.5\"><text:p>2,50 \xE2\x82\xAC</text:p></table:table-cell>"
                  "</table:table-row>")));

    ASSERT_TRUE(window.LoadFile(path));

    ASSERT_EQ(window.grdAnteprima.rowCount(), 1);
    EXPECT_EQ(window.grdAnteprima.cell(0, 0), "00012");
    EXPECT_EQ(window.grdAnteprima.cell(0, 1), QString::fromUtf8("2,50 €"));
    EXPECT_EQ(window.grdScartate.rowCount(), 0);
    EXPECT_TRUE(window.btnImporta.enabled());
}

// ---------------------------------------------------------------------------------------
// Importing into an archive

class Import : public ::testing::Test {
protected:
    Import() : app(desktop, folder.path()), store(card::StoreOf(app)) {}

    card::ImportResult import(const QByteArray& csv, card::ImportOptions options = {}) {
        return card::RunImport(*store, card::PrepareImport(csv, sheets::SheetFormat::Csv),
                               options);
    }

    // The archive's cards, read from its bytes without opening it through the program.
    std::vector<archive::recordtype> cards() const {
        const QByteArray bytes = folder.readArchive();
        EXPECT_EQ(bytes.size() % archive::kRecordSize, 0);
        std::vector<archive::recordtype> out(size_t(bytes.size() / archive::kRecordSize));
        for (size_t i = 0; i < out.size(); ++i)
            std::memcpy(out[i].data(), bytes.constData() + i * archive::kRecordSize,
                        archive::kRecordSize);
        return out;
    }

    TempFolder folder;
    ui::UnattendedDesktop desktop;
    Application app;
    std::unique_ptr<card::CardStore> store;
};

// Every field of a card: the texts given, empty text fields and the blank card's zero
// texts elsewhere.
void ExpectCard(const archive::recordtype& card, const std::map<Field, QString>& texts,
                const char* which) {
    for (const archive::FieldInfo& f : archive::Fields()) {
        QString expected;
        if (auto it = texts.find(f.field); it != texts.end()) {
            expected = it->second;
        } else {
            switch (f.field) {
            case Field::varGiacenza:
            case Field::varSottoscorta:
            case Field::varPercIva:
                expected = QStringLiteral("0");
                break;
            case Field::varCosto:
            case Field::varValore:
            case Field::varPrezzo:
            case Field::varPrezzo_con_Iva:
                expected = QStringLiteral("0,00");
                break;
            default:
                break;
            }
        }
        EXPECT_EQ(card.get(f.field), expected) << which << ", " << f.name;
    }
}

// The rows are read again from the file as they are imported: a file changed after its check
// is not imported, and the import says why; checked again, it goes in.
TEST_F(Import, AFileChangedAfterItsCheckIsNotImported) {
    const QString path = folder.file("listino.csv");
    WriteFile(path, "Codice articolo;Giacenza\nA;4\nB;7\n");
    const std::optional<card::ImportPlan> checked =
        card::PrepareImportFile(path, sheets::SheetFormat::Csv);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->rowCount, 2);
    WriteFile(path, "Codice articolo;Giacenza\nA;4\nB;7\nC;1\n");

    const card::ImportResult stale = card::RunImport(*store, *checked, {});
    EXPECT_TRUE(stale.stopped);
    EXPECT_EQ(stale.inserted, 0);
    EXPECT_EQ(card::ImportStoppedMessage(stale),
              QString::fromUtf8("Importazione interrotta: il file non è più quello controllato; "
                                "finora non è stata inserita nessuna scheda.\nMotivo: Il file è "
                                "stato modificato dopo essere stato controllato: va scelto di "
                                "nuovo per importarlo."));

    const std::optional<card::ImportPlan> again =
        card::PrepareImportFile(path, sheets::SheetFormat::Csv);
    ASSERT_TRUE(again);
    const card::ImportResult result = card::RunImport(*store, *again, {});
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.inserted, 3);
    ASSERT_EQ(cards().size(), 3u);
}

TEST_F(Import, EachRowGoesThroughTheCardsEntryRulesAndCalculations) {
    const QByteArray csv =
        "Note;Costo;Giacenza;Codice articolo;Perc. IVA;Prezzo senza IVA;Avviso sottoscorta;"
        "Estremi documento di acquisto;Valore;Prezzo con IVA;Allegato 1;Cartella\r\n"
        "nota uno;\xE2\x82\xAC 5,5;3;A1;22%;1.000;007;Fattura 1;999;1;/doc/a.pdf;/doc\r\n"
        "; ; ; A2 ;;;;;;;;\r\n";

    const card::ImportResult result = import(csv);

    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(result.updated, 0);
    EXPECT_EQ(result.refused, 0);
    EXPECT_FALSE(result.stopped);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].line, 2);
    EXPECT_EQ(result.rows[0].slot, 1);
    EXPECT_EQ(result.rows[1].line, 3);
    EXPECT_EQ(result.rows[1].slot, 2);

    const auto stored = cards();
    ASSERT_EQ(stored.size(), 2u);
    // Value and price with VAT are worked out by the save, whatever the columns said.
    ExpectCard(stored[0],
               {{Field::varCodice, "A1"},
                {Field::varNote, "nota uno"},
                {Field::varCosto, "5,50"},
                {Field::varGiacenza, "3"},
                {Field::varValore, "16,50"},
                {Field::varPrezzo, "1000,00"},
                {Field::varPercIva, "22"},
                {Field::varPrezzo_con_Iva, "1220,00"},
                {Field::varSottoscorta, "7"},
                {Field::varDocumento, "Fattura 1"},
                {Field::varFile01, "/doc/a.pdf"},
                {Field::varCartella, "/doc"}},
               "card 1");
    ExpectCard(stored[1], {{Field::varCodice, "A2"}}, "card 2");
}

TEST_F(Import, UpdateChangesOnlyTheFilesColumnsOfTheLastCardWithTheCode) {
    import("Codice articolo;Marca;Note;Costo;Giacenza\n"
           "A;vecchia;prima;2;1\n"
           "B;b;b;1;1\n"
           "A;seconda;scheda A;3;2\n");
    ASSERT_EQ(cards().size(), 3u);

    const card::ImportResult result = import("codice articolo;Marca;Giacenza\n"
                                             "A;nuova;5\n"
                                             "C;c;1\n"
                                             "C;c due;2\n",
                                             {.update = true});

    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.updated, 2);
    EXPECT_EQ(result.refused, 0);
    const auto stored = cards();
    ASSERT_EQ(stored.size(), 4u);
    ExpectCard(stored[0],
               {{Field::varCodice, "A"},
                {Field::varMarca, "vecchia"},
                {Field::varNote, "prima"},
                {Field::varCosto, "2,00"},
                {Field::varGiacenza, "1"},
                {Field::varValore, "2,00"}},
               "first A, untouched");
    // The note and cost stay; the value follows the new stock, as a save works it out.
    ExpectCard(stored[2],
               {{Field::varCodice, "A"},
                {Field::varMarca, "nuova"},
                {Field::varNote, "scheda A"},
                {Field::varCosto, "3,00"},
                {Field::varGiacenza, "5"},
                {Field::varValore, "15,00"}},
               "last A, updated");
    // The second C row finds the card the first one made.
    ExpectCard(stored[3],
               {{Field::varCodice, "C"}, {Field::varMarca, "c due"}, {Field::varGiacenza, "2"}},
               "C");
}

TEST_F(Import, DryRunCountsWhatWouldHappenAndWritesNothing) {
    folder.writeCards({CardWithCode("A")});
    const QByteArray before = folder.readArchive();

    const card::ImportResult result = import("Codice articolo;Costo\n"
                                             "A;1\n"
                                             "B;x\n"
                                             "C;2\n"
                                             "C;3\n",
                                             {.update = true, .dryRun = true});

    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.updated, 2);
    EXPECT_EQ(result.refused, 1);
    ASSERT_EQ(result.rows.size(), 4u);
    EXPECT_EQ(result.rows[0].slot, 1);
    EXPECT_EQ(result.rows[1].messages,
              QStringList{QString::fromUtf8(
                  "Riga 3, colonna \"Costo\": il valore \"x\" non è un numero.")});
    EXPECT_EQ(folder.readArchive(), before);
}

TEST_F(Import, ARefusedRowWritesNothingAndTheOthersGoOn) {
    const card::ImportResult result = import("Codice articolo;Costo;Marca\n"
                                             "A;1;a\n"
                                             "B;uno;b\n"
                                             "C;2;c\n");

    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(result.refused, 1);
    const auto stored = cards();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].get(Field::varCodice), "A");
    EXPECT_EQ(stored[1].get(Field::varCodice), "C");
}

TEST_F(Import, AnAmountSaveCannotReadRefusesTheRow) {
    // "1e20" is a number, but the money rule writes it back as "1E20,00", which is not:
    // the save refuses the card rather than zeroing its prices.
    const card::ImportResult result =
        import("Codice articolo,Prezzo senza IVA,Perc. IVA,Costo,Giacenza\n"
               "IVA,1e20,22,\"5,5\",4\n");

    EXPECT_EQ(result.inserted, 0);
    EXPECT_EQ(result.refused, 1);
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].messages,
              QStringList{
                  QStringLiteral("Il valore del campo Prezzo senza IVA non è un numero valido.")});
    EXPECT_TRUE(cards().empty());
}

TEST_F(Import, AnArchiveThatCannotBeWrittenStopsAtTheFirstRow) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));

    const card::ImportResult result = import("Codice articolo\nA\nB\n");

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stoppedLine, 2);
    EXPECT_EQ(result.systemError, EISDIR);
    EXPECT_EQ(result.inserted, 0);
    // The stop is reported once, by the caller, not as the row's own access message.
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(card::ImportStoppedMessage(result),
              "Importazione interrotta alla riga 2: l'archivio non è accessibile; prima di "
              "questa riga non è stata inserita nessuna scheda.\n"
              "Motivo: al posto del file c'è una cartella.");
    EXPECT_TRUE(QFileInfo(folder.archivePath()).isDir());
}

TEST_F(Import, AnArchiveFailingHalfWayKeepsTheRowsBeforeAndTypesNoMore) {
    const QByteArray csv = "Codice articolo;Note\nA;a\n;senza codice\nB;b\nC;c\nD;d\n";
    const card::ImportResult result = card::RunImport(
        *store, card::PrepareImport(csv, sheets::SheetFormat::Csv), {.batchRows = 1},
        [&](const card::RowReport&, qsizetype done) {
            // After the third row the archive goes away and a folder takes its place.
            if (done != 3) return;
            ASSERT_TRUE(QFile::rename(folder.archivePath(), folder.file("altrove.pro")));
            ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
        });

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stoppedLine, 5);
    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(result.refused, 1);
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(card::ImportStoppedMessage(result),
              "Importazione interrotta alla riga 5: l'archivio non è accessibile; prima di "
              "questa riga sono state inserite 2 schede.\n"
              "Motivo: al posto del file c'è una cartella.");
    EXPECT_EQ(ReadFile(folder.file("altrove.pro")).size(), 2 * archive::kRecordSize);
}

TEST_F(Import, AStopAfterUpdatesCountsThemToo) {
    import("Codice articolo;Note\nA;a\nB;b\n");
    const card::ImportResult result = card::RunImport(
        *store,
        card::PrepareImport("Codice articolo;Note\nA;nuova\nN;n\nZ;z\n", sheets::SheetFormat::Csv),
        {.update = true, .batchRows = 1}, [&](const card::RowReport&, qsizetype done) {
            if (done != 2) return;
            ASSERT_TRUE(QFile::rename(folder.archivePath(), folder.file("altrove.pro")));
            ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
        });

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(card::ImportStoppedMessage(result),
              "Importazione interrotta alla riga 4: l'archivio non è accessibile; prima di "
              "questa riga è stata inserita 1 scheda e ne è stata aggiornata 1.\n"
              "Motivo: al posto del file c'è una cartella.");
}

// The archive's store with something happening just before a batch is written: another
// seat's save, or the archive taken away.
class InterruptedStore : public card::ArchiveStore {
public:
    InterruptedStore(const QString& path, int atBatch, std::function<void()> happen)
        : card::ArchiveStore(path), atBatch_(atBatch), happen_(std::move(happen)) {}
    card::Result<std::vector<card::Written>> writeMany(const std::vector<card::CardWrite>& writes,
                                                       const QString& causale) override {
        if (++batches_ == atBatch_) happen_();
        return card::ArchiveStore::writeMany(writes, causale);
    }
    int batches() const { return batches_; }

private:
    int atBatch_;
    std::function<void()> happen_;
    int batches_ = 0;
};

// A batch the archive cannot take is taken back whole: the import stops at its first row,
// with what the batches before saved; a refused row of that batch is not counted either.
TEST_F(Import, ABatchTheArchiveRefusesStopsTheImportAtItsFirstRow) {
    InterruptedStore failing(folder.archivePath(), 2, [&] {
        ASSERT_TRUE(QFile::rename(folder.archivePath(), folder.file("altrove.pro")));
        ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
    });
    const QByteArray csv = "Codice articolo;Note\nA;a\nB;b\nC;c\n;senza codice\nD;d\n";
    const card::ImportResult result = card::RunImport(
        failing, card::PrepareImport(csv, sheets::SheetFormat::Csv), {.batchRows = 2});

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.stoppedLine, 4);
    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(result.refused, 0);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(ReadFile(folder.file("altrove.pro")).size(), 2 * archive::kRecordSize);
    EXPECT_EQ(archive::ReadJournal(folder.file("altrove.pro")).size(), 2u);
}

// Updating, each card of a batch is written only while it still holds what the import read:
// one another seat saved meanwhile keeps that seat's change and its row is reported, the
// other rows of the batch are saved; and a code twice in the file updates the same card.
TEST_F(Import, ABatchKeepsACardAnotherSeatChangedAndSavesTheRest) {
    import("Codice articolo;Note\nA;a\nB;b\nC;c\n");
    InterruptedStore busy(folder.archivePath(), 1, [&] {
        card::ArchiveStore other(folder.archivePath());
        archive::recordtype b = cards()[1];
        b.set(Field::varNote, QStringLiteral("altra postazione"));
        ASSERT_TRUE(other.write(2, b, nullptr, archive::Intent::Save, {}));
    });
    const card::ImportResult result = card::RunImport(
        busy,
        card::PrepareImport("Codice articolo;Note\nA;nuova\nB;nuova\nC;nuova\nA;ancora\n",
                            sheets::SheetFormat::Csv),
        {.update = true});

    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.inserted, 0);
    EXPECT_EQ(result.updated, 3);
    EXPECT_EQ(result.refused, 1);
    ASSERT_EQ(result.rows.size(), 4u);
    EXPECT_EQ(result.rows[1].messages,
              QStringList{QString::fromUtf8("La scheda 2 è stata modificata da un'altra "
                                            "postazione durante l'importazione: la riga non è "
                                            "stata importata.")});
    std::vector<QString> notes;
    for (const archive::recordtype& r : cards())
        notes.push_back(r.get(Field::varNote));
    EXPECT_EQ(notes, (std::vector<QString>{"ancora", "altra postazione", "nuova"}));
}

// Updating, rows whose code an earlier row of their batch has are saved with it, each over
// the card as the row before left it, so a file full of repeated codes still goes in a few
// writes; only a row that must find the new card an earlier row of its batch makes waits
// for the next write, where that card's slot is known. The stock book has a row for each.
TEST_F(Import, RepeatedCodesInABatchGoOverOneAnother) {
    import("Codice articolo;Giacenza\nA;0\nB;0\n");
    InterruptedStore counting(folder.archivePath(), 0, [] {});
    const card::ImportResult result = card::RunImport(
        counting,
        card::PrepareImport("Codice articolo;Giacenza\nA;1\nN;1\nA;2\nB;4\nN;2\nA;3\nB;5\n",
                            sheets::SheetFormat::Csv),
        {.update = true});

    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.updated, 6);
    EXPECT_EQ(counting.batches(), 2);
    std::vector<qint64> cardOfRow;
    for (const card::RowReport& row : result.rows)
        cardOfRow.push_back(row.slot);
    EXPECT_EQ(cardOfRow, (std::vector<qint64>{1, 3, 1, 2, 3, 1, 2}));
    std::vector<std::pair<QString, QString>> stored;
    for (const archive::recordtype& r : cards())
        stored.emplace_back(r.get(Field::varCodice), r.get(Field::varGiacenza));
    EXPECT_EQ(stored, (std::vector<std::pair<QString, QString>>{{"A", "3"}, {"B", "5"}, {"N", "2"}}));
    // Each row moved the stock on from where the row before it left the card.
    std::vector<std::pair<qint64, qint64>> moves;
    const std::vector<archive::JournalRow> rows = archive::ReadJournal(folder.archivePath());
    for (size_t r = 2; r < rows.size(); ++r)
        moves.emplace_back(rows[r].slot, rows[r].variation);
    EXPECT_EQ(moves, (std::vector<std::pair<qint64, qint64>>{
                         {1, 1}, {3, 1}, {1, 1}, {2, 4}, {3, 1}, {1, 1}, {2, 1}}));
}

// A card written elsewhere may hold bytes past a text, which the card's own writing zeroes.
// A row that changes no text leaves such a card alone, and the next row with its code in
// the same batch still finds it as stored: not "changed by another seat".
TEST_F(Import, ARowThatChangesNothingLeavesTheNextOneTheStoredCard) {
    // A card as a save leaves it, so that typing the same texts over it changes none.
    card::Card saved;
    saved.setText(Field::varCodice, QStringLiteral("A"));
    saved.setText(Field::varMarca, QStringLiteral("Acme"));
    ASSERT_FALSE(card::PrepareForSave(saved));
    archive::recordtype stored = saved.record();
    // "Acme" once read "Acmeccanica": the rest of the old text is still there.
    const archive::FieldInfo& marca = archive::Info(Field::varMarca);
    std::memcpy(stored.data() + marca.offset + 1 + 4, "ccanica", 7);
    folder.writeCards({stored});

    const card::ImportResult result = import("Codice articolo;Marca;Note\n"
                                             "A;Acme;\n"
                                             "A;Acme;seconda\n",
                                             {.update = true});

    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.updated, 2);
    EXPECT_TRUE(result.rows[0].messages.isEmpty());
    EXPECT_TRUE(result.rows[1].messages.isEmpty()) << result.rows[1].messages.join(' ').toStdString();
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards()[0].get(Field::varNote), QStringLiteral("seconda"));
    EXPECT_EQ(cards()[0].get(Field::varMarca), QStringLiteral("Acme"));
    // The first row wrote nothing, and its row is not in the stock book either.
    EXPECT_EQ(archive::ReadJournal(folder.archivePath()).size(), 1u);
}

// An import killed at any moment and run again: after the next opening every card is old or
// new and the stock book agrees with the archive; the second run, updating, finishes it.
TEST_F(Import, AnImportKilledAnywhereAndRunAgainEndsAsARunToTheEnd) {
    QByteArray csv = "Codice articolo;Giacenza;Note\n";
    for (int i = 0; i < 3000; ++i)
        csv += QByteArray("C") + QByteArray::number(i) + ";" + QByteArray::number(i % 7) + ";n" +
               QByteArray::number(i) + "\n";
    const card::ImportPlan plan = card::PrepareImport(csv, sheets::SheetFormat::Csv);
    std::mt19937 random(20261216);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(folder.archivePath());
        QFile::remove(folder.file("Movimenti.csv"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            card::ArchiveStore own(folder.archivePath());
            card::RunImport(own, plan, {.update = true, .batchRows = 200});
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(5000 + random() % 200000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        // Opened again: the book, replayed from nothing, gives the archive card for card.
        ASSERT_TRUE(store->count());
        const std::vector<archive::JournalRow> rows = archive::ReadJournal(folder.archivePath());
        std::vector<archive::recordtype> replayed;
        for (const archive::JournalRow& row : rows) {
            if (row.appended) replayed.resize(size_t(row.slot));
            for (const archive::FieldChange& c : row.changes)
                replayed[size_t(row.slot - 1)].set(c.field, c.after);
        }
        const std::vector<archive::recordtype> stored = cards();
        ASSERT_EQ(stored.size(), replayed.size());
        for (size_t i = 0; i < stored.size(); ++i)
            ASSERT_EQ(stored[i].bytes(), replayed[i].bytes()) << "slot " << i + 1;

        const card::ImportResult again = card::RunImport(*store, plan, {.update = true});
        EXPECT_EQ(again.inserted + again.updated, 3000);
        EXPECT_EQ(again.inserted, 3000 - int(stored.size()));
        const std::vector<archive::recordtype> done = cards();
        ASSERT_EQ(done.size(), 3000u);
        for (size_t i = 0; i < done.size(); i += 499) {
            EXPECT_EQ(done[i].get(Field::varCodice), QStringLiteral("C%1").arg(i));
            EXPECT_EQ(done[i].get(Field::varNote), QStringLiteral("n%1").arg(i));
        }
    }
}

TEST_F(Import, TextsKeepInnerLineBreaksAndAreCutToTheirFieldWithAWarning) {
    const QString longCode = QString(40, QLatin1Char('C'));
    const QByteArray csv = "Codice articolo;Note;Data acquisto\n" + longCode.toUtf8() +
                           ";\"prima riga\r\nseconda riga\";" + QByteArray(60, '1') + "\n";

    const card::ImportResult result = import(csv);

    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].action, card::RowAction::Inserted);
    EXPECT_EQ(result.rows[0].messages,
              (QStringList{QString::fromUtf8("Riga 2, colonna \"Codice articolo\": il testo è "
                                             "stato tagliato ai primi 30 caratteri."),
                           QString::fromUtf8("Riga 2, colonna \"Data acquisto\": il testo è stato "
                                             "tagliato ai primi 50 caratteri.")}));
    const auto stored = cards();
    ASSERT_EQ(stored.size(), 1u);
    ExpectCard(stored[0],
               {{Field::varCodice, longCode.left(30)},
                {Field::varNote, "prima riga\r\nseconda riga"},
                {Field::varData, QString(50, QLatin1Char('1'))}},
               "card");
}

// However a spreadsheet writes a line break inside a cell, the card gets it as the card
// window stores it, CR LF: so a note typed in the card window comes back the same through
// any of the files.
TEST_F(Import, LineBreaksFromEverySourceAreStoredAsTheCardWindowStoresThem) {
    const QByteArray heading =
        "<row r=\"1\">" + XlsxText("A1", "Codice articolo") + XlsxText("B1", "Note") + "</row>";
    const auto xlsx = [&](const char* note) {
        return XlsxFile(heading + "<row r=\"2\">" + XlsxText("A2", "A") + XlsxText("B2", note) +
                        "</row>");
    };
    const auto ods = [](const QByteArray& note) {
        return OdsFile(OdsContent("<table:table-row>" + OdsText("Codice articolo") +
                                  OdsText("Note") + "</table:table-row><table:table-row>" +
                                  OdsText("A") + "<table:table-cell office:value-type=\"string\">" +
                                  note + "</table:table-cell></table:table-row>"));
    };
    struct Case {
        const char* name;
        QByteArray file;
        sheets::SheetFormat format;
    };
    const Case cases[] = {
        {"csv LF", "Codice articolo;Note\nA;\"prima riga\nseconda riga\"\n",
         sheets::SheetFormat::Csv},
        {"csv CR LF", "Codice articolo;Note\r\nA;\"prima riga\r\nseconda riga\"\r\n",
         sheets::SheetFormat::Csv},
        {"csv lone CR", "Codice articolo;Note\rA;\"prima riga\rseconda riga\"\r",
         sheets::SheetFormat::Csv},
        {"xlsx LF", xlsx("prima riga\nseconda riga"), sheets::SheetFormat::Xlsx},
        {"xlsx escaped CR", xlsx("prima riga_x000D_\nseconda riga"), sheets::SheetFormat::Xlsx},
        {"ods paragraphs", ods("<text:p>prima riga</text:p><text:p>seconda riga</text:p>"),
         sheets::SheetFormat::Ods},
        {"ods line break", ods("<text:p>prima riga<text:line-break/>seconda riga</text:p>"),
         sheets::SheetFormat::Ods},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const card::ImportResult result =
            card::RunImport(*store, card::PrepareImport(c.file, c.format), {});
        ASSERT_EQ(result.inserted, 1);
        const archive::recordtype stored = cards().back();
        EXPECT_EQ(stored.get(Field::varCodice), "A");
        EXPECT_EQ(stored.get(Field::varNote), "prima riga\r\nseconda riga");
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Calling an import off

// The user calls the import off at the n-th time it is heard from (1 = the first). Rows are
// saved as they go, so what was saved before stays; nothing after is tried, and a call
// while the archive's codes are read, before any row, writes nothing.
TEST_F(Import, ACallOffStopsCleanlyBetweenRows) {
    struct Case {
        const char* name;
        bool update;
        bool duringCodes; // called off while the codes are read, not between rows
        int stopAt;
        bool cancelled;
        int stoppedLine;
        int inserted, updated, refused;
        std::vector<QString> codes; // the archive afterwards
        const char* message;        // empty when the import went to its end
    };
    const Case cases[] = {
        {"before_the_first_row",
         false,
         false,
         1,
         true,
         2,
         0,
         0,
         0,
         {"A"},
         "Importazione annullata alla riga 2: prima di questa riga non è stata inserita "
         "nessuna scheda; questa riga e le seguenti non sono state importate."},
        {"after_two_rows",
         false,
         false,
         3,
         true,
         4,
         1,
         0,
         1,
         {"A", "A"},
         "Importazione annullata alla riga 4: prima di questa riga è stata inserita 1 scheda; "
         "questa riga e le seguenti non sono state importate."},
        {"after_three_rows",
         false,
         false,
         4,
         true,
         5,
         2,
         0,
         1,
         {"A", "A", "B"},
         "Importazione annullata alla riga 5: prima di questa riga sono state inserite 2 "
         "schede; questa riga e le seguenti non sono state importate."},
        // After the last row nothing is left to call off: the import is whole.
        {"after_the_last_row", false, false, 5, false, 0, 3, 0, 1, {"A", "A", "B", "C"}, ""},
        {"updating_while_the_codes_are_read",
         true,
         true,
         1,
         true,
         2,
         0,
         0,
         0,
         {"A"},
         "Importazione annullata alla riga 2: prima di questa riga non è stata inserita "
         "nessuna scheda; questa riga e le seguenti non sono state importate."},
        {"updating_after_the_first_row",
         true,
         false,
         2,
         true,
         3,
         0,
         1,
         0,
         {"A"},
         "Importazione annullata alla riga 3: prima di questa riga non è stata inserita "
         "nessuna scheda e ne è stata aggiornata 1; questa riga e le seguenti non sono state "
         "importate."},
    };
    const QByteArray csv = "Codice articolo;Note\nA;nuova\n;senza codice\nB;b\nC;c\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one card and no stock book.
        QFile::remove(folder.file("Movimenti.csv"));
        folder.writeCards({CardWithCode("A")});
        const QByteArray before = folder.readArchive();
        int heard = 0;
        const archive::ReadProgress stop = [&](qint64, qint64) { return ++heard != c.stopAt; };
        card::ImportSteps steps;
        (c.duringCodes ? steps.codes : steps.rows) = stop;
        const card::ImportResult result =
            card::RunImport(*store, card::PrepareImport(csv, sheets::SheetFormat::Csv),
                            {.update = c.update}, {}, steps);

        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(result.stoppedLine, c.stoppedLine);
        EXPECT_EQ(result.inserted, c.inserted);
        EXPECT_EQ(result.updated, c.updated);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_EQ(int(result.rows.size()), c.inserted + c.updated + c.refused);
        std::vector<QString> codes;
        for (const archive::recordtype& r : cards())
            codes.push_back(r.get(Field::varCodice));
        EXPECT_EQ(codes, c.codes);
        if (c.cancelled) {
            EXPECT_EQ(card::ImportCancelledMessage(result), QString::fromUtf8(c.message));
        }
        if (c.duringCodes) {
            EXPECT_EQ(folder.readArchive(), before);
        }
    }
}

namespace {

// An attachment column may bring paths and web pages only: a row with another scheme is
// refused as a whole, naming the line, the column and the text.
TEST(ImportPlan, ARowAttachingAnotherSchemeIsRefused) {
    const QByteArray csv = "Codice articolo;Allegato 1;Allegato 2\n"
                           "A;/home/negozio/listino.pdf;https://fornitore.example/a.html\n"
                           "B;;javascript:alert(1)\n";
    const card::ImportPlan plan = card::PrepareImport(csv, sheets::SheetFormat::Csv);
    const std::vector<card::ImportRow> rows = card::ImportRows(plan);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].refusal, "");
    EXPECT_EQ(rows[1].refusal,
              QString::fromUtf8("Riga 3, colonna \"Allegato 2\": L'allegato \"javascript:alert(1)\" "
                                "non è un file di questo computer né un indirizzo web che inizia "
                                "con http:// o https://: il programma non lo allega e non lo "
                                "apre."));
}

} // namespace
