// Runs "stockaro-cli etichette" as a separate process, with no display, and reads the
// barcodes of the label sheets it writes.

#include "support/CliRun.h"
#include "support/LabelScan.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using archive::Field;

namespace {

// The tests prepare a temporary folder, run the label command on it in its own process, and check
// the exit code, the printed messages and the PDF. A good run is checked by scanning page 1 and
// comparing the texts of all its places, so a place that should be empty counts as much as a
// printed one. A refused or failed run must leave no PDF behind. Each test makes its own folder,
// so no archive or PDF passes from one to the next.
CliRun Cli(const TempFolder& folder, const QStringList& command) {
    return RunCliIn(folder, command, true);
}

archive::recordtype Card(const char* code, const char* category, const char* price) {
    archive::recordtype r;
    r.set(Field::varCodice, QString::fromUtf8(code));
    r.set(Field::varTipologia, QString::fromUtf8(category));
    r.set(Field::varDescrizione, QStringLiteral("Articolo ") + QString::fromUtf8(code));
    r.set(Field::varPrezzo_con_Iva, QString::fromUtf8(price));
    return r;
}

// Four tools and a socket, one of the tools deleted, stored out of list order.
void WriteArchive(const TempFolder& folder) {
    // By code the list order is 000123, 4006381333931, PR-220, vite, so a sheet printed in stored
    // order would fail the comparisons. The codes also cover leading zeros, spaces and a comma,
    // which must come back from the barcode unchanged.
    folder.writeCards({
        Card("vite M4 x 20, inox", "Utensili", "0,18"),
        Card("4006381333931", "Utensili", "12,2"),
        archive::recordtype::blankCard(),
        Card("PR-220", "Prese", "3,9"),
        Card("000123", "Utensili", "59,9"),
    });
}

// The first two numbers give 3 x 8 = 24 places, the length to which the test using this sheet pads
// its expected list.
const SheetGeometry k3x8{3, 8, 70, 37, 0, 0.5, 70, 37};
const SheetGeometry k2x7{2, 7, 99.1, 38.1, 4.65, 15.15, 101.6, 38.1};

// Keeps one entry per scanned label, empty ones included, so an index in the result is a place on
// the sheet.
std::vector<QString> Codes(const std::vector<ScannedLabel>& labels) {
    std::vector<QString> codes;
    for (const ScannedLabel& l : labels)
        codes.push_back(l.text);
    return codes;
}

TEST(CliEtichette, LabelsOfTheFoundCardsInListOrder) {
    TempFolder folder;
    WriteArchive(folder);
    const QString file = folder.file(QStringLiteral("etichette.pdf"));

    // The category is typed in lower case while the cards hold "Utensili", so the search has to
    // ignore case. PR-220 is left out by its category.
    const CliRun r = Cli(folder, {"etichette", "--tipologia", "utensili", "--pdf", file});

    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains("3 etichette su 1 fogli")) << r;
    QString why;
    const auto sheet = ScanLabelSheet(file, 1, k3x8, &why);
    // Has to stop the test here, because the sheet is dereferenced below and holds nothing when
    // the scan fails.
    ASSERT_TRUE(sheet) << why.toStdString();
    std::vector<QString> expected{"000123", "4006381333931", "vite M4 x 20, inox"};
    // Pads with null strings, which compare equal to empty ones: 3 codes and 21 places where
    // nothing may be printed.
    expected.resize(24);
    EXPECT_EQ(Codes(*sheet), expected);
}

TEST(CliEtichette, CopiesFormatAndFirstPlace) {
    TempFolder folder;
    WriteArchive(folder);
    const QString file = folder.file(QStringLiteral("etichette.pdf"));

    // Every card but the deleted one, twice, from the fourth place of a 2 x 7 sheet.
    const CliRun r =
        Cli(folder, {"etichette", "--copie", "2", "--formato=2x7", "--inizio", "4", "--pdf", file});

    ASSERT_EQ(r.exitCode, 0) << r;
    // 4 cards x 2 copies = 8 labels. The 3 places skipped at the start are not counted, and 3 + 8
    // = 11 still fits the 14 places of one sheet.
    EXPECT_TRUE(r.out.contains("8 etichette su 1 fogli")) << r;
    QString why;
    const auto sheet = ScanLabelSheet(file, 1, k2x7, &why);
    ASSERT_TRUE(sheet) << why.toStdString();
    // Starting at place 4 leaves three empty places, and the copies of one card stand side by side
    // instead of the whole list being repeated.
    std::vector<QString> expected{"",
                                  "",
                                  "",
                                  "000123",
                                  "000123",
                                  "4006381333931",
                                  "4006381333931",
                                  "PR-220",
                                  "PR-220",
                                  "vite M4 x 20, inox",
                                  "vite M4 x 20, inox"};
    expected.resize(14);
    EXPECT_EQ(Codes(*sheet), expected);
}

struct RefusedCase {
    const char* name;
    QStringList args; // after "etichette"; "FILE" stands for the output file
    int exitCode;
    const char* message; // a part of standard error
};

// GoogleTest finds this overload by argument type and shows the case's name in its reports instead
// of the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class CliEtichetteRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CliEtichetteRefused, ExitsWithItsCodeAndWritesNoFile) {
    const RefusedCase& c = GetParam();
    TempFolder folder;
    WriteArchive(folder);
    const QString file = folder.file(QStringLiteral("etichette.pdf"));
    QStringList args{QStringLiteral("etichette")};
    // Takes each argument by value because replace() changes the string in place, and the case is
    // const. The path is known only now, as it lies in this test's own folder.
    for (QString a : c.args)
        args << a.replace(QLatin1String("FILE"), file);

    const CliRun r = Cli(folder, args);

    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.message))) << r;
    EXPECT_FALSE(QFile::exists(file)) << r;
}

// The name of a case becomes part of the test's name, so it must be unique and hold only letters
// and digits. Exit code 2 goes with a command line that is refused, 1 with a valid one that finds
// nothing to print. The place limit follows the format: 25 is one past 3 x 8, the format used when
// none is given, and 15 one past 2 x 7. The last two cases differ in that "SCHEDA VUOTA" does find
// the deleted card, but leaves no code to print.
INSTANTIATE_TEST_SUITE_P(
    , CliEtichetteRefused,
    ::testing::Values(
        RefusedCase{"NoPdf", {"--copie", "2"}, 2, "--pdf FILE"},
        RefusedCase{"UnknownFormat", {"--formato", "4x10", "--pdf", "FILE"}, 2, "3x8, 2x7, 3x7"},
        RefusedCase{"NoCopies", {"--copie", "0", "--pdf", "FILE"}, 2, "\"0\""},
        RefusedCase{"CopiesNotANumber", {"--copie", "due", "--pdf", "FILE"}, 2, "\"due\""},
        RefusedCase{"MoreCopiesThanAPrintHolds",
                    {"--copie", "999999999", "--pdf", "FILE"},
                    2,
                    " per 999.999.999 copie ciascuna superano le 100.000 che si possono stampare "
                    "in una volta. Ridurre le copie o le schede da stampare."},
        RefusedCase{"PlaceBeyondTheSheet", {"--inizio", "25", "--pdf", "FILE"}, 2, "da 1 a 24"},
        RefusedCase{"PlaceBeyondTheOtherSheet",
                    {"--formato", "2x7", "--inizio", "15", "--pdf", "FILE"},
                    2,
                    "da 1 a 14"},
        RefusedCase{"UnknownOption", {"--colore", "rosso", "--pdf", "FILE"}, 2, "--colore"},
        RefusedCase{"NothingFound",
                    {"--codice", "NESSUNO", "--pdf", "FILE"},
                    1,
                    "Operazione di stampa non applicabile: la lista non contiene nessuna voce."},
        RefusedCase{"OnlyDeletedCards",
                    {"--codice", "SCHEDA VUOTA", "--pdf", "FILE"},
                    1,
                    "Operazione di stampa non applicabile: nessuna scheda dell'elenco ha un "
                    "codice da stampare sulle etichette."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CliEtichette, ArchiveThatCannotBeReadFailsWithOne) {
    TempFolder folder;
    // A directory under the archive's name makes opening it as a file fail whatever rights the
    // user running the tests has.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
    const QString file = folder.file(QStringLiteral("etichette.pdf"));

    const CliRun r = Cli(folder, {"etichette", "--pdf", file});

    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("Attenzione: il sistema non permette di accedere")) << r;
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
