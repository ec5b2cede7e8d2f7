// The exported files opened by a real spreadsheet program. LibreOffice Calc, set to Italian
// and to English, reads each form and saves what it made of it as an OpenDocument sheet;
// every cell must then hold what the archive holds: texts exactly as stored (codes with
// leading zeros, "=" texts, markup characters, the euro sign, line breaks), amounts and
// quantities as numbers with their stored value, shown in the language of the profile.

#include "FakeDesktop.h"
#include "LibreOffice.h"
#include "ReferenceExport.h"
#include "TempFolder.h"
#include "archive/Numbers.h"
#include "archive/Record.h"
#include "card/Importer.h"
#include "export/ExportWriter.h"
#include "export/SheetForms.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using archive::Field;
using archive::FieldKind;
using archive::recordtype;

namespace {

// Cards whose every column puts a different question to the spreadsheet: leading zeros, a
// formula, a number with a point, an exponent, markup, the euro sign, a note of two lines as
// the card window stores it, amounts with and without cents, negative and large ones, and a
// number column that holds a word, a text that looks like a workbook's escaped character.
std::vector<recordtype> Cards() {
    std::vector<recordtype> cards(3);
    auto set = [](recordtype& r, Field f, const char* text) { r.set(f, QString::fromUtf8(text)); };
    set(cards[0], Field::varCodice, "0012");
    set(cards[0], Field::varTipologia, "=SOMMA(A1:A2)");
    set(cards[0], Field::varMarca, "1.000");
    set(cards[0], Field::varModello, "1E5");
    set(cards[0], Field::varDescrizione, "Cavo <USB> & spina");
    set(cards[0], Field::varData, "31/12/2026");
    set(cards[0], Field::varGiacenza, "7");
    set(cards[0], Field::varSottoscorta, "2");
    set(cards[0], Field::varCosto, "12,50");
    set(cards[0], Field::varValore, "87,50");
    set(cards[0], Field::varPrezzo, "20,00");
    set(cards[0], Field::varPercIva, "22");
    set(cards[0], Field::varPrezzo_con_Iva, "24,40");
    set(cards[0], Field::varNote, "prima riga\r\nseconda riga");

    set(cards[1], Field::varCodice, "ABC");
    set(cards[1], Field::varMarca, "Società & Figli");
    set(cards[1], Field::varDescrizione, "Cavo <USB> da € 5");
    set(cards[1], Field::varGiacenza, "1250");
    set(cards[1], Field::varCosto, "0,10");
    set(cards[1], Field::varValore, "-3,50");
    set(cards[1], Field::varPrezzo, "1234567,25");
    set(cards[1], Field::varPercIva, "4");
    set(cards[1], Field::varNote, "“tra virgolette”");

    set(cards[2], Field::varCodice, "00123456789012");
    set(cards[2], Field::varModello, "rif_x0041_");
    set(cards[2], Field::varCosto, "n.d.");
    set(cards[2], Field::varPrezzo_con_Iva, "0,3");
    return cards;
}

// What Calc must hold in a card's cell: the stored text for a text; for a number its value,
// shown with two decimals for money and as a whole number otherwise, in the profile's
// language (the workbook groups the thousands of money, the .xls shows the plain digits).
struct Want {
    QString type;
    std::optional<double> value;
    QString text;
};
Want Expected(Field field, const QString& stored, const QLocale& locale, bool groups) {
    const QString text = archive::Trim(stored);
    if (text.isEmpty()) return {};
    const FieldKind kind = archive::Info(field).kind;
    const std::optional<double> number =
        kind == FieldKind::Text ? std::nullopt : reference::CellNumber(text);
    if (!number) {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return {QStringLiteral("string"), std::nullopt, shown};
    }
    const bool money = kind == FieldKind::Money;
    QLocale shown = locale;
    if (!(groups && money)) shown.setNumberOptions(QLocale::OmitGroupSeparator);
    return {QStringLiteral("float"), number, shown.toString(*number, 'f', money ? 2 : 0)};
}

std::optional<double> ValueOf(const CalcCell& cell) {
    bool ok = false;
    const double v = cell.value.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The form `extension` exported, read by Calc in each language and saved again: every card
// is checked cell by cell.
// Only an edit in the grid can hold characters the archive's code page has not: the first
// card's Accessori is retouched so.
const QString kRetouched = QStringLiteral("Ω ≤ 5 😀");

// The cards of Cards(), put in `folder`'s archive, written into `file` by the export window
// with the first card's Accessori retouched; false when the window could not write it.
bool WrittenByTheWindow(const TempFolder& folder, const QString& file) {
    folder.writeCards(Cards());
    FakeDesktop desktop;
    Application app(desktop, folder.path());
    TfrmExpMagazzino window(app);
    window.show();
    window.grdRecords.setCell(0, TfrmExpMagazzino::colAccessori, kRetouched);
    return window.WriteGrid(file);
}

void CheckInCalc(const QString& extension) {
    TempFolder folder;
    const std::vector<recordtype> cards = Cards();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString file = work.filePath("Magazzino" + extension);
    ASSERT_TRUE(WrittenByTheWindow(folder, file));
    const bool xls = extension == ".xls";

    for (const char* language : {"it-IT", "en-US"}) {
        SCOPED_TRACE(language);
        const QLocale locale(QString::fromLatin1(language).replace('-', '_'));
        const QString ods = ConvertWithLibreOffice(file, "ods", work.path(), language);
        ASSERT_FALSE(ods.isEmpty());
        const std::vector<std::vector<CalcCell>> rows = ReadCalcCells(ods);

        ASSERT_EQ(rows.size(), cards.size() + 1);
        std::map<qsizetype, Field> columns;
        for (qsizetype col = 0; col < qsizetype(rows[0].size()); ++col) {
            const std::optional<Field> field = card::HeadingField(rows[0][size_t(col)].text);
            ASSERT_TRUE(field) << "unknown heading " << rows[0][size_t(col)].text.toStdString();
            columns[col] = *field;
        }
        // The .xls keeps its nineteen columns; the workbook carries every field.
        EXPECT_EQ(columns.size(), xls ? 19u : size_t(archive::kFieldCount));
        for (size_t r = 0; r < cards.size(); ++r) {
            const std::vector<CalcCell>& row = rows[r + 1];
            for (const auto& [col, field] : columns) {
                const QString stored =
                    r == 0 && field == Field::varAccessori ? kRetouched : cards[r].get(field);
                const CalcCell got = size_t(col) < row.size() ? row[size_t(col)] : CalcCell{};
                const Want want = Expected(field, stored, locale, !xls);
                const std::string where =
                    "card " + std::to_string(r + 1) + ", " + archive::Info(field).name;
                EXPECT_EQ(got.type.toStdString(), want.type.toStdString()) << where;
                EXPECT_EQ(ValueOf(got), want.value) << where;
                EXPECT_EQ(got.text.toStdString(), want.text.toStdString()) << where;
            }
        }
    }
}

TEST(ExportInSpreadsheet, CalcInItalianAndEnglishReadsEveryXlsCellAsTheArchive) {
    CheckInCalc(".xls");
}

TEST(ExportInSpreadsheet, CalcInItalianAndEnglishReadsEveryXlsxCellAsTheArchive) {
    CheckInCalc(".xlsx");
}

// What openpyxl reads in a workbook: the sheet's name, frozen row, filter and column
// widths, then every cell that holds something with its type, value, number format and
// weight. openpyxl leaves a character the workbook writes "_x000D_" as it stands in the
// XML; its own unescape turns it back, as the other readers do on reading.
QJsonObject ReadWithOpenpyxl(const QString& path) {
    QProcess python;
    // The system's Python, which the Debian package of openpyxl goes with (a python3 found
    // first on the PATH may be another one).
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "import json, sys, openpyxl\n"
                      "from openpyxl.utils.escape import unescape\n"
                      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                      "cells = []\n"
                      "for row in ws.iter_rows():\n"
                      "    for c in row:\n"
                      "        if c.value is None: continue\n"
                      "        v = unescape(c.value) if isinstance(c.value, str) else c.value\n"
                      "        cells.append({'row': c.row, 'col': c.column, 'type': c.data_type,\n"
                      "                      'value': v, 'format': c.number_format, 'bold': "
                      "bool(c.font.b)})\n"
                      "print(json.dumps({'title': ws.title, 'freeze': ws.freeze_panes,\n"
                      "                  'filter': ws.auto_filter.ref, 'cells': cells,\n"
                      "                  'widths': {k: d.width for k, d in "
                      "ws.column_dimensions.items()}}))\n"),
                  path});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The workbook the export window writes, read by openpyxl: every cell is the archive's,
// texts to the character (line breaks as stored, a character the archive's code page has
// not), numbers as numbers with their column's format, the headings bold over a frozen row
// with the filter over the cards, each column as wide as the export sets it.
TEST(ExportInSpreadsheet, OpenpyxlReadsEveryXlsxCellAsTheArchive) {
    TempFolder folder;
    const std::vector<recordtype> cards = Cards();
    const QString file = folder.file("Magazzino.xlsx");
    ASSERT_TRUE(WrittenByTheWindow(folder, file));

    const QJsonObject book = ReadWithOpenpyxl(file);
    EXPECT_EQ(book["title"].toString(), "Magazzino prodotti");
    EXPECT_EQ(book["freeze"].toString(), "A2");
    EXPECT_EQ(book["filter"].toString(), "A1:AB4");

    std::map<std::pair<int, int>, QJsonObject> got;
    for (const QJsonValue& cell : book["cells"].toArray())
        got[{cell["row"].toInt(), cell["col"].toInt()}] = cell.toObject();
    const QJsonObject widths = book["widths"].toObject();
    size_t expectedCells = 0;
    const auto& columns = exporting::SheetColumns();
    for (size_t c = 0; c < columns.size(); ++c) {
        const int col = int(c) + 1;
        const QString letters =
            c < 26 ? QString(QChar('A' + int(c))) : QStringLiteral("A") + QChar('A' + int(c) - 26);
        // The width in characters and the margin the spreadsheets add to it, in 256ths.
        EXPECT_EQ(widths[letters].toDouble(), columns[c].width + 182.0 / 256.0)
            << letters.toStdString();
        const QJsonObject heading = got[{1, col}];
        EXPECT_EQ(heading["value"].toString(), QString::fromUtf8(columns[c].heading));
        EXPECT_TRUE(heading["bold"].toBool());
        ++expectedCells;
        for (size_t r = 0; r < cards.size(); ++r) {
            const Field field = columns[c].field;
            const QString stored =
                r == 0 && field == Field::varAccessori ? kRetouched : cards[r].get(field);
            const QString text = archive::Trim(stored);
            const std::string where =
                "card " + std::to_string(r + 1) + ", " + archive::Info(field).name;
            const auto found = got.find({int(r) + 2, col});
            if (text.isEmpty()) {
                EXPECT_TRUE(found == got.end()) << where;
                continue;
            }
            ++expectedCells;
            ASSERT_TRUE(found != got.end()) << where;
            const QJsonObject& cell = found->second;
            EXPECT_FALSE(cell["bold"].toBool()) << where;
            const std::optional<double> number =
                columns[c].kind == FieldKind::Text ? std::nullopt : reference::CellNumber(text);
            if (number) {
                EXPECT_EQ(cell["type"].toString(), "n") << where;
                EXPECT_EQ(cell["value"].toDouble(), *number) << where;
                EXPECT_EQ(cell["format"].toString(),
                          columns[c].kind == FieldKind::Money ? "#,##0.00" : "0")
                    << where;
            } else {
                EXPECT_EQ(cell["type"].toString(), "s") << where;
                EXPECT_EQ(cell["value"].toString().toStdString(), text.toStdString()) << where;
                EXPECT_EQ(cell["format"].toString(), "@") << where;
            }
        }
    }
    EXPECT_EQ(got.size(), expectedCells);
}

} // namespace
