// Importing a spreadsheet: how a CSV, a workbook or an OpenDocument sheet is read into rows,
// which headings and numbers are accepted, and what the card window makes of each row when
// it is typed in and saved, as a new card or over the card with the same code.

#include "card/Importer.h"
#include "ExpectedTexts.h"
#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "card/TfrmImporta.h"
#include "card/TfrmMagazzino.h"
#include "export/SheetWriters.h"
#include "root/Application.h"
#include "ui/UnattendedDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>
#include <map>
#include <ostream>
#include <set>

#include <zip.h>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace card {
// Lets gtest show rows when a comparison fails.
static void PrintTo(const SheetRow& r, std::ostream* os) {
    *os << "line " << r.line << ": [" << r.cells.join(QStringLiteral("|")).toStdString() << "]";
    for (const auto& [column, text] : r.shown)
        *os << " shown " << column << "=\"" << text.toStdString() << '"';
    for (int column : r.noResult)
        *os << " formula without result in " << column;
}
} // namespace card

namespace {

using archive::Field;
using CsvRow = card::SheetRow;

// ---------------------------------------------------------------------------------------
// Reading the file

struct CsvCase {
    const char* name;
    QByteArray bytes;
    char separator;
    std::vector<CsvRow> rows; // the heading row first
};

void PrintTo(const CsvCase& c, std::ostream* os) {
    *os << c.name;
}

CsvRow Row(int line, QStringList fields) {
    return CsvRow{line, std::move(fields), {}, {}};
}

// Text as the spreadsheets save it as "Unicode": UTF-16 behind its byte-order mark.
QByteArray Utf16(const char* utf8, QStringConverter::Encoding encoding) {
    QStringEncoder encode(encoding, QStringConverter::Flag::WriteBom);
    return encode.encode(QString::fromUtf8(utf8));
}

const CsvCase kCsvCases[] = {
    {"SemicolonCrlfWithFinalBreak",
     "Codice articolo;Marca\r\nA;B\r\nC;D\r\n",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"}), Row(3, {"C", "D"})}},
    {"CommaLfWithoutFinalBreak",
     "Codice articolo,Marca\nA,B\nC,D",
     ',',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"}), Row(3, {"C", "D"})}},
    {"QuotedSeparatorsSemicolon",
     "Codice articolo;Note\n\"A;1\";\"x,y\"\n",
     ';',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A;1", "x,y"})}},
    {"QuotedSeparatorsComma",
     "Codice articolo,Note\n\"A,1\",\"x;y\"\n",
     ',',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A,1", "x;y"})}},
    {"DoubledQuotes",
     "Codice articolo;Modello\nA;\"Vite 1/4\"\" M6\"\n\"\"\"\";\"\"\n",
     ';',
     {Row(1, {"Codice articolo", "Modello"}), Row(2, {"A", "Vite 1/4\" M6"}), Row(3, {"\"", ""})}},
    // The break stays inside the text as written; the next row is numbered by its line.
    {"QuotedCrlfBreak",
     "Codice articolo;Note\r\nA;\"uno\r\ndue\"\r\nB;x\r\n",
     ';',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A", "uno\r\ndue"}), Row(4, {"B", "x"})}},
    // An empty line inside quotes is text, not a line to skip.
    {"QuotedLfBreaksAndEmptyLine",
     "Codice articolo;Note\nA;\"uno\ndue\n\ntre\"\nB;x",
     ';',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A", "uno\ndue\n\ntre"}), Row(6, {"B", "x"})}},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "Codice articolo;Marca\nA;B\n",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"})}},
    {"EmptyLinesSkippedButCounted",
     "Codice articolo;Marca\n\nA;1\r\n\r\n\nB;2\n\n",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(3, {"A", "1"}), Row(6, {"B", "2"})}},
    {"LoneCarriageReturns",
     "Codice articolo;Marca\rA;B\rC;D",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"}), Row(3, {"C", "D"})}},
    // A row with nothing in any cell is no row.
    {"EmptyCellsAndTrailingSeparator",
     "Codice articolo;Marca;Note\nA;;\n;;\n",
     ';',
     {Row(1, {"Codice articolo", "Marca", "Note"}), Row(2, {"A", "", ""})}},
    // Blanks around a cell belong to it; what follows a closing quote is kept, and a quote
    // inside an unquoted cell is an ordinary character.
    {"LooseQuotesAndBlanks",
     "Codice articolo;Modello\n \"a\" ;\"ab\"c\nx\"y;\"\"\"q\"\"\"\n",
     ';',
     {Row(1, {"Codice articolo", "Modello"}), Row(2, {" \"a\" ", "abc"}),
      Row(3, {"x\"y", "\"q\""})}},
    {"UnicodeText",
     "Codice articolo;Modalità ordine merce\nCaffè;€ 5\n",
     ';',
     {Row(1, {"Codice articolo", QString::fromUtf8("Modalità ordine merce")}),
      Row(2, {QString::fromUtf8("Caffè"), QString::fromUtf8("€ 5")})}},
    // Separator choice: the one that makes the most known headings of the first row.
    {"TabSeparated",
     "Codice articolo\tMarca;x\tCosto\nA\tB;C\t1,5\n",
     '\t',
     {Row(1, {"Codice articolo", "Marca;x", "Costo"}), Row(2, {"A", "B;C", "1,5"})}},
    {"CommaWinsWhenItNamesMoreColumns",
     "Codice articolo,Marca,Modello;x\nA,B,C;D\n",
     ',',
     {Row(1, {"Codice articolo", "Marca", "Modello;x"}), Row(2, {"A", "B", "C;D"})}},
    // A semicolon inside quotes does not count.
    {"SemicolonOnlyInsideQuotes",
     "\"Codice;articolo\",Marca\n",
     ',',
     {Row(1, {"Codice;articolo", "Marca"})}},
    // UTF-16 with its mark, in either byte order, as "Unicode" text is saved (tabs between
    // fields, most often).
    {"Utf16LittleEndianTabs",
     Utf16("Codice articolo\tModalità ordine merce\r\nCaffè\t\"€ 5\r\n😀\"\r\n",
           QStringConverter::Utf16LE),
     '\t',
     {Row(1, {"Codice articolo", QString::fromUtf8("Modalità ordine merce")}),
      Row(2, {QString::fromUtf8("Caffè"), QString::fromUtf8("€ 5\r\n😀")})}},
    {"Utf16BigEndian",
     Utf16("Codice articolo;Marca\nA;Società\n", QStringConverter::Utf16BE),
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", QString::fromUtf8("Società")})}},
    // Not UTF-8: the bytes are Windows-1252, the euro sign included.
    {"Windows1252",
     "Codice articolo;Modalit\xE0 ordine merce\nCaff\xE8;\x80 5\n",
     ';',
     {Row(1, {"Codice articolo", QString::fromUtf8("Modalità ordine merce")}),
      Row(2, {QString::fromUtf8("Caffè"), QString::fromUtf8("€ 5")})}},
};

class CsvReading : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvReading, SplitsRowsAndNumbersThemByTheirFirstLine) {
    const CsvCase& c = GetParam();
    const card::Sheet sheet = card::ReadCsvSheet(
        c.bytes, [](const QString& h) { return card::HeadingField(h).has_value(); });
    EXPECT_EQ(sheet.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(, CsvReading, ::testing::ValuesIn(kCsvCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    card::SheetFormat format;
    std::vector<const char*> mentions; // parts the message must contain
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"EmptyFile", "", card::SheetFormat::Csv, {"vuoto"}},
    {"OnlyAByteOrderMark", "\xEF\xBB\xBF", card::SheetFormat::Csv, {"vuoto"}},
    {"FirstLineEmpty", "\nCodice articolo\nA\n", card::SheetFormat::Csv, {"intestazioni", "vuota"}},
    {"NoKnownHeading", "Codice;Prezzo\nA;B\n", card::SheetFormat::Csv, {"Codice articolo"}},
    {"SameFieldTwice",
     "Estremi documento acquisto;Estremi documento di acquisto\n",
     card::SheetFormat::Csv,
     {"1 e 2", "\"Estremi documento acquisto\"", "\"Estremi documento di acquisto\""}},
    {"UnclosedQuote",
     "Codice articolo;Note\nA;\"aperta\nB;x\n",
     card::SheetFormat::Csv,
     {"virgolette", "riga 2"}},
    {"NotAWorkbook", "Codice articolo\nA\n", card::SheetFormat::Xlsx, {"foglio di calcolo"}},
    {"NotAnOdsFile", "PK\x03\x04", card::SheetFormat::Ods, {"foglio di calcolo"}},
};

class ImportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ImportRefusal, RefusesTheWholeFileSayingWhy) {
    const RefusalCase& c = GetParam();
    try {
        card::PrepareImport(c.bytes, c.format);
        FAIL() << "the file was accepted";
    } catch (const card::ImportError& e) {
        for (const char* part : c.mentions)
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(part)))
                << "missing \"" << part << "\" in: " << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, ImportRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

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

    const card::ImportPlan plan = card::PrepareImport(csv, card::SheetFormat::Csv);

    EXPECT_EQ(plan.columnsWarning,
              QString::fromUtf8("Colonne ignorate perché sconosciute: \"Colore\", \"Nota\"."));
    ASSERT_EQ(plan.rows.size(), 5u);
    EXPECT_EQ(plan.rows[0].refusal, "");
    EXPECT_EQ(plan.rows[0].warnings,
              QStringList{"Riga 2, colonna \"Giacenza\": 2,5 arrotondato a 3 pezzi."});
    const std::vector<std::pair<Field, QString>> first = {
        {Field::varCodice, "A"}, {Field::varCosto, "2,50"}, {Field::varGiacenza, "3"}};
    EXPECT_EQ(plan.rows[0].values, first);
    EXPECT_EQ(plan.rows[1].refusal, QString::fromUtf8("Riga 3, colonna \"Costo\": il valore \"") +
                                        longValue.left(60) +
                                        QString::fromUtf8("…\" non è un numero."));
    EXPECT_EQ(plan.rows[2].refusal,
              "Riga 4: manca il codice articolo, senza il quale la scheda non può essere "
              "salvata.");
    EXPECT_EQ(plan.rows[3].refusal, "Riga 5: la riga ha 7 campi ma le intestazioni sono 6.");
    // Empty number cells are left to the card, which fills its zero texts.
    EXPECT_EQ(plan.rows[4].refusal, "");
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
    exporting::SheetRow row;
    row[0] = "0012";
    row[2] = "=SOMMA(A1)";
    row[11] = "7";     // stock
    row[13] = "12,50"; // cost
    row[16] = "22";    // VAT
    row[19] = "riga uno\nriga due";
    row[27] = QString::fromUtf8("Cartella è");
    const QString path = folder.file("prova.xlsx");
    exporting::WriteSheet(exporting::ExportFormat::Xlsx, path, 1, [&](qsizetype) { return row; });

    const card::Sheet sheet = card::ReadXlsxSheet(ReadFile(path));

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
    EXPECT_EQ(sheet.rows[1], (card::SheetRow{2, expected, {{13, "12,50"}}, {}}));
}

// A zip package made in memory from its members.
QByteArray Package(const std::vector<std::pair<const char*, QByteArray>>& members) {
    QByteArray zipped;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : members)
        zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), bytes.size(), 0), 0);
    EXPECT_EQ(zip_close(z), 0);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    zipped.resize(qsizetype(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, zipped.data(), zip_uint64_t(zipped.size()));
    zip_source_close(out);
    zip_source_free(out);
    return zipped;
}

// An OpenDocument spreadsheet around its content.xml.
QByteArray OdsFile(const QByteArray& content) {
    return Package(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// A workbook whose first worksheet holds `rows` (the <row> elements), with the styles
// given and the workbook's properties (<workbookPr .../>).
QByteArray XlsxFile(const QByteArray& rows, const QByteArray& styles = {},
                    const QByteArray& workbookPr = {}) {
    std::vector<std::pair<const char*, QByteArray>> members = {
        {"xl/workbook.xml",
         "<workbook>" + workbookPr + "<sheets><sheet name=\"Foglio1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}};
    if (!styles.isEmpty()) members.push_back({"xl/styles.xml", styles});
    return Package(members);
}

// The first sheet's rows of an OpenDocument file, as a spreadsheet program saves them:
// repeated cells and rows, a second paragraph, spaces, a percentage, a date and a trailing
// run of empty rows to the sheet's end.
TEST(ImportSheets, OdsFirstSheetWithRepeatsParagraphsAndTypedCells) {
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Prodotti\">"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>Codice "
        "articolo</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Costo</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Perc. "
        "IVA</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Data "
        "acquisto</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>Note</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"1019\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"string\"><text:p>0012</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"2.5\"><text:p>2,50 "
        "€</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" "
        "office:value=\"0.22\"><text:p>22%</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-03-05\"><text:p>05/03/24</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>a<text:s "
        "text:c=\"2\"/>b</text:p><text:p>c</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048573\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "</table:table>"
        "<table:table table:name=\"Altro\"><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>no</text:p></table:table-cell></table:table-row></"
        "table:table>"
        "</office:spreadsheet></office:body></office:document-content>";

    const card::Sheet sheet = card::ReadOdsSheet(OdsFile(content));

    const QStringList data = {"0012", "2,5", "22", "05/03/2024", "a  b\nc"};
    // The numbers also as their paragraphs show them.
    const std::map<int, QString> shown = {{1, QString::fromUtf8("2,50 €")}, {2, "22%"}};
    const std::vector<card::SheetRow> expected = {
        {1, {"Codice articolo", "Costo", "Perc. IVA", "Data acquisto", "Note"}, {}, {}},
        {2, data, shown, {}},
        {3, data, shown, {}},
    };
    EXPECT_EQ(sheet.rows, expected);
}

// The content.xml of an OpenDocument sheet whose first table holds `rows`.
QByteArray OdsContent(const QByteArray& rows) {
    return "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:spreadsheet><table:table>" +
           rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

QByteArray OdsText(const char* text, const char* attributes = "") {
    return QByteArray("<table:table-cell office:value-type=\"string\" ") + attributes +
           "><text:p>" + text + "</text:p></table:table-cell>";
}

QByteArray XlsxText(const char* reference, const char* text) {
    return QByteArray("<c t=\"inlineStr\"") +
           (*reference ? QByteArray(" r=\"") + reference + "\"" : QByteArray()) + "><is><t>" +
           text + "</t></is></c>";
}

// A damaged or hostile sheet that places a text past a spreadsheet's last column or row,
// or repeats a wide row until it would fill the memory, is refused at once with a message,
// not read into gigabytes (or through an overflowing column number).
TEST(ImportSheets, SheetsPastTheSpreadsheetLimitsAreRefused) {
    const QString notASheet = QStringLiteral(
        "Il file non è un foglio di calcolo leggibile: salvarlo di nuovo dal foglio di calcolo "
        "nel formato .xlsx, .ods o .csv.");
    const QString tooBig = QStringLiteral(
        "Il primo foglio del file è troppo grande per essere importato: contiene più di 10 "
        "milioni di celle.");
    const QByteArray heading = XlsxText("A1", "Codice articolo");
    struct Row {
        const char* name;
        bool ods;
        QByteArray sheet; // the worksheet's rows, or the table's rows
        QString message;
    };
    const Row rows[] = {
        {"column XFE, one past the last", false,
         "<row r=\"1\">" + heading + XlsxText("XFE1", "x") + "</row>", notASheet},
        {"six-letter column", false,
         "<row r=\"1\">" + heading + XlsxText("ZZZZZZ1", "x") + "</row>", notASheet},
        {"column number past any integer", false,
         "<row r=\"1\">" + heading + XlsxText("ZZZZZZZZZZZZ1", "x") + "</row>", notASheet},
        {"row after the largest row number", false,
         "<row r=\"2147483647\">" + heading + "</row><row>" + XlsxText("", "x") + "</row>",
         notASheet},
        {"ods text after a run of 400 million empty cells", true,
         "<table:table-row>" + OdsText("Codice articolo") +
             "<table:table-cell table:number-columns-repeated=\"400000000\"/>" + OdsText("x") +
             "</table:table-row>",
         notASheet},
        {"ods text repeated past the last column", true,
         "<table:table-row>" + OdsText("x", "table:number-columns-repeated=\"16385\"") +
             "</table:table-row>",
         notASheet},
        {"ods row after two runs of 2 billion empty rows", true,
         "<table:table-row>" + OdsText("Codice articolo") + "</table:table-row>" +
             QByteArray("<table:table-row table:number-rows-repeated=\"2000000000\">"
                        "<table:table-cell/></table:table-row>")
                 .repeated(2) +
             "<table:table-row>" + OdsText("x") + "</table:table-row>",
         notASheet},
        {"ods wide row repeated 100,000 times", true,
         "<table:table-row>" + OdsText("Codice articolo") +
             "</table:table-row><table:table-row table:number-rows-repeated=\"100000\">" +
             OdsText("x", "table:number-columns-repeated=\"16384\"") + "</table:table-row>",
         tooBig},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            if (r.ods)
                card::ReadOdsSheet(OdsFile(OdsContent(r.sheet)));
            else
                card::ReadXlsxSheet(XlsxFile(r.sheet));
            ADD_FAILURE() << "read without a refusal";
        } catch (const card::ImportError& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

// What lies inside the limits still reads: a text in the last column, a long run of blanks
// (cut at a cell's 32767 characters), a date-styled number no date can show, which stays
// the number it is.
TEST(ImportSheets, TheLastColumnLongBlankRunsAndHugeDateSerialsStillRead) {
    const QByteArray styles =
        "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const card::Sheet workbook = card::ReadXlsxSheet(
        XlsxFile("<row r=\"1\">" + XlsxText("A1", "Codice articolo") + XlsxText("XFD1", "ultima") +
                     "</row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>45356</v></c>"
                     "<c r=\"B2\" s=\"1\"><v>1e300</v></c></row>",
                 styles));
    ASSERT_EQ(workbook.rows.size(), 2u);
    EXPECT_EQ(workbook.rows[0].cells.size(), 16384);
    EXPECT_EQ(workbook.rows[0].cells.last(), "ultima");
    EXPECT_EQ(workbook.rows[1].cells, (QStringList{"05/03/2024", "1E300"}));

    // A run of blanks up to a cell's 32767 characters reads whole.
    const card::Sheet ods = card::ReadOdsSheet(OdsFile(
        OdsContent("<table:table-row>" + OdsText("Note") + "</table:table-row><table:table-row>" +
                   OdsText("a<text:s text:c=\"32765\"/>b") + "</table:table-row>")));
    ASSERT_EQ(ods.rows.size(), 2u);
    const QString blanks = ods.rows[1].cells.value(0);
    EXPECT_EQ(blanks.size(), 32767);
    EXPECT_EQ(blanks, "a" + QString(32765, QLatin1Char(' ')) + "b");
}

// Files made to fill the memory or the time: each limit refuses the file at once, with a
// message that names the limit, and never drops part of the sheet without a word.
TEST(ImportSheets, CraftedFilesAreRefusedQuicklyNamingTheLimit) {
    const QString cellTooLong2 = QString::fromUtf8(
        "Una cella della riga 2 contiene più di 32.767 caratteri, il massimo che una cella di un "
        "foglio di calcolo può contenere: il file non viene letto.");
    const QString textTooLong = QString::fromUtf8(
        "Un testo del file contiene più di 32.767 caratteri, il massimo che una cella di un "
        "foglio di calcolo può contenere: il file non viene letto.");
    const QString unpacked = QString::fromUtf8(
        "Il file non viene letto: una sua parte, una volta estratta, sarebbe più di 100 volte "
        "più grande di come è salvata nel file, cosa che i fogli di calcolo non fanno.");
    const QString deep = QString::fromUtf8(
        "Il file contiene elementi XML annidati per più di 256 livelli, che nessun foglio di "
        "calcolo scrive: il file non viene letto.");
    const QString tooManyRows = QString::fromUtf8(
        "Il primo foglio del file ha più di 1.000.000 di righe con dati, il massimo che il "
        "programma legge da un file: dividerlo in più file e importarli uno alla volta.");
    const QByteArray workbook = "<workbook><sheets><sheet name=\"Foglio1\"/></sheets></workbook>";
    const QByteArray headingSheet = "<worksheet><sheetData><row r=\"1\">" +
                                    XlsxText("A1", "Codice articolo") +
                                    "</row></sheetData></worksheet>";
    const auto odsRows = [](const QByteArray& second) {
        return OdsFile(OdsContent("<table:table-row>" + OdsText("Codice articolo") +
                                  "</table:table-row>" + second));
    };
    const QByteArray blankRun = "<text:s text:c=\"32767\"/>";
    const QByteArray half = QByteArray("<a/>").repeated(70 << 18);
    struct Case {
        const char* name;
        card::SheetFormat format;
        QByteArray file;
        QString message;
    };
    const Case cases[] = {
        {"ods cell of 20,000 counted blank runs", card::SheetFormat::Ods,
         odsRows("<table:table-row>" + OdsText(blankRun.repeated(20000).constData()) +
                 "</table:table-row>"),
         cellTooLong2},
        {"ods cell of 200,000 paragraphs of blank runs", card::SheetFormat::Ods,
         odsRows("<table:table-row><table:table-cell office:value-type=\"string\">" +
                 ("<text:p>" + blankRun + "</text:p>").repeated(200000) +
                 "</table:table-cell></table:table-row>"),
         cellTooLong2},
        {"ods cell of plain text past the limit", card::SheetFormat::Ods,
         odsRows("<table:table-row><table:table-cell office:value-type=\"string\">" +
                 ("<text:p>" + QByteArray(20000, 'x') + "</text:p>").repeated(2) +
                 "</table:table-cell></table:table-row>"),
         cellTooLong2},
        {"ods row with data repeated to the sheet's end", card::SheetFormat::Ods,
         odsRows("<table:table-row table:number-rows-repeated=\"1048576\">" + OdsText("A1") +
                 "</table:table-row>"),
         QString::fromUtf8("La riga 2 del primo foglio contiene dati ed è ripetuta 1.048.576 "
                           "volte, più delle 100.000 ripetizioni che il programma legge: il file "
                           "non viene letto.")},
        {"ods with a million rows of data", card::SheetFormat::Ods,
         odsRows(("<table:table-row table:number-rows-repeated=\"100000\">" + OdsText("A") +
                  "</table:table-row>")
                     .repeated(11)),
         tooManyRows},
        {"workbook sheet unpacking a hundred times its packed size", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet>" + QByteArray(130 << 20, ' ') + "</worksheet>"}}),
         unpacked},
        {"workbook whose shared texts unpack a hundred times their size", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml", "<worksheet>" + half + "</worksheet>"},
                  {"xl/sharedStrings.xml", "<sst>" + half + "</sst>"}}),
         unpacked},
        {"workbook with more shared texts than the limit", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml", headingSheet},
                  {"xl/sharedStrings.xml",
                   "<sst>" + QByteArray("<si/>").repeated(2000001) + "</sst>"}}),
         QString::fromUtf8("Il file contiene più di 2.000.000 di testi condivisi tra le celle, il "
                           "massimo che il programma legge: dividerlo in più file e importarli "
                           "uno alla volta.")},
        {"workbook shared text past a cell's limit", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml", headingSheet},
                  {"xl/sharedStrings.xml",
                   "<sst><si>" + ("<r><t>" + QByteArray(30000, 'x') + "</t></r>").repeated(2) +
                       "</si></sst>"}}),
         textTooLong},
        {"workbook text of a megabyte in one piece", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>" +
                       QByteArray(1 << 20, 'x') + "</t></is></c></row></sheetData></worksheet>"}}),
         textTooLong},
        {"workbook nested a million deep", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet>" + QByteArray("<a>").repeated(1000000) + "</worksheet>"}}),
         deep},
        {"workbook nested deep in its workbook part", card::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", QByteArray("<b x='>'>").repeated(257) + workbook},
                  {"xl/worksheets/sheet1.xml", headingSheet}}),
         deep},
        {"csv larger than the file limit", card::SheetFormat::Csv,
         "Codice articolo\n" + QByteArray((64 << 20) - 15, 'x'),
         QString::fromUtf8("Il file è troppo grande per essere importato: supera i 64 MB, il "
                           "massimo che il programma legge. Dividerlo in più file e importarli "
                           "uno alla volta.")},
        {"csv with one line of two million characters", card::SheetFormat::Csv,
         "Codice articolo\n" + QByteArray("abc;").repeated(500000) + "\n",
         QString::fromUtf8("La riga 2 del file è più lunga di 1.048.576 caratteri, il massimo "
                           "che il programma legge in una riga: il file non viene letto.")},
        {"csv cell past the limit", card::SheetFormat::Csv,
         "Codice articolo;Note\nA;\"" + QByteArray(40000, 'x') + "\"\n", cellTooLong2},
        {"csv with a million and one rows", card::SheetFormat::Csv,
         "Codice articolo\n" + QByteArray("a\n").repeated(1000001), tooManyRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        try {
            card::PrepareImport(c.file, c.format);
            ADD_FAILURE() << "read without a refusal";
        } catch (const card::ImportError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

// Inside every limit the same kinds of file still read whole: a million rows of data, a
// row repeated 100,000 times, nesting and texts as deep and long as a sheet may have them.
TEST(ImportSheets, FilesAtTheLimitsStillRead) {
    const card::Sheet csv = card::ReadCsvSheet(
        "Codice articolo\n" + QByteArray("a\n").repeated(1000000), [](const QString&) {
            return true;
        });
    EXPECT_EQ(csv.rows.size(), 1000001u);

    const card::Sheet repeated = card::ReadOdsSheet(OdsFile(OdsContent(
        "<table:table-row>" + OdsText("Codice articolo") +
        "</table:table-row><table:table-row table:number-rows-repeated=\"100000\">" +
        OdsText("A") + "</table:table-row>")));
    ASSERT_EQ(repeated.rows.size(), 100001u);
    EXPECT_EQ(repeated.rows.back().line, 100001);

    const QByteArray longText(32767, 'y');
    const card::Sheet workbook = card::ReadXlsxSheet(
        XlsxFile(QByteArray("<x>").repeated(250) + "<row r=\"1\">" + XlsxText("A1", "Note") +
                 "</row><row r=\"2\">" + XlsxText("A2", longText.constData()) + "</row>" +
                 QByteArray("</x>").repeated(250)));
    ASSERT_EQ(workbook.rows.size(), 2u);
    EXPECT_EQ(workbook.rows[1].cells, QStringList{QString::fromLatin1(longText)});
}

// A CSV without a byte-order mark is UTF-8, or Windows-1252 throughout; UTF-8 with a few
// bytes that are not is refused, naming the line of the first, rather than read as
// Windows-1252 with every accented letter turned into two wrong ones.
TEST(ImportSheets, ACsvMixingUtf8WithOtherBytesIsRefusedNamingTheLine) {
    const auto refusal = [](int line) {
        return QString::fromUtf8("Il file non è un testo UTF-8 valido: la riga %1 contiene byte "
                                 "che non sono caratteri UTF-8, mentre il resto del file è in "
                                 "UTF-8. Correggere quella riga, oppure salvare di nuovo il file "
                                 "dal foglio di calcolo come CSV (UTF-8).")
            .arg(line);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: read, with `second` as the second row's first cell
        QString second;
    };
    const Case cases[] = {
        {"one stray byte after UTF-8 text",
         "Codice articolo;Note\nPerch\xC3\xA9;caff\xC3\xA8\r\nB;x\r\nC;\xFF\n", refusal(4), {}},
        {"stray byte before the UTF-8 text", "Codice articolo\n\xE8\nperch\xC3\xA9\n", refusal(2),
         {}},
        {"a cut sequence counted after lone carriage returns",
         "Codice articolo\r\xC3\xA9\rA\xE2\x82\n", refusal(3), {}},
        {"byte-order mark with a bad byte", "\xEF\xBB\xBF" "Codice articolo\nA\xE8\n", refusal(2),
         {}},
        {"Windows-1252 throughout", "Codice articolo\nPerch\xE9 caff\xE8 \x80 5\n", {},
         QString::fromUtf8("Perché caffè € 5")},
        {"Windows-1252 with a byte it leaves undefined", "Codice articolo\nPerch\xE9\x81\n",
         refusal(2), {}},
        {"valid UTF-8 throughout", "Codice articolo\nPerch\xC3\xA9 \xE2\x82\xAC\n", {},
         QString::fromUtf8("Perché €")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const card::Sheet sheet =
                card::ReadCsvSheet(c.bytes, [](const QString&) { return true; });
            ASSERT_TRUE(c.refusal.isEmpty()) << "read without a refusal";
            ASSERT_EQ(sheet.rows.size(), 2u);
            EXPECT_EQ(sheet.rows[1].cells.value(0), c.second);
        } catch (const card::ImportError& e) {
            EXPECT_EQ(e.message(), c.refusal);
        }
    }
}

// A number cell shows through its style's format as the spreadsheet shows it, with the
// Italian marks; a code this reading does not know (exponents, fractions, conditions,
// times) leaves the number's own text, and so does a format that shows it as it is.
TEST(ImportSheets, NumberCellsKeepWhatTheirFormatShows) {
    struct Case {
        int id; // a built-in format, or 0 for the workbook's own code
        const char* code;
        double value;
        const char* text;
        const char* shown; // nullptr: nothing beside the text
    };
    const Case cases[] = {
        {0, "00000", 12, "12", "00012"},
        {0, "00\\-000", 1234567, "1234567", "1234-567"},
        {0, "\"ART-\"0000", 7, "7", "ART-0007"},
        {0, "0.00", 12.5, "12,5", "12,50"},
        // Rounded as the spreadsheet shows it, from its fifteen digits: 2.675 is stored just
        // below, and still shows 2,68.
        {0, "0.00", 2.675, "2,675", "2,68"},
        {0, "0.0#", 2.5, "2,5", nullptr},
        {0, "0.0#", 2.555, "2,555", "2,56"},
        {0, "#.00", 0.5, "0,5", ",50"},
        {0, "???", 5, "5", "  5"},
        {0, "#,##0.00", 1234.5, "1234,5", "1.234,50"},
        {0, "#,##0", 1234567, "1234567", "1.234.567"},
        {0, "#,##0", 999, "999", nullptr},
        {0, "0%", 0.225, "22,5", "23%"},
        {0, "000", -5, "-5", "-005"},
        {0, "0;(0)", -5, "-5", "(5)"},
        {0, "0;-0;\"zero\"", 0, "0", "zero"},
        {0, "[$\u20AC-410] #,##0.00", 5, "5", "\u20AC 5,00"},
        {0, "#,##0.00\\ \"\u20AC\"", 5, "5", "5,00 \u20AC"},
        {0, "[Red]0.0", 3, "3", "3,0"},
        {0, "_-* #,##0.00_-", 1234.5, "1234,5", " 1.234,50 "},
        {0, "\"N. \"General", 12.5, "12,5", "N. 12,5"},
        {1, "", 12.7, "12,7", "13"},
        {4, "", 1234.5, "1234,5", "1.234,50"},
        {10, "", 0.125, "12,5", "12,50%"},
        {0, "General", 12, "12", nullptr},
        {0, "0.00E+00", 1234, "1234", nullptr},
        {0, "# ?/?", 1.5, "1,5", nullptr},
        {0, "[>100]0;0", 5, "5", nullptr},
        {0, "hh:mm", 0.5, "0,5", nullptr},
        {0, "@", 5, "5", nullptr},
    };
    QByteArray formats;
    QByteArray styles;
    QByteArray rows = "<row r=\"1\">" + XlsxText("A1", "Codice articolo") + "</row>";
    int i = 0;
    for (const Case& c : cases) {
        int id = c.id;
        if (id == 0) {
            id = 164 + i;
            formats += "<numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" +
                       QString::fromUtf8(c.code).toHtmlEscaped().toUtf8() + "\"/>";
        }
        styles += "<xf numFmtId=\"" + QByteArray::number(id) + "\"/>";
        const QByteArray r = QByteArray::number(i + 2);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"" + QByteArray::number(i) + "\"><v>" +
                QByteArray::number(c.value, 'g', 17) + "</v></c></row>";
        ++i;
    }
    const card::Sheet sheet = card::ReadXlsxSheet(
        XlsxFile(rows, "<styleSheet><numFmts>" + formats + "</numFmts><cellXfs>" + styles +
                           "</cellXfs></styleSheet>"));

    ASSERT_EQ(sheet.rows.size(), std::size(cases) + 1);
    i = 0;
    for (const Case& c : cases) {
        const card::SheetRow& row = sheet.rows[size_t(++i)];
        SCOPED_TRACE(
            QStringLiteral("%1 with %2").arg(QString::fromUtf8(c.code)).arg(c.value).toStdString());
        EXPECT_EQ(row.cells, QStringList{QString::fromUtf8(c.text)});
        const std::map<int, QString> shown =
            c.shown ? std::map<int, QString>{{0, QString::fromUtf8(c.shown)}}
                    : std::map<int, QString>{};
        EXPECT_EQ(row.shown, shown);
    }
}

// Date serials count from the workbook's own first day: 30 December 1899, or 1 January
// 1904 in a workbook set to the 1904 date system (serial 0 is that day).
TEST(ImportSheets, DateSerialsCountFromTheWorkbooksFirstDay) {
    struct Case {
        const char* name;
        QByteArray workbookPr;
        const char* serial;
        const char* read;
    };
    const Case cases[] = {
        {"1900", "", "46387", "31/12/2026"},
        {"1900 said so", "<workbookPr date1904=\"false\"/>", "46387", "31/12/2026"},
        {"1904", "<workbookPr backupFile=\"false\" date1904=\"true\"/>", "44925", "31/12/2026"},
        {"1904 day zero", "<workbookPr date1904=\"1\"/>", "0", "01/01/1904"},
        {"1904 last day", "<workbookPr date1904=\"true\"/>", "2957003", "31/12/9999"},
        {"1904 past the last day", "<workbookPr date1904=\"true\"/>", "2957004", "2957004"},
    };
    const QByteArray styles =
        "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const card::Sheet sheet = card::ReadXlsxSheet(
            XlsxFile("<row r=\"1\">" + XlsxText("A1", "Data acquisto") +
                         "</row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>" + c.serial + "</v></c></row>",
                     styles, c.workbookPr));
        ASSERT_EQ(sheet.rows.size(), 2u);
        EXPECT_EQ(sheet.rows[1].cells, QStringList{c.read});
    }
}

// No spreadsheet program writes a DTD. One in any member the reading opens refuses the
// file before a single entity is used: here an entity of 4000 characters (within what the
// XML reader lets one entity grow to) used 250,000 times in one cell, a billion characters
// out of a few kilobytes of zip.
TEST(ImportSheets, ADtdInAnyMemberRefusesTheFileAtOnce) {
    const QString refused = QString::fromUtf8(
        "Il file contiene una definizione di tipo di documento (DTD), che i fogli di calcolo "
        "non scrivono e che può nascondere dati costruiti per bloccare il programma: per "
        "sicurezza il file non viene letto.");
    const QByteArray dtd =
        "<?xml version=\"1.0\"?><!DOCTYPE bomba [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>";
    const QByteArray uses = QByteArray("&a;").repeated(250000);
    const QByteArray workbook = "<workbook><sheets><sheet name=\"Foglio1\"/></sheets></workbook>";
    const QByteArray sheet = "<worksheet><sheetData><row r=\"1\">" +
                             XlsxText("A1", "Codice articolo") + "</row></sheetData></worksheet>";
    const QByteArray bombSheet =
        dtd + "<worksheet><sheetData><row r=\"1\">" + XlsxText("A1", "Note") +
        "</row><row r=\"2\">" + XlsxText("A2", uses.constData()) + "</row></sheetData></worksheet>";
    struct Case {
        const char* name;
        bool ods;
        std::vector<std::pair<const char*, QByteArray>> members;
    };
    const Case cases[] = {
        {"workbook sheet",
         false,
         {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", bombSheet}}},
        {"workbook texts",
         false,
         {{"xl/workbook.xml", workbook},
          {"xl/worksheets/sheet1.xml", sheet},
          {"xl/sharedStrings.xml", dtd + "<sst><si><t>" + uses + "</t></si></sst>"}}},
        {"workbook itself",
         false,
         {{"xl/workbook.xml", "<!DOCTYPE workbook>" + workbook},
          {"xl/worksheets/sheet1.xml", sheet}}},
        {"workbook styles",
         false,
         {{"xl/workbook.xml", workbook},
          {"xl/worksheets/sheet1.xml", sheet},
          {"xl/styles.xml", "<!DOCTYPE styleSheet SYSTEM \"stili.dtd\"><styleSheet/>"}}},
        {"OpenDocument content",
         true,
         {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
          {"content.xml", dtd + OdsContent("<table:table-row>" + OdsText("Note") +
                                           "</table:table-row><table:table-row>" +
                                           OdsText(uses.constData()) + "</table:table-row>")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = Package(c.members);
        EXPECT_LT(file.size(), 40000);
        QElapsedTimer clock;
        clock.start();
        try {
            card::PrepareImport(file, c.ods ? card::SheetFormat::Ods : card::SheetFormat::Xlsx);
            ADD_FAILURE() << "read without a refusal";
        } catch (const card::ImportError& e) {
            EXPECT_EQ(e.message(), refused);
        }
        EXPECT_LT(clock.elapsed(), 2000);
    }
}

// A spreadsheet file of a kind this program does not read is named with how to save it in
// one it does; any other name is left to the usual refusal.
TEST(ImportFormats, SpreadsheetsOfOtherKindsAreToldHowToSaveThemAgain) {
    const QString save = QString::fromUtf8(
        ", che il programma non legge: aprirlo nel foglio di calcolo e salvarlo come .xlsx "
        "(Cartella di lavoro di Excel) o .ods, poi importare quel file.");
    const std::pair<const char*, QString> cases[] = {
        {"/dati/Magazzino.xls", "Il file .xls è nel vecchio formato di Excel" + save},
        {"schede.XLSM", "Il file .xlsm è una cartella di lavoro di Excel con macro" + save},
        {"schede.xlsb", "Il file .xlsb è nel formato binario di Excel" + save},
        {"modello.xltx", "Il file .xltx è un modello di Excel" + save},
        {"schede.fods",
         "Il file .fods è un foglio di calcolo OpenDocument in un solo file XML" + save},
        {"schede.numbers",
         QString::fromUtf8("Il file .numbers è un documento di Numbers (Apple), che il programma "
                           "non legge: aprirlo in Numbers ed esportarlo come Excel (.xlsx), poi "
                           "importare quel file.")},
    };
    for (const auto& [path, message] : cases)
        EXPECT_EQ(card::UnreadSpreadsheetMessage(QString::fromUtf8(path)),
                  std::optional<QString>(message))
            << path;
    for (const char* path : {"schede.xlsx", "schede.csv", "schede.doc", "xls", "schede.xls.txt"})
        EXPECT_EQ(card::UnreadSpreadsheetMessage(QString::fromUtf8(path)), std::nullopt) << path;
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

    for (const auto& [name, file, format] : {std::tuple{"xlsx", xlsx, card::SheetFormat::Xlsx},
                                             std::tuple{"ods", ods, card::SheetFormat::Ods}}) {
        SCOPED_TRACE(name);
        const card::ImportPlan plan = card::PrepareImport(file, format);
        ASSERT_EQ(plan.rows.size(), 6u);
        EXPECT_EQ(plan.rows[0].refusal, FormulaRefusal(2, "Costo"));
        EXPECT_EQ(plan.rows[1].refusal, "");
        const std::vector<std::pair<Field, QString>> results = {
            {Field::varCodice, "B"}, {Field::varCosto, "24,5"}, {Field::varNote, "testo"}};
        EXPECT_EQ(plan.rows[1].values, results);
        EXPECT_EQ(plan.rows[2].refusal, "");
        EXPECT_EQ(plan.rows[3].refusal, FormulaRefusal(5, "Costo"));
        // An empty text is a result.
        EXPECT_EQ(plan.rows[4].refusal, "");
        EXPECT_EQ(plan.rows[5].refusal, FormulaRefusal(7, "Codice articolo"));
        EXPECT_EQ(plan.refusedRows(), 3);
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

    for (const auto& [name, file, format] : {std::tuple{"xlsx", xlsx, card::SheetFormat::Xlsx},
                                             std::tuple{"ods", ods, card::SheetFormat::Ods}}) {
        SCOPED_TRACE(name);
        const card::ImportPlan plan = card::PrepareImport(file, format);
        ASSERT_EQ(plan.rows.size(), 1u);
        EXPECT_EQ(plan.rows[0].refusal, "");
        EXPECT_EQ(plan.rows[0].code, "00012");
        const std::vector<std::pair<Field, QString>> values = {{Field::varCodice, "00012"},
                                                               {Field::varCosto, "2,5"},
                                                               {Field::varDescrizione, "1.234,50"}};
        EXPECT_EQ(plan.rows[0].values, values);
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
        return card::RunImport(*store, card::PrepareImport(csv, card::SheetFormat::Csv),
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
        *store, card::PrepareImport(csv, card::SheetFormat::Csv), {},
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
        card::PrepareImport("Codice articolo;Note\nA;nuova\nN;n\nZ;z\n", card::SheetFormat::Csv),
        {.update = true}, [&](const card::RowReport&, qsizetype done) {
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
        card::SheetFormat format;
    };
    const Case cases[] = {
        {"csv LF", "Codice articolo;Note\nA;\"prima riga\nseconda riga\"\n",
         card::SheetFormat::Csv},
        {"csv CR LF", "Codice articolo;Note\r\nA;\"prima riga\r\nseconda riga\"\r\n",
         card::SheetFormat::Csv},
        {"csv lone CR", "Codice articolo;Note\rA;\"prima riga\rseconda riga\"\r",
         card::SheetFormat::Csv},
        {"xlsx LF", xlsx("prima riga\nseconda riga"), card::SheetFormat::Xlsx},
        {"xlsx escaped CR", xlsx("prima riga_x000D_\nseconda riga"), card::SheetFormat::Xlsx},
        {"ods paragraphs", ods("<text:p>prima riga</text:p><text:p>seconda riga</text:p>"),
         card::SheetFormat::Ods},
        {"ods line break", ods("<text:p>prima riga<text:line-break/>seconda riga</text:p>"),
         card::SheetFormat::Ods},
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
            card::RunImport(*store, card::PrepareImport(csv, card::SheetFormat::Csv),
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
    const card::ImportPlan plan = card::PrepareImport(csv, card::SheetFormat::Csv);
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[0].refusal, "");
    EXPECT_EQ(plan.rows[1].refusal,
              QString::fromUtf8("Riga 3, colonna \"Allegato 2\": L'allegato \"javascript:alert(1)\" "
                                "non è un file di questo computer né un indirizzo web che inizia "
                                "con http:// o https://: il programma non lo allega e non lo "
                                "apre."));
}

} // namespace
