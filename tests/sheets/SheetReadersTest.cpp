// Reading the first sheet of a CSV, a workbook or an OpenDocument sheet into rows of texts:
// splitting and numbering the rows, the code pages, what number cells show, and the files
// made to fill the memory or the time, refused at once naming the limit.

#include "sheets/SheetReaders.h"

#include "SheetFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <ostream>
#include <vector>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using CsvRow = sheets::SheetRow;

// The headings the CSV cases' separators are chosen by: a few of the card's, as the import
// knows them.
bool Known(const QString& heading) {
    static const QStringList known = {"Codice articolo", "Marca", "Modello", "Note", "Costo",
                                      QString::fromUtf8("Modalità ordine merce")};
    return known.contains(heading);
}

// Any file read as the import reads it: a CSV takes every heading for a known one.
sheets::Sheet Read(const QByteArray& bytes, sheets::SheetFormat format) {
    switch (format) {
    case sheets::SheetFormat::Csv:
        return sheets::ReadCsvSheet(bytes, [](const QString&) { return true; });
    case sheets::SheetFormat::Xlsx:
        return sheets::ReadXlsxSheet(bytes);
    case sheets::SheetFormat::Ods:
        break;
    }
    return sheets::ReadOdsSheet(bytes);
}

// ---------------------------------------------------------------------------------------
// CSV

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
    const sheets::Sheet sheet = sheets::ReadCsvSheet(c.bytes, Known);
    EXPECT_EQ(sheet.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(, CsvReading, ::testing::ValuesIn(kCsvCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------
// Workbooks and OpenDocument sheets

// The first sheet's rows of an OpenDocument file, as a spreadsheet program saves them:
// repeated cells and rows, a second paragraph, spaces, a percentage, a date and a trailing
// run of empty rows to the sheet's end.
TEST(SheetReading, OdsFirstSheetWithRepeatsParagraphsAndTypedCells) {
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

    const sheets::Sheet sheet = sheets::ReadOdsSheet(OdsFile(content));

    const QStringList data = {"0012", "2,5", "22", "05/03/2024", "a  b\nc"};
    // The numbers also as their paragraphs show them.
    const std::map<int, QString> shown = {{1, QString::fromUtf8("2,50 €")}, {2, "22%"}};
    const std::vector<sheets::SheetRow> expected = {
        {1, {"Codice articolo", "Costo", "Perc. IVA", "Data acquisto", "Note"}, {}, {}},
        {2, data, shown, {}},
        {3, data, shown, {}},
    };
    EXPECT_EQ(sheet.rows, expected);
}

// A damaged or hostile sheet that places a text past a spreadsheet's last column or row,
// or repeats a wide row until it would fill the memory, is refused at once with a message,
// not read into gigabytes (or through an overflowing column number).
TEST(SheetReading, SheetsPastTheSpreadsheetLimitsAreRefused) {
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
                sheets::ReadOdsSheet(OdsFile(OdsContent(r.sheet)));
            else
                sheets::ReadXlsxSheet(XlsxFile(r.sheet));
            ADD_FAILURE() << "read without a refusal";
        } catch (const sheets::ImportError& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

// What lies inside the limits still reads: a text in the last column, a long run of blanks
// (cut at a cell's 32767 characters), a date-styled number no date can show, which stays
// the number it is.
TEST(SheetReading, TheLastColumnLongBlankRunsAndHugeDateSerialsStillRead) {
    const QByteArray styles =
        "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const sheets::Sheet workbook = sheets::ReadXlsxSheet(
        XlsxFile("<row r=\"1\">" + XlsxText("A1", "Codice articolo") + XlsxText("XFD1", "ultima") +
                     "</row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>45356</v></c>"
                     "<c r=\"B2\" s=\"1\"><v>1e300</v></c></row>",
                 styles));
    ASSERT_EQ(workbook.rows.size(), 2u);
    EXPECT_EQ(workbook.rows[0].cells.size(), 16384);
    EXPECT_EQ(workbook.rows[0].cells.last(), "ultima");
    EXPECT_EQ(workbook.rows[1].cells, (QStringList{"05/03/2024", "1E300"}));

    // A run of blanks up to a cell's 32767 characters reads whole.
    const sheets::Sheet ods = sheets::ReadOdsSheet(OdsFile(
        OdsContent("<table:table-row>" + OdsText("Note") + "</table:table-row><table:table-row>" +
                   OdsText("a<text:s text:c=\"32765\"/>b") + "</table:table-row>")));
    ASSERT_EQ(ods.rows.size(), 2u);
    const QString blanks = ods.rows[1].cells.value(0);
    EXPECT_EQ(blanks.size(), 32767);
    EXPECT_EQ(blanks, "a" + QString(32765, QLatin1Char(' ')) + "b");
}

// Files made to fill the memory or the time: each limit refuses the file at once, with a
// message that names the limit, and never drops part of the sheet without a word.
TEST(SheetReading, CraftedFilesAreRefusedQuicklyNamingTheLimit) {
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
        sheets::SheetFormat format;
        QByteArray file;
        QString message;
    };
    const Case cases[] = {
        {"ods cell of 20,000 counted blank runs", sheets::SheetFormat::Ods,
         odsRows("<table:table-row>" + OdsText(blankRun.repeated(20000).constData()) +
                 "</table:table-row>"),
         cellTooLong2},
        {"ods cell of 200,000 paragraphs of blank runs", sheets::SheetFormat::Ods,
         odsRows("<table:table-row><table:table-cell office:value-type=\"string\">" +
                 ("<text:p>" + blankRun + "</text:p>").repeated(200000) +
                 "</table:table-cell></table:table-row>"),
         cellTooLong2},
        {"ods cell of plain text past the limit", sheets::SheetFormat::Ods,
         odsRows("<table:table-row><table:table-cell office:value-type=\"string\">" +
                 ("<text:p>" + QByteArray(20000, 'x') + "</text:p>").repeated(2) +
                 "</table:table-cell></table:table-row>"),
         cellTooLong2},
        {"ods row with data repeated to the sheet's end", sheets::SheetFormat::Ods,
         odsRows("<table:table-row table:number-rows-repeated=\"1048576\">" + OdsText("A1") +
                 "</table:table-row>"),
         QString::fromUtf8("La riga 2 del primo foglio contiene dati ed è ripetuta 1.048.576 "
                           "volte, più delle 100.000 ripetizioni che il programma legge: il file "
                           "non viene letto.")},
        {"ods with a million rows of data", sheets::SheetFormat::Ods,
         odsRows(("<table:table-row table:number-rows-repeated=\"100000\">" + OdsText("A") +
                  "</table:table-row>")
                     .repeated(11)),
         tooManyRows},
        {"workbook sheet unpacking a hundred times its packed size", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet>" + QByteArray(130 << 20, ' ') + "</worksheet>"}}),
         unpacked},
        {"workbook whose shared texts unpack a hundred times their size", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml", "<worksheet>" + half + "</worksheet>"},
                  {"xl/sharedStrings.xml", "<sst>" + half + "</sst>"}}),
         unpacked},
        {"workbook with more shared texts than the limit", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml", headingSheet},
                  {"xl/sharedStrings.xml",
                   "<sst>" + QByteArray("<si/>").repeated(2000001) + "</sst>"}}),
         QString::fromUtf8("Il file contiene più di 2.000.000 di testi condivisi tra le celle, il "
                           "massimo che il programma legge: dividerlo in più file e importarli "
                           "uno alla volta.")},
        {"workbook shared text past a cell's limit", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml", headingSheet},
                  {"xl/sharedStrings.xml",
                   "<sst><si>" + ("<r><t>" + QByteArray(30000, 'x') + "</t></r>").repeated(2) +
                       "</si></sst>"}}),
         textTooLong},
        {"workbook text of a megabyte in one piece", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>" +
                       QByteArray(1 << 20, 'x') + "</t></is></c></row></sheetData></worksheet>"}}),
         textTooLong},
        {"workbook nested a million deep", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", workbook},
                  {"xl/worksheets/sheet1.xml",
                   "<worksheet>" + QByteArray("<a>").repeated(1000000) + "</worksheet>"}}),
         deep},
        {"workbook nested deep in its workbook part", sheets::SheetFormat::Xlsx,
         Package({{"xl/workbook.xml", QByteArray("<b x='>'>").repeated(257) + workbook},
                  {"xl/worksheets/sheet1.xml", headingSheet}}),
         deep},
        {"csv larger than the file limit", sheets::SheetFormat::Csv,
         "Codice articolo\n" + QByteArray((64 << 20) - 15, 'x'),
         QString::fromUtf8("Il file è troppo grande per essere importato: supera i 64 MB, il "
                           "massimo che il programma legge. Dividerlo in più file e importarli "
                           "uno alla volta.")},
        {"csv with one line of two million characters", sheets::SheetFormat::Csv,
         "Codice articolo\n" + QByteArray("abc;").repeated(500000) + "\n",
         QString::fromUtf8("La riga 2 del file è più lunga di 1.048.576 caratteri, il massimo "
                           "che il programma legge in una riga: il file non viene letto.")},
        {"csv cell past the limit", sheets::SheetFormat::Csv,
         "Codice articolo;Note\nA;\"" + QByteArray(40000, 'x') + "\"\n", cellTooLong2},
        {"csv with a million and one rows", sheets::SheetFormat::Csv,
         "Codice articolo\n" + QByteArray("a\n").repeated(1000001), tooManyRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        try {
            Read(c.file, c.format);
            ADD_FAILURE() << "read without a refusal";
        } catch (const sheets::ImportError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_LT(clock.elapsed(), 10000);
        // A pass that makes no texts past the heading row refuses the same files, the same way.
        if (c.format == sheets::SheetFormat::Csv && c.file.size() <= sheets::kMaxImportFileBytes) {
            try {
                sheets::ReadSheetRows(
                    sheets::SheetFile::InMemory(c.file), c.format,
                    [](const QString&) { return true; },
                    [](sheets::SheetRow&&) { return true; }, {}, {}, 1);
                ADD_FAILURE() << "skimmed without a refusal";
            } catch (const sheets::ImportError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
}

// Inside every limit the same kinds of file still read whole: a million rows of data, a
// row repeated 100,000 times, nesting and texts as deep and long as a sheet may have them.
TEST(SheetReading, FilesAtTheLimitsStillRead) {
    const sheets::Sheet csv =
        sheets::ReadCsvSheet("Codice articolo\n" + QByteArray("a\n").repeated(1000000),
                             [](const QString&) { return true; });
    EXPECT_EQ(csv.rows.size(), 1000001u);

    const sheets::Sheet repeated = sheets::ReadOdsSheet(OdsFile(
        OdsContent("<table:table-row>" + OdsText("Codice articolo") +
                   "</table:table-row><table:table-row table:number-rows-repeated=\"100000\">" +
                   OdsText("A") + "</table:table-row>")));
    ASSERT_EQ(repeated.rows.size(), 100001u);
    EXPECT_EQ(repeated.rows.back().line, 100001);

    const QByteArray longText(32767, 'y');
    const sheets::Sheet workbook = sheets::ReadXlsxSheet(
        XlsxFile(QByteArray("<x>").repeated(250) + "<row r=\"1\">" + XlsxText("A1", "Note") +
                 "</row><row r=\"2\">" + XlsxText("A2", longText.constData()) + "</row>" +
                 QByteArray("</x>").repeated(250)));
    ASSERT_EQ(workbook.rows.size(), 2u);
    EXPECT_EQ(workbook.rows[1].cells, QStringList{QString::fromLatin1(longText)});
}

// A CSV without a byte-order mark is UTF-8, or Windows-1252 throughout; UTF-8 with a few
// bytes that are not is refused, naming the line of the first, rather than read as
// Windows-1252 with every accented letter turned into two wrong ones.
TEST(SheetReading, ACsvMixingUtf8WithOtherBytesIsRefusedNamingTheLine) {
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
         "Codice articolo;Note\nPerch\xC3\xA9;caff\xC3\xA8\r\nB;x\r\nC;\xFF\n",
         refusal(4),
         {}},
        {"stray byte before the UTF-8 text",
         "Codice articolo\n\xE8\nperch\xC3\xA9\n",
         refusal(2),
         {}},
        {"a cut sequence counted after lone carriage returns",
         "Codice articolo\r\xC3\xA9\rA\xE2\x82\n",
         refusal(3),
         {}},
        {"byte-order mark with a bad byte",
         "\xEF\xBB\xBF"
         "Codice articolo\nA\xE8\n",
         refusal(2),
         {}},
        {"Windows-1252 throughout",
         "Codice articolo\nPerch\xE9 caff\xE8 \x80 5\n",
         {},
         QString::fromUtf8("Perché caffè € 5")},
        {"Windows-1252 with a byte it leaves undefined",
         "Codice articolo\nPerch\xE9\x81\n",
         refusal(2),
         {}},
        {"valid UTF-8 throughout",
         "Codice articolo\nPerch\xC3\xA9 \xE2\x82\xAC\n",
         {},
         QString::fromUtf8("Perché €")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const sheets::Sheet sheet =
                sheets::ReadCsvSheet(c.bytes, [](const QString&) { return true; });
            ASSERT_TRUE(c.refusal.isEmpty()) << "read without a refusal";
            ASSERT_EQ(sheet.rows.size(), 2u);
            EXPECT_EQ(sheet.rows[1].cells.value(0), c.second);
        } catch (const sheets::ImportError& e) {
            EXPECT_EQ(e.message(), c.refusal);
        }
    }
}

// A number cell shows through its style's format as the spreadsheet shows it, with the
// Italian marks; a code this reading does not know (exponents, fractions, conditions,
// times) leaves the number's own text, and so does a format that shows it as it is.
TEST(SheetReading, NumberCellsKeepWhatTheirFormatShows) {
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
    const sheets::Sheet sheet = sheets::ReadXlsxSheet(
        XlsxFile(rows, "<styleSheet><numFmts>" + formats + "</numFmts><cellXfs>" + styles +
                           "</cellXfs></styleSheet>"));

    ASSERT_EQ(sheet.rows.size(), std::size(cases) + 1);
    i = 0;
    for (const Case& c : cases) {
        const sheets::SheetRow& row = sheet.rows[size_t(++i)];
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
TEST(SheetReading, DateSerialsCountFromTheWorkbooksFirstDay) {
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
        const sheets::Sheet sheet = sheets::ReadXlsxSheet(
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
TEST(SheetReading, ADtdInAnyMemberRefusesTheFileAtOnce) {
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
            Read(file, c.ods ? sheets::SheetFormat::Ods : sheets::SheetFormat::Xlsx);
            ADD_FAILURE() << "read without a refusal";
        } catch (const sheets::ImportError& e) {
            EXPECT_EQ(e.message(), refused);
        }
        EXPECT_LT(clock.elapsed(), 2000);
    }
}

// A spreadsheet file of a kind this program does not read is named with how to save it in
// one it does; any other name is left to the usual refusal.
TEST(OtherSpreadsheets, SpreadsheetsOfOtherKindsAreToldHowToSaveThemAgain) {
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
        EXPECT_EQ(sheets::UnreadSpreadsheetMessage(QString::fromUtf8(path)),
                  std::optional<QString>(message))
            << path;
    for (const char* path : {"schede.xlsx", "schede.csv", "schede.doc", "xls", "schede.xls.txt"})
        EXPECT_EQ(sheets::UnreadSpreadsheetMessage(QString::fromUtf8(path)), std::nullopt) << path;
}

} // namespace

namespace {

// A sheet large enough to be read in several pieces, written as each code page writes it: its
// rows are cut wherever a piece ends, inside a quoted text, between the CR and LF of a break,
// inside a letter of more than one byte. Rows as written, with the line each starts on.
struct LongCsv {
    QString text;
    std::vector<CsvRow> rows;
};

LongCsv MakeLongCsv(int rows) {
    LongCsv out;
    out.text = QStringLiteral("Codice articolo;Note;Marca\r\n");
    out.rows.push_back(Row(1, {"Codice articolo", "Note", "Marca"}));
    int line = 2;
    for (int i = 0; i < rows; ++i) {
        const QString code = QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
        // Notes of changing length, so the ends of the pieces fall everywhere in a row.
        QString note = QString::fromUtf8("però ").repeated(i % 37) + QStringLiteral("x");
        QString written = note;
        int breaks = 0;
        if (i % 2 == 0) {
            // Most of the bytes after a break inside quotes, where a cut row must be read
            // again from its first line.
            note += QStringLiteral("\r\nriga \"due\" ") + QString::fromUtf8("è").repeated(i % 89);
            written = QLatin1Char('"') + QString(note).replace(QLatin1String("\""),
                                                               QLatin1String("\"\"")) +
                      QLatin1Char('"');
            breaks = 1;
        }
        const QString brand = i % 3 == 0 ? QString() : QString::fromUtf8("Più€");
        out.text += code + QLatin1Char(';') + written + QLatin1Char(';') + brand +
                    (i % 7 == 0 ? QStringLiteral("\r") : QStringLiteral("\r\n"));
        out.rows.push_back(Row(line, {code, note, brand}));
        line += 1 + breaks;
    }
    return out;
}

} // namespace

// A file of several megabytes is read a piece at a time, from disk and from memory, and gives
// exactly the rows of its text in every code page the import reads.
TEST(SheetReading, ALargeCsvReadInPiecesKeepsEveryRowWhole) {
    const LongCsv csv = MakeLongCsv(40000);
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // Windows-1252 holds "€" at 0x80 where Latin-1 has no letter: put it there by hand.
    QByteArray windows = QString(csv.text).replace(QChar(0x20AC), QChar(0x7F)).toLatin1();
    windows.replace('\x7F', '\x80');
    const std::pair<const char*, QByteArray> files[] = {
        {"utf-8", csv.text.toUtf8()},
        {"utf-8 with its mark", "\xEF\xBB\xBF" + csv.text.toUtf8()},
        {"utf-16", QByteArray(utf16.encode(csv.text))},
        {"windows-1252", windows},
    };
    QTemporaryDir dir;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 3 << 20);
        const QString path = dir.filePath(QStringLiteral("grande.csv"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();
        for (const sheets::SheetFile& file :
             {sheets::SheetFile::OnDisk(path), sheets::SheetFile::InMemory(bytes)}) {
            std::vector<CsvRow> rows;
            qint64 lastDone = -1;
            ASSERT_TRUE(sheets::ReadSheetRows(
                file, sheets::SheetFormat::Csv, Known,
                [&](sheets::SheetRow&& row) {
                    rows.push_back(std::move(row));
                    return true;
                },
                [&](qint64 done, qint64 total) {
                    EXPECT_GE(done, lastDone);
                    EXPECT_LE(done, total);
                    lastDone = done;
                    return true;
                }));
            ASSERT_EQ(rows.size(), csv.rows.size());
            for (size_t r = 0; r < rows.size(); ++r)
                ASSERT_EQ(rows[r], csv.rows[r]) << "row " << r;
        }
    }

    // A pass that only checks takes the first rows whole and then only which cells hold
    // something, on the same lines.
    {
        std::vector<CsvRow> skimmed;
        ASSERT_TRUE(sheets::ReadSheetRows(
            sheets::SheetFile::InMemory(csv.text.toUtf8()), sheets::SheetFormat::Csv, Known,
            [&](sheets::SheetRow&& row) {
                skimmed.push_back(std::move(row));
                return true;
            },
            {}, {}, 3));
        ASSERT_EQ(skimmed.size(), csv.rows.size());
        for (size_t r = 0; r < skimmed.size(); ++r) {
            CsvRow expected = csv.rows[r];
            if (r >= 3)
                for (QString& cell : expected.cells)
                    cell = cell.trimmed().isEmpty() ? QString() : QStringLiteral("x");
            ASSERT_EQ(skimmed[r], expected) << "row " << r;
        }
    }

    // The reading stops where the sink asks.
    int seen = 0;
    EXPECT_FALSE(sheets::ReadSheetRows(sheets::SheetFile::InMemory(csv.text.toUtf8()),
                                       sheets::SheetFormat::Csv, Known,
                                       [&](sheets::SheetRow&&) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);

    // A byte that is not UTF-8 far past the first piece is found, on its own line.
    QByteArray damaged = csv.text.toUtf8();
    const qsizetype at = damaged.indexOf("C039000;");
    ASSERT_GT(at, 0);
    damaged.insert(at + 1, '\xE8');
    try {
        sheets::ReadSheetRows(sheets::SheetFile::InMemory(damaged), sheets::SheetFormat::Csv,
                              Known, [](sheets::SheetRow&&) { return true; });
        ADD_FAILURE() << "a damaged file was read";
    } catch (const sheets::ImportError& e) {
        const auto row = std::find_if(csv.rows.begin(), csv.rows.end(), [](const CsvRow& r) {
            return r.cells.first() == QLatin1String("C039000");
        });
        EXPECT_EQ(e.message(), QString::fromUtf8("Il file non è un testo UTF-8 valido: la riga "
                                                 "%1 contiene byte che non sono caratteri "
                                                 "UTF-8, mentre il resto del file è in UTF-8. "
                                                 "Correggere quella riga, oppure salvare di "
                                                 "nuovo il file dal foglio di calcolo come CSV "
                                                 "(UTF-8).")
                                   .arg(row->line));
    }
}

// A pass that only checks a workbook takes its first rows whole, then each number only as a
// cell that holds something; texts, and what a number shows, stay as they are read.
TEST(SheetReading, AWorkbookSkimmedPastItsFirstRowsMarksItsNumbers) {
    const QByteArray rows =
        "<row r=\"1\">" + XlsxText("A1", "Codice articolo") + XlsxText("B1", "Costo") +
        "</row><row r=\"2\">" + XlsxText("A2", "A") +
        "<c r=\"B2\"><v>12.5</v></c></row><row r=\"3\">" + XlsxText("A3", "B") +
        "<c r=\"B3\"><v>7</v></c></row><row r=\"4\">" + XlsxText("A4", "C") +
        "<c r=\"B4\"><v></v></c><c r=\"C4\"><v>abc</v></c></row>";
    std::vector<CsvRow> read;
    ASSERT_TRUE(sheets::ReadSheetRows(
        sheets::SheetFile::InMemory(XlsxFile(rows)), sheets::SheetFormat::Xlsx, Known,
        [&](sheets::SheetRow&& row) {
            read.push_back(std::move(row));
            return true;
        },
        {}, {}, 2));
    const std::vector<CsvRow> expected{Row(1, {"Codice articolo", "Costo"}),
                                       Row(2, {"A", "12,5"}), Row(3, {"B", "x"}),
                                       Row(4, {"C", "", "abc"})};
    EXPECT_EQ(read, expected);
}

// A workbook's sheet and shared texts are unpacked on a thread of their own, a few blocks
// ahead of their reading: from disk and from memory every row comes through in order, a
// reading stopped early ends at once, and a package damaged inside its packed data is
// refused as no spreadsheet, never read as a sheet cut short.
TEST(SheetReading, AWorkbookUnpackedAheadGivesEveryRowAndRefusesDamage) {
    constexpr int kRows = 20000;
    QByteArray rows = "<row r=\"1\">" + XlsxText("A1", "Codice articolo") +
                      XlsxText("B1", "Note") + "<c r=\"C1\" t=\"s\"><v>0</v></c></row>";
    for (int r = 2; r <= kRows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        // Texts that do not repeat, so the packed sheet is large enough to need many blocks.
        const QByteArray note = QByteArray::number(qint64(r) * 7919 % 100003, 36).repeated(5);
        rows += "<row r=\"" + n + "\">" + XlsxText(("A" + n).constData(), ("C" + n).constData()) +
                XlsxText(("B" + n).constData(), note.constData()) + "<c r=\"C" + n +
                "\"><v>" + QByteArray::number(r % 97) + "</v></c></row>";
    }
    const QByteArray workbook = Package(
        {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"Foglio1\"/></sheets></workbook>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"},
         {"xl/sharedStrings.xml", "<sst><si><t>Giacenza</t></si></sst>"}});
    // Unpacked, several of the blocks read ahead; packed, most of the package.
    ASSERT_GT(rows.size(), 3 << 20);
    ASSERT_GT(workbook.size(), 1 << 18);
    // The middle of the package is the sheet's packed data; the directory at its end stays.
    QByteArray damaged = workbook;
    for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] = char(damaged[i] ^ 0x5A);

    QTemporaryDir dir;
    const auto onDisk = [&](const QByteArray& bytes, const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return sheets::SheetFile::OnDisk(path);
    };
    const std::pair<const char*, sheets::SheetFile> whole[] = {
        {"in memory", sheets::SheetFile::InMemory(workbook)},
        {"on disk", onDisk(workbook, "intero.xlsx")}};
    for (const auto& [name, file] : whole) {
        SCOPED_TRACE(name);
        std::vector<sheets::SheetRow> read;
        ASSERT_TRUE(sheets::ReadSheetRows(file, sheets::SheetFormat::Xlsx, Known,
                                          [&](sheets::SheetRow&& row) {
                                              read.push_back(std::move(row));
                                              return true;
                                          }));
        ASSERT_EQ(read.size(), size_t(kRows + 1));
        EXPECT_EQ(read[0].cells, (QStringList{"Codice articolo", "Note", "Giacenza"}));
        for (int r = 2; r <= kRows + 1; ++r) {
            const sheets::SheetRow& row = read[size_t(r - 1)];
            if (row.line != r || row.cells.value(0) != QStringLiteral("C%1").arg(r) ||
                row.cells.value(2) != QString::number(r % 97)) {
                ADD_FAILURE() << "row " << r << " read as line " << row.line;
                break;
            }
        }
        // Stopped after a few rows, with blocks still being unpacked.
        int handed = 0;
        EXPECT_FALSE(sheets::ReadSheetRows(file, sheets::SheetFormat::Xlsx, Known,
                                           [&](sheets::SheetRow&&) { return ++handed < 10; }));
        EXPECT_EQ(handed, 10);
    }

    const QString notASheet = QStringLiteral(
        "Il file non è un foglio di calcolo leggibile: salvarlo di nuovo dal foglio di calcolo "
        "nel formato .xlsx, .ods o .csv.");
    const std::pair<const char*, sheets::SheetFile> broken[] = {
        {"in memory", sheets::SheetFile::InMemory(damaged)},
        {"on disk", onDisk(damaged, "danneggiato.xlsx")}};
    for (const auto& [name, file] : broken) {
        SCOPED_TRACE(name);
        int handed = 0;
        try {
            sheets::ReadSheetRows(file, sheets::SheetFormat::Xlsx, Known,
                                  [&](sheets::SheetRow&&) { return ++handed > 0; });
            ADD_FAILURE() << "a damaged package was read through, " << handed << " rows";
        } catch (const sheets::ImportError& e) {
            EXPECT_EQ(e.message(), notASheet);
            EXPECT_LT(handed, kRows + 1);
        }
    }
}

// A number cell reads as the program writes the number it holds, whatever the form of its
// value in the file: plain decimals of every length, with needless zeros, tiny and huge ones.
TEST(SheetReading, NumberCellsReadAsTheNumbersTheyHold) {
    std::mt19937 random(20261218);
    std::vector<QByteArray> values = {"0.5",    "-0.5",   "0.0001",   "0.00001", "2.50",
                                      "007.5",  "1.0",    "-0.0",     "0.000123", "99999999999999.9",
                                      "123456789012345.6", "0.1234567890123456", "1e3", "12"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray v = random() % 3 == 0 ? "-" : "";
        const int whole = int(random() % 17);
        for (int d = 0; d < whole; ++d)
            v += char('0' + random() % 10);
        if (whole == 0) v += '0';
        v += '.';
        const int decimals = 1 + int(random() % 8);
        for (int d = 0; d < decimals; ++d)
            v += char('0' + random() % 10);
        values.push_back(v);
    }
    QByteArray rows = "<row r=\"1\">" + XlsxText("A1", "Costo") + "</row>";
    for (size_t i = 0; i < values.size(); ++i)
        rows += "<row r=\"" + QByteArray::number(qulonglong(i + 2)) + "\"><c><v>" + values[i] +
                "</v></c></row>";
    const sheets::Sheet sheet = sheets::ReadXlsxSheet(XlsxFile(rows));
    ASSERT_EQ(sheet.rows.size(), values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
        double value = 0;
        const char* end = values[i].constData() + values[i].size();
        ASSERT_EQ(std::from_chars(values[i].constData(), end, value).ptr, end);
        ASSERT_EQ(sheet.rows[i + 1].cells.value(0), sheets::DecimalCellText(value))
            << values[i].constData();
    }
}
