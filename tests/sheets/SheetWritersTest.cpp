// Writing spreadsheet files: the one quoting of a CSV field, the rows built from it, and a
// workbook built cell by cell, each read back by the program's own readers.

#include "sheets/SheetWriters.h"

#include "SheetFiles.h"
#include "sheets/SheetReaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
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

// A workbook of kColumns with `rows` data rows, `fill` putting them in; its bytes as the
// sink received them.
QByteArray Workbook(qsizetype rows, const std::function<void(sheets::WorkbookWriter&)>& fill) {
    QByteArray bytes;
    sheets::WorkbookWriter book("Prova", kColumns, rows,
                                [&](const QByteArray& slice) { bytes += slice; });
    fill(book);
    book.finish();
    return bytes;
}

// Texts stay texts (leading zeros, a formula's look, characters the XML would change),
// numbers take their column's format and show through it; a text in a number column stays
// a text; a cell never written is empty, also after a gap; a row with no cells is no row.
// The runs are joined as one sheet whatever their length.
TEST(WorkbookWriter, CellsReadBackAsWrittenWithTheirColumnsFormats) {
    const QByteArray bytes = Workbook(5, [](sheets::WorkbookWriter& book) {
        sheets::SheetRows run = book.newRows();
        run.startRow(0);
        run.text(0, "0012");
        run.number(1, 7);
        run.number(2, 12.5);
        run.text(3, "riga uno\nriga due\r\ntre");
        run.endRow();
        book.put(run);
        run.startRow(1);
        run.text(0, "=SOMMA(A1)");
        run.text(2, "da vedere");
        run.endRow();
        run.startRow(2);
        run.number(2, -1234.5);
        run.endRow();
        run.seal();
        book.put(run);
        run.startRow(3);
        run.endRow();
        run.startRow(4);
        run.text(0, std::string_view("a\0b", 3));
        run.text(3, " <&> \"q\" 'a' \x01 _x0041_ _x41_ \t ");
        run.endRow();
        book.put(run);
    });
    const sheets::Sheet sheet = sheets::ReadXlsxSheet(bytes);

    ASSERT_EQ(sheet.rows.size(), 5u);
    EXPECT_EQ(sheet.rows[0],
              (sheets::SheetRow{
                  1, {"Codice", "Giacenza", "Costo", QString::fromUtf8("Descrizione è")}, {}, {}}));
    EXPECT_EQ(sheet.rows[1],
              (sheets::SheetRow{
                  2, {"0012", "7", "12,5", "riga uno\nriga due\r\ntre"}, {{2, "12,50"}}, {}}));
    EXPECT_EQ(sheet.rows[2], (sheets::SheetRow{3, {"=SOMMA(A1)", "", "da vedere"}, {}, {}}));
    EXPECT_EQ(sheet.rows[3], (sheets::SheetRow{4, {"", "", "-1234,5"}, {{2, "-1.234,50"}}, {}}));
    EXPECT_EQ(
        sheet.rows[4],
        (sheets::SheetRow{6, {"a", "", "", " <&> \"q\" 'a' \x01 _x0041_ _x41_ \t "}, {}, {}}));
}

// Rows must come in order and as many as announced, cells in their columns' order, numbers
// finite: anything else is refused when it is put, not written.
TEST(WorkbookWriter, RowsAndCellsOutOfTheirOrderAreRefused) {
    sheets::WorkbookWriter book("Prova", kColumns, 2, [](const QByteArray&) {});
    sheets::SheetRows run = book.newRows();
    run.startRow(0);
    run.text(1, "b");
    EXPECT_THROW(run.text(1, "di nuovo"), sheets::WorkbookError);
    EXPECT_THROW(run.text(0, "prima"), sheets::WorkbookError);
    EXPECT_THROW(run.number(4, 1), sheets::WorkbookError);
    EXPECT_THROW(run.number(2, std::nan("")), sheets::WorkbookError);
    EXPECT_THROW(run.startRow(1), sheets::WorkbookError); // the row is still open
    run.endRow();
    EXPECT_THROW(run.startRow(2), sheets::WorkbookError); // row 1 left out
    EXPECT_THROW(run.text(0, "fuori riga"), sheets::WorkbookError);

    sheets::SheetRows later = book.newRows();
    later.startRow(1);
    later.endRow();
    EXPECT_THROW(book.put(later), sheets::WorkbookError); // before row 0
    book.put(run);
    book.put(later);
    sheets::SheetRows extra = book.newRows();
    extra.startRow(2);
    extra.endRow();
    EXPECT_THROW(book.put(extra), sheets::WorkbookError); // more than announced
}

TEST(WorkbookWriter, HoldsASheetsRowsAndRefusesOneMoreBeforeWritingAnything) {
    qsizetype written = 0;
    const auto count = [&](const QByteArray& slice) { written += slice.size(); };
    EXPECT_NO_THROW(
        sheets::WorkbookWriter("Prova", kColumns, sheets::WorkbookWriter::kMaxRows, count));
    EXPECT_GT(written, 0);
    written = 0;
    EXPECT_THROW(
        sheets::WorkbookWriter("Prova", kColumns, sheets::WorkbookWriter::kMaxRows + 1, count),
        sheets::WorkbookError);
    EXPECT_EQ(written, 0);
}

TEST(WorkbookWriter, AnEmptyWorkbookHasItsHeadingsAndIsFinishedOnce) {
    sheets::WorkbookWriter book("Prova", kColumns, 0, [](const QByteArray&) {});
    book.finish();
    EXPECT_THROW(book.finish(), sheets::WorkbookError);
    const sheets::Sheet sheet = sheets::ReadXlsxSheet(Workbook(0, [](auto&) {}));
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0].cells,
              (QStringList{"Codice", "Giacenza", "Costo", QString::fromUtf8("Descrizione è")}));
}

} // namespace
