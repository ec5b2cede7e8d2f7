// The XML of a workbook's worksheet and shared texts as spreadsheet programs write it:
// prefixes, quoting, references, CDATA, comments, self-closing elements, rich text, line
// breaks and texts cut by the pieces the file is read in; and malformed XML refused as a file
// that is not a sheet, never read in part.

#include "sheets/SheetReaders.h"

#include "SheetFiles.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Compared whole with the message of the error raised, so a change of a single letter in the
// reader's wording fails the malformed cases. It goes through fromUtf8 because of the accented
// letter. The DTD test has a message of its own, which keeps the two kinds of refusal apart.
const QString kNotASheet = QString::fromUtf8(
    "Il file non è un foglio di calcolo leggibile: salvarlo di nuovo dal foglio di calcolo nel "
    "formato .xlsx, .ods o .csv.");

// A workbook whose first worksheet is `sheet` as it stands, with the shared texts given.
QByteArray Workbook(const QByteArray& sheet, const QByteArray& shared = {}) {
    // The sheet's bytes go in unchanged and unchecked, so a case can pass broken XML, or none at
    // all: the worksheet member is still there, with zero bytes.
    std::vector<std::pair<const char*, QByteArray>> members = {
        {"xl/workbook.xml", "<workbook><sheets><sheet name=\"Foglio1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", sheet}};
    // An empty array leaves the member out of the package altogether rather than adding an empty
    // one, so a case cannot use it to try a shared texts part of zero bytes.
    if (!shared.isEmpty()) members.push_back({"xl/sharedStrings.xml", shared});
    return Package(members);
}

// A worksheet around its rows, without prefixes.
QByteArray Rows(const QByteArray& rows) {
    // Nothing comes before or after the root element, so a case can set a declaration in front or
    // trailing markup behind by plain concatenation: Rows(heading) + "x" puts the x just past
    // </worksheet>, and chopping one byte takes away the root's final '>'.
    return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

// The part of a row that the cases compare: its number in the sheet and its cells from column A
// on. A gap shows as empty strings, so a row holding just B3 with value 3 is {3, {"", "3"}}.
struct Line {
    int line;
    QStringList cells;
};

// Copies the number and the cells alone, in the order read; whatever else a row carries has no say
// in whether a case passes.
std::vector<Line> Lines(const sheets::Sheet& sheet) {
    std::vector<Line> out;
    for (const sheets::SheetRow& row : sheet.rows)
        out.push_back({row.line, row.cells});
    return out;
}

// Compares position by position, so the order of rows counts as well as their content.
void ExpectLines(const std::vector<Line>& read, const std::vector<Line>& expected) {
    // A fatal check leaves just this helper, not the test that called it: the loop below cannot
    // index past the shorter list, and the caller still goes on to its next case.
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
        // Adds the position, counted from 0, to the caller's trace with the case's name; without
        // it a failure would point to the same source line whichever row was wrong.
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].line, expected[i].line);
        EXPECT_EQ(read[i].cells, expected[i].cells);
    }
}

// One worksheet with what must be read from it. The sheet is a complete document, either written
// out or made by Rows; `shared` left as {} means a workbook with no shared texts. In `rows` the
// numbers are those of the row elements, so an empty row 2 leaves 1 followed by 3.
struct ReadCase {
    const char* name;
    QByteArray sheet;
    QByteArray shared;
    std::vector<Line> rows;
};

TEST(WorkbookXml, WhatSpreadsheetProgramsWriteReadsAsItsCells) {
    // Expected cells show where each piece of markup stops counting. Cells with no reference fall
    // into the next column in turn, while one marked B1 alone leaves an empty A. Inside CDATA,
    // &amp; stays five characters. A raw CR LF or lone CR becomes one LF, but &#13; remains a CR.
    // An index split by a comment, as in 0<!---->, is still 0, and the text of an rPh element is
    // left out, so "uno" does not become "unoUNO".
    const ReadCase cases[] = {
        {"prefixed elements, declared on the root",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>Codice articolo"
         "</x:t></x:is></x:c><x:c r=\"B1\" t=\"s\"><x:v>0</x:v></x:c></x:row><x:row r=\"2\">"
         "<x:c r=\"A2\"><x:v>12</x:v></x:c></x:row></x:sheetData></x:worksheet>",
         "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:si>"
         "<x:t>Note</x:t></x:si></x:sst>",
         {{1, {"Codice articolo", "Note"}}, {2, {"12"}}}},
        {"a default namespace, a byte-order mark and a second prefix declared lower down",
         "\xEF\xBB\xBF<?xml version='1.0'?><worksheet xmlns=\"urn:s\"><sheetData>"
         "<row r=\"1\" xmlns:y=\"urn:y\"><y:c r=\"A1\" t=\"inlineStr\"><is><t>Marca</t></is>"
         "</y:c></row></sheetData></worksheet>",
         {},
         {{1, {"Marca"}}}},
        {"single and double quotes, blanks and line breaks inside tags",
         Rows("<row r='1' >\n  <c r = 'A1'\n\tt=\"inlineStr\" ><is ><t\n>Codice</t ></is></c >"
              "<c r='B1' t='str'><v>x</v></c></row>"),
         {},
         {{1, {"Codice", "x"}}}},
        {"the five entities and character references",
         Rows("<row r=\"1\"><c t=\"inlineStr\"><is><t>A &amp; B &lt;1&gt; &quot;x&quot; "
              "&apos;y&apos; &#65;&#x42;&#x43; caff&#xE8; &#8364;&#x1F600;</t></is></c></row>"),
         {},
         {{1, {QString::fromUtf8("A & B <1> \"x\" 'y' ABC caffè €\xF0\x9F\x98\x80")}}}},
        {"references in attribute values",
         Rows("<row r=\"&#49;\"><c r=\"&#x42;1\" t=\"inline&#83;tr\"><is><t>b</t></is></c>"
              "</row>"),
         {},
         {{1, {"", "b"}}}},
        {"CDATA sections, alone and among text",
         Rows("<row r=\"1\"><c t=\"inlineStr\"><is><t><![CDATA[<b>&amp;</b>]]></t></is></c>"
              "<c t=\"inlineStr\"><is><t>a<![CDATA[b]]>c<![CDATA[]]></t></is></c>"
              "<c t=\"str\"><v><![CDATA[1]]>2</v></c></row>"),
         {},
         {{1, {"<b>&amp;</b>", "abc", "12"}}}},
        {"comments and processing instructions anywhere",
         "<?xml version=\"1.0\"?><!-- prima --><?mso-application progid=\"Excel.Sheet\"?>"
         "<worksheet><!-- c --><sheetData><?p x?><row r=\"1\"><!-- r --><c t=\"inlineStr\">"
         "<is><t>Co<!-- t -->dice<?q?> articolo</t></is></c><c t=\"s\"><!-- v --><v>0<!---->"
         "</v></c></row></sheetData></worksheet><!-- dopo --><?fine?>\n",
         "<sst><!-- s --><si><?p?><t>Note</t></si></sst>",
         {{1, {"Codice articolo", "Note"}}}},
        {"self-closing cells, rows and runs",
         Rows("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B1\"/>"
              "<c r=\"C1\" t=\"inlineStr\"/><c r=\"D1\" t=\"inlineStr\"><is><t/></is></c>"
              "<c r=\"E1\" t=\"inlineStr\"><is><t>E</t></is></c></row><row r=\"2\"/>"
              "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>"),
         {},
         {{1, {"A", "", "", "", "E"}}, {3, {"", "3"}}}},
        {"rich text runs, phonetic hints left out",
         Rows("<row r=\"1\"><c t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t>gras"
              "</t></r><r><t>setto</t></r><rPh sb=\"0\" eb=\"1\"><t>X</t></rPh>"
              "<phoneticPr fontId=\"1\"/></is></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>0</v>"
              "</c></row>"),
         "<sst count=\"2\"><si><t>uno</t><rPh><t>UNO</t></rPh></si><si><r><t>du</t></r><r>"
         "<rPr/><t>e</t></r></si></sst>",
         {{1, {"grassetto", "due", "uno"}}}},
        {"blanks kept as written, with or without xml:space",
         Rows("<row r=\"1\"><c t=\"inlineStr\"><is><t xml:space=\"preserve\">  a  </t></is></c>"
              "<c t=\"inlineStr\"><is><r><t xml:space=\"preserve\"> b </t></r></is></c>"
              "<c t=\"inlineStr\"><is><t>\tc </t></is></c></row>"),
         {},
         {{1, {"  a  ", " b ", "\tc "}}}},
        {"line breaks made line feeds, a referenced carriage return kept",
         Rows("<row r=\"1\"><c t=\"inlineStr\"><is><t>uno\r\ndue\rtre\nquattro</t></is></c>"
              "<c t=\"inlineStr\"><is><t>a&#13;b&#10;c</t></is></c>"
              "<c t=\"inlineStr\"><is><t><![CDATA[x\r\ny]]></t></is></c></row>"),
         {},
         {{1, {"uno\ndue\ntre\nquattro", "a\rb\nc", "x\ny"}}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is turned into a failure of this case, with the reader's message, and the loop
        // goes on; uncaught, it would end the test at the first case refused and hide the results
        // of the others.
        try {
            ExpectLines(Lines(sheets::ReadXlsxSheet(Workbook(c.sheet, c.shared))), c.rows);
        } catch (const sheets::ImportError& e) {
            ADD_FAILURE() << "refused: " << e.message().toStdString();
        }
    }
}

// The file is read a piece at a time: a sheet of many rows, most of whose bytes belong to
// characters of several bytes, has its pieces end inside every kind of markup, text,
// reference and character, and each row still reads whole.
TEST(WorkbookXml, TextsCutByThePiecesReadStillReadWhole) {
    // Counts the heading too: row 1 is written before the loop and the loop adds rows 2 to 6000,
    // that is 5999 rows, each with one shared text.
    const int count = 6000;
    // Three bytes a character, 90 in all, so that a cut at an arbitrary byte is likely to fall
    // within a character.
    const QByteArray euros = QByteArray("\xE2\x82\xAC").repeated(30);
    // Four bytes a character, 80 in all. In a QString each one takes two UTF-16 units, so a
    // character cut in two must be joined before it is converted.
    const QByteArray faces = QByteArray("\xF0\x9F\x98\x80").repeated(20);
    QByteArray rows = "<row r=\"1\">" + XlsxText("A1", "Codice articolo") +
                      XlsxText("B1", "Note") + "</row>";
    QByteArray shared = "<sst>";
    for (int i = 2; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // One row mixes a comment, a character reference, raw characters of several bytes, an
        // entity, a CDATA section and attributes in both kinds of quotes, so that cuts have each
        // of these to fall in. The row number is repeated inside the text, so a piece lost or read
        // twice shows up in the comparison.
        rows += "<row r=\"" + n + "\"><!-- riga " + n + " --><c r=\"A" + n +
                "\" t=\"inlineStr\"><is><t>caff&#xE8; " + euros + " " + n +
                " &amp; <![CDATA[<" + n + ">]]></t></is></c><c r='B" + n + "' t='s'><v>" +
                QByteArray::number(i - 2) + "</v></c></row>\n";
        // The rPh text must not reach the cell: the expected value ends with the row number, with
        // no x after it.
        shared += "<si><r><t xml:space=\"preserve\">" + faces + " n." + n +
                  "</t></r><rPh><t>x</t></rPh></si>";
    }
    shared += "</sst>";
    // Guards the test itself: if the rows or the shared texts were shortened to 262144 bytes or
    // less, it would stop here instead of passing with few cuts or none.
    ASSERT_GT(rows.size(), 4 * 65536);
    ASSERT_GT(shared.size(), 4 * 65536);

    const sheets::Sheet sheet = sheets::ReadXlsxSheet(Workbook(Rows(rows), shared));
    // Has to be fatal, since the loop below indexes up to count - 1.
    ASSERT_EQ(sheet.rows.size(), size_t(count));
    for (int i = 2; i <= count; ++i) {
        // The heading is at position 0, so row i is at i - 1: row 2 is rows[1].
        const sheets::SheetRow& row = sheet.rows[size_t(i - 1)];
        const QString n = QString::number(i);
        // Fatal checks stop at the first wrong row; a slip in joining pieces could otherwise
        // report thousands of them.
        ASSERT_EQ(row.line, i);
        // For row 12 the first cell must end in " 12 & <12>": the entity is resolved, while the
        // angle brackets from the CDATA section are plain text.
        ASSERT_EQ(row.cells, (QStringList{QString::fromUtf8("caffè ") + QString::fromUtf8(euros) +
                                              " " + n + " & <" + n + ">",
                                          QString::fromUtf8(faces) + " n." + n}));
    }
}

// A workbook that must not be read. The fault is in the sheet or in the shared texts; where it is
// in the latter, the sheet is well formed, so the refusal can come from the shared part alone.
struct RefusedCase {
    const char* name;
    QByteArray sheet;
    QByteArray shared;
};

// Every case's workbook is refused, with `message`.
template <size_t N>
void ExpectRefused(const RefusedCase (&cases)[N], const QString& message) {
    // N is deduced from the array, so a case added to a table is run with no count to update.
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            sheets::ReadXlsxSheet(Workbook(c.sheet, c.shared));
            // Reached only if the reader returned normally. It is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "read without a refusal";
        } catch (const sheets::ImportError& e) {
            // The type alone is not enough: the same error class carries both the malformed file's
            // message and the DTD's, and the text is what tells them apart.
            EXPECT_EQ(e.message(), message);
        }
    }
}

// Whatever is not well-formed XML refuses the whole file as one that is not a sheet: rows
// before the fault are never taken for the sheet.
TEST(WorkbookXml, MalformedXmlIsRefusedAsNoSheet) {
    // A good row set before the fault in most cases: a reader that stopped at the fault and
    // returned what it had so far would give a sheet with a heading, and the case would fail.
    const QByteArray heading = "<row r=\"1\">" + XlsxText("A1", "Codice articolo") + "</row>";
    // For the last case, whose cell points to shared text 0: with that text present and well
    // formed, the missing final '>' is the one thing wrong.
    const QByteArray goodShared = "<sst><si><t>x</t></si></sst>";
    // Several cases sit just past a limit: &#x110000; is one more than the last Unicode character,
    // and the bytes C0 AF spell '/' in two bytes where one is due. The literal with \xF3 is split
    // in two because the d after it is a hexadecimal digit and would be taken into the escape.
    // Cases that add to Rows(heading) put their fault after a complete root, so the reader has to
    // go on checking to the end of the file.
    const RefusedCase cases[] = {
        {"root never closed", "<worksheet><sheetData>" + heading + "</sheetData>", {}},
        {"tag cut by the end", "<worksheet><sheetData>" + heading + "<row r=\"2\"", {}},
        {"end tags crossed",
         Rows(heading + "<row r=\"2\"><c t=\"str\"><v>x</v></row></c>"), {}},
        {"end tag with no start", Rows(heading + "</c>"), {}},
        {"unknown entity", Rows(heading + "<row><c t=\"str\"><v>&nbsp;</v></c></row>"), {}},
        {"entity without its semicolon",
         Rows(heading + "<row><c t=\"str\"><v>&amp</v></c></row>"), {}},
        {"bare ampersand", Rows(heading + "<row><c t=\"str\"><v>a & b</v></c></row>"), {}},
        {"reference to the null character",
         Rows(heading + "<row><c t=\"str\"><v>&#0;</v></c></row>"), {}},
        {"reference to a surrogate",
         Rows(heading + "<row><c t=\"str\"><v>&#xD800;</v></c></row>"), {}},
        {"reference past the last character",
         Rows(heading + "<row><c t=\"str\"><v>&#x110000;</v></c></row>"), {}},
        {"hexadecimal reference with a capital X",
         Rows(heading + "<row><c t=\"str\"><v>&#X41;</v></c></row>"), {}},
        {"reference with a letter among its digits",
         Rows(heading + "<row><c t=\"str\"><v>&#1a;</v></c></row>"), {}},
        {"bad entity in an attribute", Rows(heading + "<row r=\"&x;\"/>"), {}},
        {"'<' in an attribute value", Rows(heading + "<row r=\"<2\"/>"), {}},
        {"attribute without quotes", Rows(heading + "<row r=2/>"), {}},
        {"attribute quotes that do not match", Rows(heading + "<row r=\"2'/>"), {}},
        {"attributes run together", Rows(heading + "<row r=\"2\"spans=\"1:2\"/>"), {}},
        {"attribute given twice", Rows(heading + "<row r=\"2\" r=\"3\"/>"), {}},
        {"attribute without a value", Rows(heading + "<row hidden/>"), {}},
        {"prefix never declared", Rows(heading + "<y:row r=\"2\"/>"), {}},
        {"prefix declared on a closed element",
         Rows("<row r=\"1\" xmlns:y=\"urn:y\"/>" + heading + "<y:row r=\"2\"/>"), {}},
        {"name with two prefixes", Rows(heading + "<a:b:row xmlns:a=\"u\"/>"), {}},
        {"name starting with a digit", Rows(heading + "<1row/>"), {}},
        {"']]>' in text", Rows(heading + "<row><c t=\"str\"><v>a]]>b</v></c></row>"), {}},
        {"text after the root", Rows(heading) + "x", {}},
        {"second root element", Rows(heading) + "<worksheet/>", {}},
        {"text before the root", "x" + Rows(heading), {}},
        {"CDATA outside the root", Rows(heading) + "<![CDATA[x]]>", {}},
        {"comment never closed", Rows(heading) + "<!-- fine", {}},
        {"'--' inside a comment", Rows(heading) + "<!-- a -- b -->", {}},
        {"processing instruction never closed", Rows(heading) + "<?fine", {}},
        {"processing instruction without a target", Rows(heading) + "<? x?>", {}},
        {"declaration past the start", " <?xml version=\"1.0\"?>" + Rows(heading), {}},
        {"declaration in the body", Rows(heading) + "<?xml version=\"1.0\"?>", {}},
        {"declaration of another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Rows(heading), {}},
        {"declaration of another version", "<?xml version=\"2.0\"?>" + Rows(heading), {}},
        {"declaration with something unknown",
         "<?xml version=\"1.0\" colore=\"blu\"?>" + Rows(heading), {}},
        {"UTF-16 byte-order mark", "\xFF\xFE" + Rows(heading), {}},
        {"byte that is not UTF-8", Rows(heading + "<row><c t=\"str\"><v>caff\xE8</v></c></row>"),
         {}},
        {"byte that is not UTF-8 in an attribute value", Rows(heading + "<row r=\"2\xFF\"/>"),
         {}},
        {"byte that is not UTF-8 in a comment after the root", Rows(heading) + "<!-- \xFF -->",
         {}},
        {"overlong UTF-8", Rows(heading + "<row><c t=\"str\"><v>\xC0\xAF</v></c></row>"), {}},
        {"UTF-8 cut by the end", Rows(heading) + "<!-- \xE2\x82", {}},
        {"UTF-8 cut short inside the last tag", "<worksheet\xF3" "d>", {}},
        {"control character", Rows(heading + "<row><c t=\"str\"><v>a\x01</v></c></row>"), {}},
        {"a value holding an element",
         Rows(heading + "<row><c t=\"str\"><v>1<b/></v></c></row>"), {}},
        {"unknown markup", Rows(heading + "<!ELEMENT row ANY>"), {}},
        {"empty sheet", "", {}},
        {"blanks only", " \n", {}},
        {"shared texts never closed", Rows(heading), "<sst><si><t>x</t></si>"},
        {"shared texts with crossed tags", Rows(heading), "<sst><si><t>x</si></t></sst>"},
        {"shared texts with a bad reference", Rows(heading), "<sst><si><t>&#xFFFE;</t></si></sst>"},
        {"a sheet fine but for its very last byte",
         Rows(heading + "<row><c t=\"s\"><v>0</v></c></row>").chopped(1), goodShared},
    };
    ExpectRefused(cases, kNotASheet);
}

// A DTD is refused as such wherever it stands, even after a byte-order mark, a comment or
// inside the body, where no XML may have one.
TEST(WorkbookXml, ADtdAnywhereIsRefusedAsADtd) {
    // Different from the message for malformed XML, so the test also fails if a DTD is refused for
    // the wrong reason.
    const QString dtd = QString::fromUtf8(
        "Il file contiene una definizione di tipo di documento (DTD), che i fogli di calcolo "
        "non scrivono e che può nascondere dati costruiti per bloccare il programma: per "
        "sicurezza il file non viene letto.");
    const QByteArray heading = "<row r=\"1\">" + XlsxText("A1", "Codice articolo") + "</row>";
    // The first case has the DTD where XML allows it, but not at the first byte, so a look at the
    // file's start alone would miss it. In the other two the declaration is malformed XML as well,
    // and the DTD's message must win over the general one. The last has a sound sheet, so the
    // shared texts have to be checked in the same way.
    const RefusedCase cases[] = {
        {"after a mark and a comment",
         "\xEF\xBB\xBF<!-- x --><!DOCTYPE worksheet>" + Rows(heading), {}},
        {"inside the sheet's body", Rows(heading + "<!DOCTYPE x>"), {}},
        {"inside a shared text", Rows(heading), "<sst><si><t>a<!DOCTYPE x>b</t></si></sst>"},
    };
    ExpectRefused(cases, dtd);
}

} // namespace
