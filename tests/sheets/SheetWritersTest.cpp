// Writing spreadsheet files: the one quoting of a CSV field, the rows built from it, and a
// workbook built cell by cell, each read back by the program's own readers.

#include "sheets/SheetWriters.h"

#include "SheetFiles.h"
#include "sheets/SheetReaders.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

struct QuoteCase {
    const char* name;
    const char* field;  // UTF-8
    const char* quoted; // as written
};

const QuoteCase kQuoteCases[] = {
    {"plain text as it is", "Vite M6", "Vite M6"},
    {"empty field", "", ""},
    {"blanks kept", "  a  ", "  a  "},
    {"comma is no separator here", "1,50", "1,50"},
    {"tab is no separator here", "a\tb", "a\tb"},
    {"separator", "a;b", "\"a;b\""},
    {"separator alone", ";", "\";\""},
    {"quote inside doubled", "Vite 1/4\" M6", "\"Vite 1/4\"\" M6\""},
    {"quote alone", "\"", "\"\"\"\""},
    {"only quotes, the longest a field grows", "\"\"\"", "\"\"\"\"\"\"\"\""},
    {"CRLF", "uno\r\ndue", "\"uno\r\ndue\""},
    {"LF", "uno\ndue", "\"uno\ndue\""},
    {"lone CR", "uno\rdue", "\"uno\rdue\""},
    {"UTF-8 bytes as they are", "caffè € 5", "caffè € 5"},
    {"UTF-8 with a separator", "caffè;€", "\"caffè;€\""},
};

// Both ways in, the raw buffer and the appended text, write the same bytes, and the room
// asked for is enough even for a field of quotes only.
TEST(CsvQuoting, EveryFieldIsQuotedOnlyWhenItMustBe) {
    for (const QuoteCase& c : kQuoteCases) {
        SCOPED_TRACE(c.name);
        const std::string_view field(c.field);
        std::vector<char> room(sheets::CsvFieldRoom(field.size()));
        const char* end = sheets::PutCsvField(room.data(), field);
        ASSERT_LE(end - room.data(), qsizetype(room.size()));
        EXPECT_EQ(QByteArray(room.data(), qsizetype(end - room.data())), QByteArray(c.quoted));

        QByteArray appended("prima;");
        sheets::AppendCsvField(appended, QString::fromUtf8(c.field));
        EXPECT_EQ(appended, QByteArray("prima;") + c.quoted);
    }
}

TEST(CsvQuoting, ARowIsItsFieldsBetweenSeparatorsEndedByCrlf) {
    QByteArray out("\xEF\xBB\xBF");
    const std::array<QString, 4> fields = {"A", "", "x;y", QString::fromUtf8("è\"")};
    sheets::AppendCsvRow(out, fields);
    sheets::AppendCsvRow(out, std::array<QString, 1>{QString()});
    EXPECT_EQ(out, QByteArray("\xEF\xBB\xBF"
                              "A;;\"x;y\";\"è\"\"\"\r\n\r\n"));
}

// What the writer quotes, the reader takes back field for field: separators, quotes and
// line breaks of every kind inside a field, blanks around it, empty fields.
TEST(CsvQuoting, RowsWrittenReadBackAsTheirFields) {
    const std::vector<QStringList> rows = {
        {"Codice articolo", "Note", "Marca"},
        {"A;1", "uno\r\ndue", " spazi "},
        {"\"", "a\"b\"", ""},
        {"x", "tre\nquattro\rcinque", QString::fromUtf8("€ 5,50")},
        {"", "", "solo l'ultima"},
    };
    QByteArray bytes(sheets::kUtf8Bom.data(), qsizetype(sheets::kUtf8Bom.size()));
    for (const QStringList& row : rows)
        sheets::AppendCsvRow(bytes, std::vector<QString>(row.begin(), row.end()));

    const sheets::Sheet sheet =
        sheets::ReadCsvSheet(bytes, [](const QString& h) { return h == "Note" || h == "Marca"; });

    ASSERT_EQ(sheet.rows.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(sheet.rows[r].cells, rows[r]) << "row " << r;
    // Each row is numbered by the line it starts on, counting the breaks inside its fields.
    EXPECT_EQ(sheet.rows[2].line, 4);
    EXPECT_EQ(sheet.rows[3].line, 5);
    EXPECT_EQ(sheet.rows[4].line, 8);
}

const sheets::WorkbookColumn kColumns[] = {
    {"Codice", sheets::ColumnKind::Text, 18},
    {"Giacenza", sheets::ColumnKind::Whole, 10},
    {"Costo", sheets::ColumnKind::Money, 12},
    {"Descrizione è", sheets::ColumnKind::Text, 40},
};

QByteArray Finished(sheets::WorkbookWriter& book) {
    QByteArray bytes;
    int slices = 0;
    book.finish([&](const QByteArray& slice) {
        bytes += slice;
        ++slices;
    });
    EXPECT_GE(slices, 1);
    return bytes;
}

// Texts stay texts (leading zeros, a formula's look), numbers take their column's format
// and show through it; a text in a number column stays a text; a cell never written is
// empty; a row left out entirely is no row.
TEST(WorkbookWriter, CellsReadBackAsWrittenWithTheirColumnsFormats) {
    sheets::WorkbookWriter book("Prova", kColumns, 3);
    book.text(0, 0, "0012");
    book.number(0, 1, 7);
    book.number(0, 2, 12.5);
    book.text(0, 3, "riga uno\nriga due");
    book.text(1, 0, "=SOMMA(A1)");
    book.text(1, 2, "da vedere");
    book.number(2, 2, -1234.5);
    const sheets::Sheet sheet = sheets::ReadXlsxSheet(Finished(book));

    ASSERT_EQ(sheet.rows.size(), 4u);
    EXPECT_EQ(sheet.rows[0],
              (sheets::SheetRow{
                  1, {"Codice", "Giacenza", "Costo", QString::fromUtf8("Descrizione è")}, {}, {}}));
    EXPECT_EQ(
        sheet.rows[1],
        (sheets::SheetRow{2, {"0012", "7", "12,5", "riga uno\nriga due"}, {{2, "12,50"}}, {}}));
    EXPECT_EQ(sheet.rows[2], (sheets::SheetRow{3, {"=SOMMA(A1)", "", "da vedere"}, {}, {}}));
    EXPECT_EQ(sheet.rows[3], (sheets::SheetRow{4, {"", "", "-1234,5"}, {{2, "-1.234,50"}}, {}}));
}

TEST(WorkbookWriter, HoldsASheetsRowsAndRefusesOneMoreBeforeWritingAnything) {
    EXPECT_NO_THROW(sheets::WorkbookWriter("Prova", kColumns, sheets::WorkbookWriter::kMaxRows));
    EXPECT_THROW(sheets::WorkbookWriter("Prova", kColumns, sheets::WorkbookWriter::kMaxRows + 1),
                 sheets::WorkbookError);
}

TEST(WorkbookWriter, AWorkbookIsFinishedOnce) {
    sheets::WorkbookWriter book("Prova", kColumns, 0);
    const sheets::Sheet sheet = sheets::ReadXlsxSheet(Finished(book));
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0].cells.first(), "Codice");
    EXPECT_THROW(book.finish([](const QByteArray&) {}), sheets::WorkbookError);
}

} // namespace
