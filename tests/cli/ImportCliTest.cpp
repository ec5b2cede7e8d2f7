// Runs "stockaro-cli importa" as a separate process on CSV files written here, then reads
// the cards back with "scheda" and "conta" to see what reached the archive.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs one command to its end and hands back its exit code and both streams. The tests import
// through it and then ask the archive again with a new process, so what they read back has really
// reached the disk.
CliRun Cli(const TempFolder& folder, const QStringList& command) {
    return RunCliIn(folder, command);
}

// The name is fixed and the file is truncated, so a second call in the same folder replaces the
// first file. A short write counts as a failure too; the path is returned even then, because a
// function with a result cannot use ASSERT.
QString WriteFile(const TempFolder& folder, const QByteArray& bytes) {
    const QString path = folder.file(QStringLiteral("schede.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write the test file";
    return path;
}

// The exit code is left to the caller, since many tests here import rows that must be refused.
CliRun Import(const TempFolder& folder, const QByteArray& csv) {
    return Cli(folder, {QStringLiteral("importa"), WriteFile(folder, csv)});
}

// Skips whatever is printed before the summary. Without trimming, the final line break would make
// the last piece empty.
QByteArray LastLine(const QByteArray& out) {
    const QList<QByteArray> lines = out.trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// Slots count from 1. If the output is not JSON the object is empty, so the comparisons in the
// tests fail on empty strings instead of crashing.
QJsonObject Card(const TempFolder& folder, int slot) {
    const CliRun r = Cli(folder, {QStringLiteral("scheda"), QString::number(slot)});
    EXPECT_EQ(r.exitCode, 0) << r;
    return QJsonDocument::fromJson(r.out).object();
}

TEST(CliImporta, AllRowsSavedExitsZeroAndTheCardsReadBack) {
    TempFolder folder;
    // The file starts with a UTF-8 byte order mark, which must not become part of the first
    // heading. The headings come in an order of their own and commas separate the fields, so a
    // comma inside a value, as in "5,5", needs quotes.
    const CliRun r =
        Import(folder, "\xEF\xBB\xBF"
                       "Prezzo senza IVA,Perc. IVA,Codice articolo,Note,Giacenza,Costo\r\n"
                       "10,22,TRAPANO,\"a rate, senza interessi\",2,\"5,5\"\r\n"
                       "1,4,VITE,\"prima\r\nseconda\",,\r\n");

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
    EXPECT_EQ(LastLine(r.out), "2 schede inserite, 0 aggiornate, 0 righe scartate.") << r;

    const QJsonObject first = Card(folder, 1);
    EXPECT_EQ(first.value("txtCodice").toString(), "TRAPANO");
    EXPECT_EQ(first.value("txtNote").toString(), "a rate, senza interessi");
    EXPECT_EQ(first.value("txtCosto").toString(), "5,50");
    // Two pieces at 5,50 give 11,00, and 10 plus 22% gives 12,20. Neither column is in the CSV, so
    // both values are worked out by the program.
    EXPECT_EQ(first.value("txtValore").toString(), "11,00");
    EXPECT_EQ(first.value("txtPrezzo_con_Iva").toString(), "12,20");
    const QJsonObject second = Card(folder, 2);
    EXPECT_EQ(second.value("txtCodice").toString(), "VITE");
    // The line break inside quotes stays in the note as it was written and does not start a new
    // row.
    EXPECT_EQ(second.value("txtNote").toString(), "prima\r\nseconda");
    // The Giacenza field was left empty in the CSV and reads back as 0.
    EXPECT_EQ(second.value("txtGiacenza").toString(), "0");
    // 1 plus 4% is 1,04: the rate 4 must count as four hundredths, not as four tenths.
    EXPECT_EQ(second.value("txtPrezzo_con_Iva").toString(), "1,04");
    EXPECT_EQ(second.value("lblPosizione").toString(), "2");
}

TEST(CliImporta, RefusedRowsAreNamedByTheirLineAndExitOne) {
    TempFolder folder;
    const CliRun r = Import(folder, "Codice articolo;Note;Prezzo senza IVA\n"
                                    "A;\"su due\nrighe\";1\n" // lines 2-3
                                    ";senza codice;1\n"       // line 4
                                    "\n"                      // line 5: skipped
                                    "B;x;1;troppi\n"          // line 6
                                    "C;;1e20\n");             // line 7: a price Save cannot read

    // One refused row is enough for exit code 1, even though A was saved.
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(QString::fromUtf8(r.err),
              QString::fromUtf8(
                  "Riga 4: manca il codice articolo, senza il quale la scheda non può essere "
                  "salvata.\n"
                  "Riga 6: la riga ha 4 campi ma le intestazioni sono 3.\n"
                  "Riga 7: Il valore del campo Prezzo senza IVA non è un numero valido.\n"))
        << r;
    // The skipped empty line is not among the three discarded rows.
    EXPECT_EQ(LastLine(r.out), "1 scheda inserita, 0 aggiornate, 3 righe scartate.") << r;

    const CliRun count = Cli(folder, {QStringLiteral("conta")});
    EXPECT_EQ(count.out.trimmed(), "1") << count;
    EXPECT_EQ(Card(folder, 1).value("txtCodice").toString(), "A");
}

TEST(CliImporta, TheSummaryCountsOneInTheSingular) {
    TempFolder folder;
    const CliRun r = Import(folder, "Codice articolo;Note\nA;x\n;senza codice\n");
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(LastLine(r.out), "1 scheda inserita, 0 aggiornate, 1 riga scartata.") << r;
}

TEST(CliImporta, OnlyTheHeadingRowImportsNothingAndSucceeds) {
    TempFolder folder;
    const CliRun r = Import(folder, "Codice articolo;Marca\n\n");
    EXPECT_EQ(r.exitCode, 0) << r;
    // The whole output is compared, final line break included, so nothing may be printed besides
    // the summary.
    EXPECT_EQ(r.out, "0 schede inserite, 0 aggiornate, 0 righe scartate.\n") << r;
}

TEST(CliImporta, AnArchiveThatCannotBeOpenedStopsAtTheFirstRowSayingSoOnce) {
    TempFolder folder;
    // A folder in the place of the archive makes opening fail whatever the user's permissions are.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));

    QByteArray csv = "Codice articolo\n";
    for (int i = 0; i < 500; ++i)
        csv += "R" + QByteArray::number(i) + "\n";
    const CliRun r = Import(folder, csv);

    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_EQ(QString::fromUtf8(r.err),
              QString::fromUtf8("Importazione interrotta alla riga 2: l'archivio non è "
                                "accessibile; prima di questa riga non è stata inserita "
                                "nessuna scheda.\n"
                                "Motivo: al posto del file c'è una cartella.\n"))
        << r;
}

TEST(CliImporta, AFileThatCannotGrowStopsTheImportWithTheSystemsReason) {
    TempFolder folder;
    QByteArray csv = "Codice articolo\n";
    for (int i = 0; i < 50; ++i)
        csv += "R" + QByteArray::number(i) + "\n";
    const QString file = WriteFile(folder, csv);

    // Files limited to 20 KiB, as on a disk that fills up: four cards fit, the fifth does
    // not (the signal that would end the process at the limit is ignored). The fifty rows
    // are one batch, taken back whole: the cards that fitted go with it.
    QProcess p;
    // The program is started through bash because the limit and the ignored signal must be set
    // first and pass on to it. $0 receives the program's path and "$@" its arguments; exec puts
    // the program in the shell's place, so the exit code read below is its own.
    p.start(QStringLiteral("/bin/bash"),
            {"-c", "trap '' XFSZ; ulimit -f 20; exec \"$0\" \"$@\"", QStringLiteral(STOCKARO_CLI),
             "--cartella", folder.path(), "importa", file});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    const QString err = QString::fromUtf8(p.readAllStandardError());

    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.constData();
    EXPECT_EQ(err, QString::fromUtf8("Importazione interrotta alla riga 2: l'archivio non è "
                                     "accessibile; prima di questa riga non è stata inserita "
                                     "nessuna scheda.\n"
                                     "Motivo: il file ha raggiunto la dimensione massima "
                                     "consentita.\n"));
    // This run has no size limit, so the count shows what the archive really holds after the batch
    // was taken back.
    EXPECT_EQ(Cli(folder, {QStringLiteral("conta")}).out, "0\n");
    // No movement may stay on record for cards that were taken back.
    EXPECT_FALSE(QFileInfo::exists(folder.file("Movimenti.csv")));
}

// A file that cannot be imported, or a command without its file: nothing is written,
// not even an empty archive, and no count is printed.
struct RefusedCase {
    const char* name;
    const char* csv;  // nullptr: the file is not written
    QStringList args; // after "importa"; "@" stands for the file's path
    const char* mentions;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class CliImportaRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CliImportaRefused, ExitsTwoAndWritesNothing) {
    const RefusedCase& c = GetParam();
    TempFolder folder;
    // Without csv the path names a file that was never created. Cases that do not use "@" ignore
    // it and pass their own argument.
    const QString path = c.csv ? WriteFile(folder, c.csv) : folder.file("assente.csv");
    QStringList args{QStringLiteral("importa")};
    // The folder is made when the test runs, so the table cannot hold the real path and marks its
    // place with "@".
    for (const QString& a : c.args)
        args << (a == QLatin1String("@") ? path : a);

    const CliRun r = Cli(folder, args);

    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.mentions)))
        << "stderr should mention " << c.mentions << "\n"
        << r;
    // The other commands may create an empty archive, as the export does, so a refusal has to come
    // before the archive is opened.
    EXPECT_FALSE(folder.archiveExists()) << r;
}

INSTANTIATE_TEST_SUITE_P(
    , CliImportaRefused,
    ::testing::Values(
        RefusedCase{"NoKnownHeading", "Codice;Prezzo\nA;1\n", {"@"}, "\"Codice articolo\""},
        RefusedCase{"HeadingTwice", "Note;Codice articolo;Note\nA;B;C\n", {"@"}, "\"Note\""},
        RefusedCase{"EmptyHeadingRow", "\nCodice articolo\nA\n", {"@"}, "intestazioni"},
        RefusedCase{"UnclosedQuote", "Codice articolo\n\"A\nB\n", {"@"}, "riga 2"},
        RefusedCase{"MissingFile", nullptr, {"@"}, "assente.csv"},
        RefusedCase{"FolderInsteadOfFile", nullptr, {"."}, "\".\""},
        RefusedCase{"NoFile", nullptr, {}, "importa"},
        RefusedCase{"UnknownExtension", nullptr, {"schede.doc"}, ".csv, .xlsx o .ods"},
        // A spreadsheet of a kind not read is told how to save it again, even before the
        // file is looked for.
        RefusedCase{"OldExcelWorkbook",
                    nullptr,
                    {"Magazzino.xls"},
                    "Il file \"Magazzino.xls\" non può essere importato.\n"
                    "Il file .xls è nel vecchio formato di Excel, che il programma non legge: "
                    "aprirlo nel foglio di calcolo e salvarlo come .xlsx (Cartella di lavoro di "
                    "Excel) o .ods, poi importare quel file.\n"},
        RefusedCase{"NumbersDocument",
                    nullptr,
                    {"schede.numbers"},
                    "Il file .numbers è un documento di Numbers (Apple), che il programma non "
                    "legge: aprirlo in Numbers ed esportarlo come Excel (.xlsx), poi importare "
                    "quel file.\n"},
        RefusedCase{"UnknownOption", "Codice articolo\nA\n", {"--tutto", "@"}, "--tutto"},
        RefusedCase{"TwoFiles", "Codice articolo\nA\n", {"@", "@"}, "importa"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

namespace {

// Control characters from the data (escape sequences, a bell, a NUL, the C1 range) never
// reach the terminal raw: not through the import's row messages, nor the unknown-column
// warning, nor the stock book printed by "movimenti", nor a card printed by "scheda". Each
// shows as "?", and only line breaks stay.
TEST(CliTerminal, ControlCharactersFromTheDataReachNoTerminalRaw) {
    TempFolder folder;
    // The literals are split after \x9B and \x00 because a hex escape takes in every hex digit
    // that follows: "1" and "F" would otherwise become part of the character.
    const QByteArray csv = QByteArray("Codice articolo;Giacenza;Col\x1B[31m\x07x;Marca\n"
                                      "C\x1B]0x\x07;1;a;M\xC2\x9B" "1m\n"
                                      "D;\x1B[2J\x07z;b;\n"
                                      "E\x00" "F;2;c;\n",
                                      74);
    const CliRun imported = Import(folder, csv);
    // The unknown heading is quoted in the warning, with "?" for the escape and for the bell in
    // the middle of it.
    EXPECT_TRUE(imported.err.contains("Col?[31m?x")) << imported;
    // The value of Giacenza is not a number, so the row message quotes it. The escape that opened
    // it is expected to be gone, not shown as "?": the bracket follows the quote directly.
    EXPECT_TRUE(imported.err.contains("\"[2J?z\"")) << imported;
    // Here the control characters come in from the command line instead of a CSV file, and must be
    // masked just the same when the book is printed.
    const CliRun moved = Cli(folder, {"carico", "C\x1B]0x", "1", "--causale", "r\x1B[5m\x07"});
    const CliRun book = Cli(folder, {"movimenti"});
    EXPECT_TRUE(book.out.contains(";C?]0x;")) << book;
    EXPECT_TRUE(book.out.contains("r?[5m")) << book;
    const CliRun card = Cli(folder, {"scheda", "1"});
    EXPECT_TRUE(card.out.contains("\"C\\u001b]0x\"")) << card;
    // Both streams of all four runs are checked, so a raw character fails the test even in output
    // that no line above looks at.
    for (const CliRun* r : {&imported, &moved, &book, &card}) {
        for (const QByteArray* stream : {&r->out, &r->err}) {
            for (char c = 0; c < 0x20; ++c) {
                if (c != '\n') {
                    EXPECT_FALSE(stream->contains(c)) << int(c) << *r;
                }
            }
            // U+009B takes two bytes in UTF-8, both above 0x20, so the loop over single bytes
            // cannot find it.
            EXPECT_FALSE(stream->contains("\xC2\x9B")) << *r;
        }
    }
}

} // namespace
