// The export window on a real program folder: the preview filled from the archive, the
// questions around an export, the file it leaves, the status hints and the way in from
// the card window.

#include "ExpectedFile.h"
#include "ExportTexts.h"
#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/ArchiveFile.h"
#include "archive/Record.h"
#include "card/TfrmMagazzino.h"
#include "export/SheetForms.h"
#include "export/TfrmExpMagazzino.h"
#include "help/TfrmGuida.h"
#include "root/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

using archive::Field;
using archive::recordtype;

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// global namespace beside QString and outside the unnamed one below. With it a failed comparison
// prints the text in quotes instead of a list of characters.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString& kQuestion = expected::kExportQuestion;

// The record fields of grid columns 1 to 19, in column order.
const Field kColumnFields[19] = {
    Field::varCodice,         Field::varTipologia,    Field::varMarca,     Field::varModello,
    Field::varDescrizione,    Field::varAccessori,    Field::varFornitore, Field::varRecapiti,
    Field::varData,           Field::varDocumento,    Field::varOrdine,    Field::varGiacenza,
    Field::varCosto,          Field::varValore,       Field::varPrezzo,    Field::varPercIva,
    Field::varPrezzo_con_Iva, Field::varCollocazione, Field::varNote,
};

// Fields left out of the list keep what a new recordtype holds, and the tests count on those cells
// coming out empty. The texts go in through set(), unlike the bytes of PutRaw.
recordtype Card(std::initializer_list<std::pair<Field, QString>> texts) {
    recordtype r;
    for (const auto& [field, text] : texts)
        r.set(field, text);
    return r;
}

// Stores bytes in a field exactly as given, blanks included, as another program may have.
void PutRaw(recordtype& r, Field field, const QByteArray& bytes) {
    // A field is one length byte at its offset with the text right after it. For "  A1 " the byte
    // at info.offset becomes 5 and the five characters start at info.offset + 1. Nothing here
    // measures the bytes against the field, so the caller must pass no more than it can hold, and
    // at most 255.
    const archive::FieldInfo& info = archive::Info(field);
    r.data()[info.offset] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(r.data() + info.offset + 1, bytes.constData(), size_t(bytes.size()));
}

// Cell 0 is the row number, so the field kColumnFields[i] stands at index i + 1 of the result:
// Accessori is entry 5 there and cell 6 here.
QStringList Row(const ui::StringGrid& grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid.colCount(); ++c)
        cells << grid.cell(row, c);
    return cells;
}

// The order of the members matters: app is built from desktop and folder, so both are declared
// before it and outlive it. The Application exists before a test writes its archive, so the tests
// rely on the cards being read when the export window is shown.
class ExportWindowTest : public ::testing::Test {
protected:
    ExportWindowTest() : app(desktop, folder.path()) {}

    QString xls() const { return folder.file("Magazzino.xls"); }
    // The whole content of the program folder, compared after an export to show that no temporary
    // file stays beside the archive and the exported file.
    QStringList entries() const { return Entries(folder.path()); }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
};

// The window is built but not shown, so what is checked here is the state before the archive is
// read. The same ten rows remain when the archive turns out empty or unreadable.
TEST_F(ExportWindowTest, StartsWithTenEmptyRowsTheColumnsAndTheStatusText) {
    TfrmExpMagazzino w(app);
    const ui::StringGrid& grid = w.grdRecords;

    EXPECT_EQ(w.caption(), " Esporta archivio magazzino in Microsoft Excel");
    EXPECT_EQ(w.panInfo.text(), "Esportazione archivio in Microsoft Excel.");
    struct Column {
        const char* heading;
        int width;
    };
    const Column columns[20] = {
        {"N.", 60},
        {"Codice articolo", 150},
        {"Tipologia", 150},
        {"Marca", 150},
        {"Modello", 150},
        {"Descrizione", 350},
        {"Accessori", 350},
        {"Fornitore", 200},
        {"Recapiti", 250},
        {"Data acquisto", 100},
        {"Estremi documento di acquisto", 350},
        {"Modalità ordine merce", 250},
        {"Giacenza", 100},
        {"Costo", 100},
        {"Valore", 100},
        {"Prezzo senza IVA", 100},
        {"Perc. IVA", 50},
        {"Prezzo con IVA", 100},
        {"Collocazione in magazzino", 300},
        {"Note", 350},
    };
    // A fatal check, because the loop below indexes the grid and the table up to column 19.
    ASSERT_EQ(grid.colCount(), 20);
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(grid.heading(c), QString::fromUtf8(columns[c].heading)) << c;
        EXPECT_EQ(grid.colWidth(c), columns[c].width) << c;
    }
    // Column 6 is Accessori, the one the other tests retouch through colAccessori.
    EXPECT_EQ(grid.editableCol(), 6);
    ASSERT_EQ(grid.rowCount(), 10);
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(Row(grid, r).join(QString()), QString()) << r;
}

// Three cards for three questions: blanks around a text, a deleted card between two others, and
// the fields the preview leaves out.
TEST_F(ExportWindowTest, PreviewListsEveryRecordInSlotOrderTrimmedDeletedCardsIncluded) {
    // set() is bypassed so that the outer blanks and the tab really are in the record. The preview
    // must drop them and keep the two blanks inside "due  parole".
    recordtype padded;
    PutRaw(padded, Field::varCodice, "  A1 ");
    PutRaw(padded, Field::varDescrizione, "\t due  parole  ");
    // Every exported field with a text of its own, and the fields that are not exported
    // with texts that must appear nowhere.
    recordtype full;
    // The fields get the letters "a" to "s" in column order, so two swapped columns would show in
    // the comparison of the whole row.
    for (int i = 0; i < 19; ++i)
        full.set(kColumnFields[i], QString(QChar('a' + i)));
    // The row is compared in full further down, so "NASCOSTO" in any of its cells would fail the
    // test.
    for (Field hidden : {Field::varSottoscorta, Field::varFile01, Field::varDesc03,
                         Field::varCartella, Field::varCartellaDesc})
        full.set(hidden, "NASCOSTO");
    // The blank card sits in the middle: it must keep its place and its number 2, and the card
    // after it must be number 3.
    folder.writeCards({padded, recordtype::blankCard(), full});

    TfrmExpMagazzino w(app);
    w.show();

    const ui::StringGrid& grid = w.grdRecords;
    ASSERT_EQ(grid.rowCount(), 3);
    QStringList first(20);
    first[0] = "1";
    first[1] = "A1";
    first[5] = "due  parole";
    EXPECT_EQ(Row(grid, 0), first);
    // A deleted card is shown with the texts it is stored with: quantity and rate as "0", the four
    // amounts in columns 13, 14, 15 and 17 as "0,00".
    QStringList blank(20);
    blank[0] = "2";
    blank[1] = "SCHEDA VUOTA";
    blank[12] = "0";
    blank[13] = blank[14] = blank[15] = blank[17] = "0,00";
    blank[16] = "0";
    blank[19] = "Scheda disponibile per registrare nuovi dati.";
    EXPECT_EQ(Row(grid, 1), blank);
    QStringList third{"3"};
    for (int i = 0; i < 19; ++i)
        third << QString(QChar('a' + i));
    EXPECT_EQ(Row(grid, 2), third);
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ExportWindowTest, ThousandsOfCardsEachInItsRowWithRepeatedAndUniqueTexts) {
    // Enough cards for texts that repeat (categories, rates) and texts that never do
    // (codes) to be told apart over a long run.
    const QString categories[] = {"Cavi", QStringLiteral("Però"), ""};
    std::vector<recordtype> cards;
    // Category and rate follow different cycles, 3 and 7 cards long, so their pairing repeats
    // every 21 cards. Card 7, for instance, is "C7", "Però", "4", and a row that took a
    // neighbour's text would not match.
    for (int i = 0; i < 5000; ++i)
        cards.push_back(Card({{Field::varCodice, "C" + QString::number(i)},
                              {Field::varTipologia, categories[i % 3]},
                              {Field::varPercIva, i % 7 == 0 ? "4" : "22"}}));
    folder.writeCards(cards);

    TfrmExpMagazzino w(app);
    w.show();

    ASSERT_EQ(w.grdRecords.rowCount(), 5000);
    // Counts every wrong row but reports the first three, so that a general failure does not print
    // thousands of lines. The increment stands after the && and runs for mismatches alone.
    int wrong = 0;
    for (int i = 0; i < 5000; ++i) {
        const QStringList row = Row(w.grdRecords, i);
        const QStringList want{QString::number(i + 1), "C" + QString::number(i), categories[i % 3],
                               i % 7 == 0 ? "4" : "22"};
        // Cells 0, 1, 2 and 16 are the number, the code, the category and the VAT rate, the
        // columns these cards fill.
        if (QStringList{row[0], row[1], row[2], row[16]} != want && ++wrong <= 3)
            ADD_FAILURE() << "row " << i << ": " << row.join('|').toStdString();
    }
    EXPECT_EQ(wrong, 0);
    // The rows are read from the archive as they are shown: back and forth over the file,
    // as a user jumps with the scroll bar, each row still shows its own card.
    for (int k = 0; k < 5000; ++k) {
        // 7919 is prime and shares no factor with 5000, so the 5000 steps reach each row exactly
        // once, in jumps: 0, 2919, 838, 3757 and so on. The largest product, 4999 * 7919 =
        // 39587081, fits an int.
        const int i = (k * 7919) % 5000;
        if (w.grdRecords.cell(i, 1) != "C" + QString::number(i) && ++wrong <= 3)
            ADD_FAILURE() << "row " << i
                          << " read out of order: " << w.grdRecords.cell(i, 1).toStdString();
    }
    // The counter was not reset, so a mismatch found in the first pass makes this check fail too.
    EXPECT_EQ(wrong, 0);
}

// Another copy of the program changes the archive while the window is open: the preview
// keeps the cards it counted, each shown and exported as the archive holds it now, with the
// user's retouched accessories in place of the cards' own.
TEST_F(ExportWindowTest, ExportsTheCardsCountedAtOpeningAsStoredNowWithTheRetouches) {
    // One card for each case: A is rewritten by the other copy, B has accessories that the user
    // replaces, C has none until the user types them.
    folder.writeCards({Card({{Field::varCodice, "A"}, {Field::varAccessori, "cavo"}}),
                       Card({{Field::varCodice, "B"}, {Field::varAccessori, "borsa"}}),
                       Card({{Field::varCodice, "C"}})});
    TfrmExpMagazzino w(app);
    w.show();
    // The outer blanks must be trimmed in both forms, while the semicolon and the quotes oblige
    // the CSV to quote the field and double the quotes inside it.
    w.grdRecords.setCell(1, TfrmExpMagazzino::colAccessori, QStringLiteral(" borsa; \"nera\" "));
    w.grdRecords.setCell(2, TfrmExpMagazzino::colAccessori, QStringLiteral("ü"));

    {
        // The inner block ends the other copy's use of the archive before the window goes on
        // reading it.
        archive::ArchiveFile other(folder.archivePath());
        other.open();
        other.seek(0);
        // Written at position 0, this takes the place of card A: the export must show "A2" and
        // "cavo lungo", since the user did not retouch that row.
        other.write(Card({{Field::varCodice, "A2"}, {Field::varAccessori, "cavo lungo"}}));
        // A fourth card, added after the window counted three: it must appear neither in the
        // preview nor in the files.
        other.append(Card({{Field::varCodice, "D"}}));
    }

    ASSERT_EQ(w.grdRecords.rowCount(), 3);
    EXPECT_EQ(w.grdRecords.cell(2, TfrmExpMagazzino::colAccessori), QStringLiteral("ü"));

    w.cboFormato.setSelected(2); // .csv
    // The answers are used in the order of the questions: yes to the export, no to opening the
    // file afterwards.
    desktop.answers = {true, false};
    w.cmdEsporta.click();
    ASSERT_TRUE(desktop.messages.empty());
    // Rows end in "\r\n", so cutting at "\n" leaves a "\r" on each line, which the expected lines
    // carry too, and an empty piece after the last row.
    const QList<QByteArray> lines = ReadFile(folder.file("Magazzino.csv")).split('\n');
    ASSERT_EQ(lines.size(), 5); // the headings, three cards, and nothing after the last break
    // 28 fields a row: the code first, the accessories sixth, the others empty.
    const auto line = [](const QByteArray& code, const QByteArray& accessori) {
        // Joining 28 fields puts 27 semicolons in every row, empty fields included.
        QByteArrayList fields(28);
        fields[0] = code;
        fields[5] = accessori;
        return fields.join(';') + '\r';
    };
    EXPECT_EQ(lines[1], line("A2", "cavo lungo"));
    EXPECT_EQ(lines[2], line("B", "\"borsa; \"\"nera\"\"\""));
    // The CSV is in UTF-8, where "ü" takes the two bytes C3 BC; the .xls below holds the same
    // letter as the single byte FC.
    EXPECT_EQ(lines[3], line("C", "\xC3\xBC"));
    EXPECT_EQ(lines[4], "");

    // A second export from the same window: the retouches must still be there after the first one,
    // and the quotes need no doubling in this form.
    w.cboFormato.setSelected(0); // .xls
    desktop.answers = {true, false};
    w.cmdEsporta.click();
    EXPECT_EQ(ReadFile(xls()), expected::Head() +
                                   expected::Row({"A2", {}, {}, {}, {}, "cavo lungo"}) +
                                   expected::Row({"B", {}, {}, {}, {}, "borsa; \"nera\""}) +
                                   expected::Row({"C", {}, {}, {}, {}, "\xFC"}) + expected::kTail);
    EXPECT_TRUE(desktop.messages.empty());
}

// A sheet holds 1,048,575 cards under its headings: a larger archive is refused in the
// workbook form at once, with a word on the forms that take it whole, and nothing written.
TEST_F(ExportWindowTest, AnArchiveLargerThanASheetIsRefusedInWorkbookFormBeforeAnythingIsWritten) {
    // Empty records, and sparse: the file takes no room on the disk.
    QFile archive(folder.archivePath());
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    // The qint64 makes the product a 64-bit one: with records of 2048 bytes or more, 1048576 of
    // them would exceed a 32-bit int.
    ASSERT_TRUE(archive.resize(qint64(1048576) * archive::kRecordSize));
    archive.close();
    TfrmExpMagazzino w(app);
    w.show();
    ASSERT_EQ(w.grdRecords.rowCount(), 1048576);

    w.cboFormato.setSelected(1); // .xlsx
    // A single yes is queued, for the export itself: the refusal leaves no file that could be
    // offered for opening.
    desktop.answers = {true};
    w.cmdEsporta.click();

    EXPECT_EQ(desktop.messages,
              std::vector<QString>{QString::fromUtf8(
                  "Il formato .xlsx accoglie al massimo 1.048.575 schede: per esportare l'intero "
                  "archivio scegliere il formato .xls o .csv.")});
    EXPECT_EQ(entries(), (QStringList{"Magazzino.pro"}));

    // One card fewer fits: the writer takes it (its rows are not written here).
    EXPECT_NO_THROW(exporting::ExportWorkbook(folder.file("prova.xlsx"), 1048575));
    // The headings take one row, so 1048575 cards fill the 1048576 rows of a sheet and one more
    // card would need row 1048577. The error comes from the constructor, before any row is handed
    // over.
    EXPECT_THROW(exporting::ExportWorkbook(folder.file("prova.xlsx"), 1048576),
                 exporting::TooManyRowsError);
}

// The archive cut short while the window is open: the export cannot be complete, so it
// says so and leaves the earlier file as it was.
TEST_F(ExportWindowTest, AnArchiveCutShortMeanwhileIsReportedAndTheEarlierFileStays) {
    folder.writeCards({Card({{Field::varCodice, "A"}}), Card({{Field::varCodice, "B"}})});
    WriteFile(xls(), "earlier export");
    TfrmExpMagazzino w(app);
    w.show();
    // One record is left of the two the window counted, so the export runs out of cards at the
    // second.
    ASSERT_TRUE(QFile::resize(folder.archivePath(), archive::kRecordSize));

    desktop.answers = {true};
    w.cmdEsporta.click();

    EXPECT_EQ(desktop.messages,
              std::vector<QString>{QString::fromUtf8(
                  "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
                  "Accertarsi di possedere i privilegi di scrittura nella cartella di "
                  "installazione del programma.")});
    // The earlier file keeps its bytes, so the new one cannot have been written straight over it.
    EXPECT_EQ(ReadFile(xls()), "earlier export");
    EXPECT_EQ(entries(), (QStringList{"Magazzino.pro", "Magazzino.xls"}));
    // The preview still shows what it can read.
    EXPECT_EQ(w.grdRecords.cell(0, 1), "A");
}

// The parameter is true when there is no archive file at all and false when the file exists with
// no bytes in it.
class EmptyArchive : public ExportWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptyArchive, KeepsTenUnnumberedRowsAndExportsThemAsEmptyRows) {
    const bool missing = GetParam();
    if (!missing) folder.writeArchive({});

    TfrmExpMagazzino w(app);
    w.show();

    ASSERT_TRUE(folder.archiveExists()); // a missing archive is created empty
    EXPECT_EQ(QFileInfo(folder.archivePath()).size(), 0);
    ASSERT_EQ(w.grdRecords.rowCount(), 10);
    // The number column is part of the joined text, so this also proves that the ten rows carry no
    // numbers.
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(Row(w.grdRecords, r).join(QString()), QString()) << r;

    desktop.answers = {true, false};
    w.cmdEsporta.click();
    // The ten placeholder rows go into the file as they stand: an export without cards still asks,
    // writes and succeeds.
    EXPECT_EQ(ReadFile(xls()), expected::Head() + expected::EmptyRows(10) + expected::kTail);
}

INSTANTIATE_TEST_SUITE_P(MissingOrEmpty, EmptyArchive, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Missing" : "Empty"; });

TEST_F(ExportWindowTest, UnreadableArchiveLeavesTheInitialRowsWithoutAWord) {
    // A folder with the archive's name stands where the file should be, so it cannot be opened as
    // one.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));

    TfrmExpMagazzino w(app);
    w.show();

    EXPECT_EQ(w.grdRecords.rowCount(), 10);
    EXPECT_EQ(Row(w.grdRecords, 0).join(QString()), QString());
    EXPECT_TRUE(desktop.messages.empty());
}

// The replies to give in order, then what must follow from them: whether the file is replaced and
// whether it is handed to the desktop to open.
struct AnswerCase {
    const char* name;
    std::deque<bool> answers;
    bool written;
    bool opened;
};

// Without this GoogleTest would describe the parameter by its raw bytes. It belongs in the unnamed
// namespace because AnswerCase, through which it is found, is declared there.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportAnswers : public ExportWindowTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ExportAnswers, AsksWritesAndOffersToOpenTheFile) {
    const AnswerCase& c = GetParam();
    folder.writeCards({
        Card({{Field::varCodice, "ABC"}}),
        Card({{Field::varCodice, "B-2"},
              {Field::varMarca, QStringLiteral("Società & Figli")},
              {Field::varCosto, QStringLiteral("€ 12,50")},
              {Field::varNote, "<fragile>"}}),
    });
    // A file from before tells the outcomes apart: after a no it must be untouched, after a yes it
    // must be replaced whole.
    WriteFile(xls(), "earlier export");
    TfrmExpMagazzino w(app);
    w.show();

    desktop.answers = c.answers;
    w.cmdEsporta.click();

    const QByteArray file = ReadFile(xls());
    if (c.written) {
        // The .xls is compared byte by byte: "à" is E0 and the euro sign 80, one byte each, while
        // "&", "<" and ">" are written as entities. The empty entries bring Costo to the 13th
        // place and Note to the 19th; "€ 12,50" stays as the card holds it.
        const QByteArray rows = expected::Row({"ABC"}) + expected::Row({"B-2",
                                                                        {},
                                                                        "Societ\xE0 &amp; Figli",
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        "\x80 12,50",
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        {},
                                                                        "&lt;fragile&gt;"});
        EXPECT_EQ(file, expected::Head() + rows + expected::kTail);
        // The second question names the path, and it is asked after a successful write alone: a no
        // to the first leaves a single question.
        EXPECT_EQ(desktop.questions,
                  (std::vector<QString>{kQuestion, expected::ExportDoneQuestion(xls())}));
    } else {
        EXPECT_EQ(file, "earlier export");
        EXPECT_EQ(desktop.questions, std::vector<QString>{kQuestion});
    }
    // The desktop receives the path of the written file once, or nothing at all when the user
    // declines.
    EXPECT_EQ(desktop.opened, c.opened ? std::vector<QString>{xls()} : std::vector<QString>{});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(entries(), (QStringList{"Magazzino.pro", "Magazzino.xls"}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExportAnswers,
    ::testing::Values(AnswerCase{"NoToTheExport", {false}, false, false},
                      AnswerCase{"YesThenNoToOpening", {true, false}, true, false},
                      AnswerCase{"YesThenYesToOpening", {true, true}, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

// The retouch is trimmed at both ends and its markup characters become entities in the file, while
// the archive must keep its bytes exactly.
TEST_F(ExportWindowTest, AnEditedAccessoriCellReachesTheFileButNotTheArchive) {
    folder.writeCards({Card({{Field::varCodice, "ABC"}, {Field::varAccessori, "alimentatore"}})});
    const QByteArray archiveBefore = folder.readArchive();
    TfrmExpMagazzino w(app);
    w.show();

    w.grdRecords.setCell(0, TfrmExpMagazzino::colAccessori, "  cavo <USB> & alimentatore ");
    desktop.answers = {true, false};
    w.cmdEsporta.click();

    EXPECT_EQ(ReadFile(xls()),
              expected::Head() +
                  expected::Row({"ABC", {}, {}, {}, {}, "cavo &lt;USB&gt; &amp; alimentatore"}) +
                  expected::kTail);
    EXPECT_EQ(folder.readArchive(), archiveBefore);
}

TEST_F(ExportWindowTest, WriteFailureShowsTheMessageAndLeavesNothingHalfWritten) {
    folder.writeCards({Card({{Field::varCodice, "ABC"}})});
    const QByteArray archiveBefore = folder.readArchive();
    // A folder where the file should go: nothing can replace it.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.xls"));
    TfrmExpMagazzino w(app);
    w.show();

    // No answer is queued, yet the test expects the export to go ahead and fail, so it relies on
    // the fake desktop taking an unprepared question as a yes.
    w.cmdEsporta.click();

    EXPECT_EQ(desktop.messages, std::vector<QString>{expected::ExportFailure(xls())});
    EXPECT_EQ(desktop.questions, std::vector<QString>{kQuestion});
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(w.visible());
    EXPECT_TRUE(QFileInfo(xls()).isDir());
    // Hidden entries are listed as well, so a temporary file left inside the folder would be
    // noticed.
    EXPECT_TRUE(QDir(xls()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(entries(), (QStringList{"Magazzino.pro", "Magazzino.xls"}));
    EXPECT_EQ(folder.readArchive(), archiveBefore);
    EXPECT_EQ(w.grdRecords.cell(0, 1), "ABC");
}

// Each icon puts its own hint in the status line when the pointer passes over it; the window's own
// surface and the status panel clear it.
TEST_F(ExportWindowTest, PointerHintsAndTheSurfacesThatEmptyThem) {
    TfrmExpMagazzino w(app);
    const struct {
        ui::Image* icon;
        const char* hint;
    } hints[] = {
        {&w.cmdImporta, "Importa le schede da un foglio di calcolo (.xlsx, .ods o .csv)."},
        {&w.cmdEsporta, "Esporta l'archivio in formato Microsoft Excel."},
        {&w.cmdSalvaConNome, "Esporta l'archivio in un file di cui si scelgono il nome, la "
                             "cartella e il formato."},
        {&w.cmdGuida, "Visualizza la pagina della guida sensibile al contesto."},
        {&w.cmdEsci, "Esci da questo ambiente di lavoro."},
    };
    // The two places without a hint: the bare window and the status panel itself.
    const std::function<void()> surfaces[] = {[&] { w.onMouseMove(); },
                                              [&] { w.panInfo.mouseMove(); }};
    for (const auto& h : hints) {
        // The pointer goes back over the icon before each surface, so each of them is seen to
        // clear a line that was full.
        for (const auto& emptyLine : surfaces) {
            h.icon->mouseMove();
            EXPECT_EQ(w.panInfo.text(), h.hint);
            emptyLine();
            EXPECT_EQ(w.panInfo.text(), "");
        }
    }
}

// The three forms as the choice lists them. The CSV form is for other programs: choosing
// it says so in the status line and points at the .xlsx for a spreadsheet, and the export
// command no longer speaks of Excel; choosing another form empties the line.
TEST_F(ExportWindowTest, TheCsvChoiceSaysItIsForOtherPrograms) {
    folder.writeCards({Card({{Field::varCodice, "ABC"}})});
    TfrmExpMagazzino w(app);
    w.show();
    // The order is fixed here because the tests choose a form by its index: 0 for .xls, 1 for
    // .xlsx, 2 for .csv.
    EXPECT_EQ(w.cboFormato.items(), (std::vector<QString>{"Excel 97-2003 (.xls)", "Excel (.xlsx)",
                                                          "CSV per altri programmi (.csv)"}));
    EXPECT_EQ(w.cboFormato.selected(), 0);

    w.cboFormato.setSelected(2);
    EXPECT_EQ(w.panInfo.text(),
              QString::fromUtf8("Il formato CSV è per altri programmi: per aprire le schede in "
                                "un foglio di calcolo scegliere .xlsx."));
    w.cmdEsporta.mouseMove();
    EXPECT_EQ(w.panInfo.text(), "Esporta l'archivio in formato CSV.");
    desktop.answers = {true, false};
    w.cmdEsporta.click();
    // Both the wording and the file name follow the choice: the first question speaks of CSV and
    // the closing one names Magazzino.csv.
    EXPECT_EQ(desktop.questions,
              (std::vector<QString>{expected::kCsvExportQuestion,
                                    expected::ExportDoneQuestion(folder.file("Magazzino.csv"))}));

    // Leaving the CSV form must clear its warning and bring the Excel wording back to the export
    // command's hint.
    w.cboFormato.setSelected(1);
    EXPECT_EQ(w.panInfo.text(), "");
    w.cmdEsporta.mouseMove();
    EXPECT_EQ(w.panInfo.text(), "Esporta l'archivio in formato Microsoft Excel.");
}

TEST_F(ExportWindowTest, HelpShowsTheExportTopicAndExitClosesTheWindow) {
    TfrmExpMagazzino w(app);
    w.show();
    QString title;
    // The fake desktop runs this while the help window is open. The title is copied out here for
    // the check after the click, and the cast by reference throws if another kind of form was
    // opened.
    desktop.onModal = [&](ui::Form& form) {
        title = dynamic_cast<TfrmGuida&>(form).lblTitolo.text();
    };

    w.cmdGuida.click();
    EXPECT_EQ(desktop.modalCaptions, std::vector<QString>{" Guida all'utilizzo del software"});
    EXPECT_EQ(title, "Esportazione archivio magazzino in Microsoft Excel.");
    EXPECT_TRUE(w.visible());

    w.cmdEsci.click();
    EXPECT_FALSE(w.visible());
}

TEST_F(ExportWindowTest, CardWindowOpensAFreshExportWindowEveryTime) {
    folder.writeCards({Card({{Field::varCodice, "ABC"}, {Field::varAccessori, "cavo"}})});
    TfrmMagazzino& card = app.frmMagazzino();
    card.show();
    std::vector<QStringList> seen;
    // Runs once for each opening: it first notes what the window shows, then changes it, so
    // anything carried over would appear in the second note.
    desktop.onModal = [&](ui::Form& form) {
        auto& w = dynamic_cast<TfrmExpMagazzino&>(form);
        // The first grid row with the status text added at its end: 21 entries, the last of them
        // read by back() below.
        seen.push_back(Row(w.grdRecords, 0) << w.panInfo.text());
        // Left behind in this opening only.
        w.grdRecords.setCell(0, TfrmExpMagazzino::colAccessori, "modificato");
        w.panInfo.setText(QString());
    };

    card.cmdEsporta.click();
    card.cmdEsporta.click();

    const QString caption = " Esporta archivio magazzino in Microsoft Excel";
    EXPECT_EQ(desktop.modalCaptions, (std::vector<QString>{caption, caption}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mid(0, 2), (QStringList{"1", "ABC"}));
    EXPECT_EQ(seen[0][6], "cavo");
    EXPECT_EQ(seen[0].back(), "Esportazione archivio in Microsoft Excel.");
    // Equal in every entry: neither "modificato" nor the emptied status line of the first opening
    // may reach the second.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_TRUE(card.visible());
}

} // namespace
