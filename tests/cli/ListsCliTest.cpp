// The list commands of stockaro-cli (cerca, sottoscorta, inventario) run as a separate
// process on a small archive: the lines printed, the exit codes and the messages.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

using archive::Field;
using archive::recordtype;

namespace {

// The tests write a small archive into a temporary folder, run one list command on it as a
// process, and compare standard output, standard error and the exit code. Most expected output is
// given whole, so column padding, order and the closing lines are all pinned down to the byte.
// Code 0 means the list was printed, even an empty one; 1 that the archive or a value in it
// stopped the command; 2 that the command line was refused. In the failing cases standard output
// must stay empty.
CliRun Cli(const TempFolder& folder, const QStringList& command) {
    return RunCliIn(folder, command);
}

// The lines a command should print, each ended by a line feed.
QByteArray Lines(std::initializer_list<const char*> lines) {
    QByteArray out;
    // The texts are taken as the UTF-8 bytes of the source, so an accent or a euro sign is
    // compared byte for byte with what the process wrote.
    for (const char* l : lines)
        out += QByteArray(l) + '\n';
    return out;
}

// Sets only the fields named and leaves the others as a new record has them, which is how a test
// gets a card with no threshold, cost or model.
recordtype Card(std::initializer_list<std::pair<Field, const char*>> texts) {
    recordtype r;
    for (const auto& [field, text] : texts)
        r.set(field, QString::fromUtf8(text));
    return r;
}

// Five cards: two cables, a socket, an emptied card and a card whose threshold is empty.
void WriteShop(const TempFolder& folder) {
    // Stored out of code order, so that the lists show their sorting. Stock against threshold
    // covers each side of the limit: TR-002 has 3 under 5, PR-220 has 2 equal to 2, and TR-001 has
    // 8 over 2. Changing a value here also changes the expected lines and the inventory totals
    // below.
    folder.writeCards({
        Card({{Field::varCodice, "TR-002"},
              {Field::varTipologia, "Cavo rete"},
              {Field::varMarca, "Acme"},
              {Field::varModello, "X1"},
              {Field::varNote, "rosso"},
              {Field::varPrezzo_con_Iva, "12,20"},
              {Field::varCosto, "10,00"},
              {Field::varGiacenza, "3"},
              {Field::varSottoscorta, "5"},
              {Field::varValore, "30,00"}}),
        Card({{Field::varCodice, "TR-001"},
              {Field::varTipologia, "portacavo"},
              {Field::varMarca, "Beta"},
              {Field::varNote, "blu rosso"},
              {Field::varPrezzo_con_Iva, "5,00"},
              {Field::varCosto, "4,00"},
              {Field::varGiacenza, "8"},
              {Field::varSottoscorta, "2"},
              {Field::varValore, "32,00"}}),
        Card({{Field::varCodice, "PR-220"},
              {Field::varTipologia, "prese"},
              {Field::varMarca, "Gamma"},
              {Field::varModello, "P"},
              {Field::varNote, "rosso"},
              {Field::varPrezzo_con_Iva, "1,00"},
              {Field::varCosto, "0,50"},
              {Field::varGiacenza, "2"},
              {Field::varSottoscorta, "2"},
              {Field::varValore, "1,00"}}),
        recordtype::blankCard(),
        Card({{Field::varCodice, "ZZ-BAD"}, {Field::varGiacenza, "1"}, {Field::varValore, "0,00"}}),
    });
}

// clang-format off
const char* const kSearchTR001 = "TR-001                          Beta                                      Prezzo: 5,00             Giacenza: 8";
// Brand and model share one column, joined by a space. The price is the one with VAT, 12,20, not
// the cost of 10,00. A longer price takes its extra character from the padding, so the stock
// column stays in line with the row for TR-001.
const char* const kSearchTR002 = "TR-002                          Acme X1                                   Prezzo: 12,20            Giacenza: 3";
// The inventory has a narrower code column than the search and shows cost and value, so its rows
// need constants of their own.
const char* const kInvPR220 =  "PR-220                Gamma P                              Costo: 0,50          Giac. 2           Valore: 1,00";
const char* const kInvBlank =  "SCHEDA VUOTA                                               Costo: 0,00          Giac. 0           Valore: 0,00";
const char* const kInvTR001 =  "TR-001                Beta                                 Costo: 4,00          Giac. 8           Valore: 32,00";
const char* const kInvTR002 =  "TR-002                Acme X1                              Costo: 10,00         Giac. 3           Valore: 30,00";
// This card has no cost, so the column stays blank but keeps its width, whereas the emptied card
// above shows 0,00.
const char* const kInvZZBAD =  "ZZ-BAD                                                     Costo:               Giac. 1           Valore: 0,00";
// clang-format on

TEST(CliCerca, PrintsTheItemsInListOrderThenTheCount) {
    TempFolder folder;
    WriteShop(folder);
    // "CAVO" has to match both "Cavo rete" and "portacavo", so case is ignored and the text may
    // stand anywhere in the field. PR-220 also has the note "rosso" but another category, which
    // shows that a card must meet both criteria.
    const CliRun r = Cli(folder, {"cerca", "--tipologia", "CAVO", "--note", "rosso"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, Lines({kSearchTR001, kSearchTR002, "Il presente elenco contiene 2 schede."}))
        << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
}

TEST(CliCerca, NoCriteriaListsEveryCardAndNoMatchListsNone) {
    TempFolder folder;
    WriteShop(folder);
    const CliRun all = Cli(folder, {"cerca"});
    EXPECT_EQ(all.exitCode, 0) << all;
    EXPECT_TRUE(all.out.endsWith("Il presente elenco contiene 5 schede.\n")) << all;
    // Five cards and the count line make six line feeds, so no heading or blank line is printed.
    EXPECT_EQ(all.out.count('\n'), 6) << all;

    const CliRun none = Cli(folder, {"cerca", "--codice=NESSUNO"});
    // A search that finds nothing is still a success here and prints its count of 0.
    EXPECT_EQ(none.exitCode, 0) << none;
    EXPECT_EQ(none.out, Lines({"Il presente elenco contiene 0 schede."})) << none;
}

TEST(CliSottoscorta, PrintsTheLowStockItemsAndPassesOverTheCardWithoutThreshold) {
    TempFolder folder;
    WriteShop(folder);
    const CliRun r = Cli(folder, {"sottoscorta"});
    EXPECT_EQ(r.exitCode, 0) << r;
    // PR-220 is listed with stock equal to its threshold, so the limit is inclusive, and the
    // emptied card is listed with stock 0. TR-001 is left out because 8 is over 2. Unlike the
    // search, this list shows the cost instead of the price and ends without a count line.
    EXPECT_EQ(r.out, Lines({
                         // clang-format off
                  "PR-220                          Gamma P                                   Costo: 0,50             Giacenza: 2",
                  "SCHEDA VUOTA                                                              Costo: 0,00             Giacenza: 0",
                  "TR-002                          Acme X1                                   Costo: 10,00            Giacenza: 3",
                         // clang-format on
                     }))
        << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
}

// The options exclude the command word, which the test puts in front, and the output is the whole
// of standard output, total and count lines included.
struct InventoryCase {
    const char* name;
    QStringList options;
    QByteArray out;
};

// Lets GoogleTest name the case in a failure report instead of dumping the bytes of the struct.
void PrintTo(const InventoryCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInventario : public ::testing::TestWithParam<InventoryCase> {};

TEST_P(CliInventario, PrintsItemsTotalAndCount) {
    const InventoryCase& c = GetParam();
    TempFolder folder;
    WriteShop(folder);
    const CliRun r = Cli(folder, QStringList{"inventario"} + c.options);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, c.out) << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
}

// The total adds the values of the listed cards only: 1,00 + 0,00 + 32,00 + 30,00 + 0,00 = 63,00
// for all of them, and 32,00 + 30,00 = 62,00 for the two cables. With no match the total and count
// lines are still printed, as zeros. The two category cases also cover both ways of giving an
// option its text, as a separate word and after an equals sign.
INSTANTIATE_TEST_SUITE_P(
    , CliInventario,
    ::testing::Values(
        InventoryCase{"AllItems",
                      {},
                      Lines({kInvPR220, kInvBlank, kInvTR001, kInvTR002, kInvZZBAD, "€ 63,00",
                             "Il presente inventario contiene 5 articoli."})},
        InventoryCase{"Category",
                      {"--tipologia", "CAVO"},
                      Lines({kInvTR001, kInvTR002, "€ 62,00",
                             "Il presente inventario contiene 2 articoli."})},
        InventoryCase{"CategoryWithEquals",
                      {"--tipologia=prese"},
                      Lines({kInvPR220, "€ 1,00", "Il presente inventario contiene 1 articoli."})},
        InventoryCase{"NoMatch",
                      {"--tipologia", "zzz"},
                      Lines({"€ 0,00", "Il presente inventario contiene 0 articoli."})}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CliInventarioStopped, ValueThatIsNotANumberEndsTheListWithExitOne) {
    TempFolder folder;
    // A and B are good and would add up to 30,30 before C is reached, so rows written as the pass
    // went along would show up in the check of standard output.
    folder.writeCards({
        Card({{Field::varCodice, "A"}, {Field::varValore, "10,10"}}),
        Card({{Field::varCodice, "B"}, {Field::varValore, "20,20"}}),
        Card({{Field::varCodice, "C"}, {Field::varValore, "non numero"}}),
        Card({{Field::varCodice, "D"}, {Field::varValore, "5"}}),
    });
    const CliRun r = Cli(folder, {"inventario"});
    EXPECT_EQ(r.exitCode, 1) << r;
    // Nothing on standard output: a partial total would read as the stock's value.
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_EQ(QString::fromUtf8(r.err),
              QString::fromUtf8("L'inventario è incompleto: una scheda ha un valore che non è "
                                "un numero, oppure l'archivio non è accessibile.\n"))
        << r;
}

TEST(CliInventarioStopped, UnreadableArchivePrintsNothingOnStandardOutput) {
    TempFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
    const CliRun r = Cli(folder, {"inventario"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    // Asks only for some message and does not fix its wording.
    EXPECT_FALSE(r.err.isEmpty()) << r;
}

TEST(CliLists, ControlCharactersOfACardReachTheTerminalAsQuestionMarks) {
    TempFolder folder;
    // The code holds the terminal sequence that clears the screen and the brand the one that sets
    // the window title. Stock 1 under threshold 2 puts the card in the low stock list as well, and
    // the valid value lets the inventory run to its end, so one card serves all three commands.
    folder.writeCards({Card({{Field::varCodice, "E\x1B[2JX"},
                             {Field::varMarca, "Acme\x07\x1B]0;titolo\x07"},
                             {Field::varGiacenza, "1"},
                             {Field::varSottoscorta, "2"},
                             {Field::varValore, "0,00"}})});
    for (const char* command : {"cerca", "sottoscorta", "inventario"}) {
        const CliRun r = Cli(folder, {command});
        EXPECT_EQ(r.exitCode, 0) << command << r;
        EXPECT_TRUE(r.out.contains("E?[2JX")) << command << r;
        EXPECT_TRUE(r.out.contains("Acme??]0;titolo")) << command << r;
        // Goes through the codes 0 to 31 and skips the line feed, which ends the rows. The cast
        // prints the number of the character, as the character itself would be unreadable in a
        // report.
        for (char c = 0; c < 0x20; ++c) {
            if (c == '\n') continue;
            EXPECT_FALSE(r.out.contains(c)) << command << " " << int(c) << r;
        }
    }
}

// The inventory's lines go out as the window shows them, made safe only where a terminal
// needs it: accents and the euro as they are, a line break, a tab or a C1 character inside
// a card's text as "?", each still one character of its column.
TEST(CliLists, InventoryLinesAreTheWindowsMadeSafe) {
    TempFolder folder;
    // Brand and model are taken as QString so that a caller can pass a single code point such as
    // U+0081. The numbers are the same on each card, so only the texts can upset the columns.
    const auto card = [](const char* code, const QString& brand, const QString& model) {
        recordtype r = Card({{Field::varCodice, code},
                             {Field::varCosto, "1"},
                             {Field::varGiacenza, "2"},
                             {Field::varValore, "3"}});
        r.set(Field::varMarca, brand);
        r.set(Field::varModello, model);
        return r;
    };
    folder.writeCards({
        card("C3", QStringLiteral("Acme"), QString(QChar(0x81))),
        card("C1", QStringLiteral("Città"), QStringLiteral("€ 5")),
        card("C4", QStringLiteral("a\tb"), QString()),
        card("C2", QStringLiteral("x\r\ny"), QString()),
    });
    const CliRun r = Cli(folder, {"inventario"});
    EXPECT_EQ(r.exitCode, 0) << r;
    // Carriage return and line feed become two marks, not one, and the accented letter and the
    // euro sign take one column each although they are several bytes long. Cost and value appear
    // as stored, "1" and "3", while the total is written with decimals: 4 x 3 = 12,00.
    EXPECT_EQ(r.out,
              Lines({
                  // clang-format off
                  "C1                    Città € 5                            Costo: 1             Giac. 2           Valore: 3",
                  "C2                    x??y                                 Costo: 1             Giac. 2           Valore: 3",
                  "C3                    Acme ?                               Costo: 1             Giac. 2           Valore: 3",
                  "C4                    a?b                                  Costo: 1             Giac. 2           Valore: 3",
                  // clang-format on
                  "€ 12,00",
                  "Il presente inventario contiene 4 articoli.",
              }))
        << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
}

// Holds no expected message or exit code because each case must end the same way. The command
// includes its first word, unlike the options of an inventory case.
struct UsageCase {
    const char* name;
    QStringList command;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliListsUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliListsUsage, IsRejectedWithExitTwoBeforeTheArchiveIsOpened) {
    const UsageCase& c = GetParam();
    // No archive is written here, so one found after the run could only have been made by the
    // command itself.
    TempFolder folder;
    const CliRun r = Cli(folder, c.command);
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_FALSE(r.err.isEmpty()) << r;
    EXPECT_FALSE(folder.archiveExists()) << r;
}

// What is refused depends on the command: --codice is good for cerca but not for inventario, and
// sottoscorta refuses even the --tipologia that the other two take. The remaining cases cover an
// option with no text after it, a word with no option and an option with a single dash.
INSTANTIATE_TEST_SUITE_P(
    , CliListsUsage,
    ::testing::Values(UsageCase{"CercaUnknownOption", {"cerca", "--colore", "rosso"}},
                      UsageCase{"CercaOptionWithoutText", {"cerca", "--note"}},
                      UsageCase{"CercaBareWord", {"cerca", "rosso"}},
                      UsageCase{"CercaSingleDash", {"cerca", "-note", "rosso"}},
                      UsageCase{"InventarioUnknownOption", {"inventario", "--codice", "X"}},
                      UsageCase{"InventarioOptionWithoutText", {"inventario", "--tipologia"}},
                      UsageCase{"SottoscortaWithAnArgument", {"sottoscorta", "--tipologia", "X"}}),
    [](const auto& test) { return std::string(test.param.name); });

class CliListsAccess : public ::testing::TestWithParam<const char*> {};

TEST_P(CliListsAccess, UnreadableArchiveGivesTheAccessMessageAndExitOne) {
    TempFolder folder;
    // A folder in place of the archive can be neither opened nor created as a file.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
    const CliRun r = Cli(folder, {GetParam()});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    // Compares the whole message, including the blank line between its two sentences and the final
    // line feed.
    EXPECT_EQ(r.err,
              "Attenzione: il sistema non permette di accedere all'archivio.\n\n"
              "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione "
              "del programma.\n")
        << r;
}

// The parameter is both the command to run and the name of the test, so it must be a single plain
// word.
INSTANTIATE_TEST_SUITE_P(, CliListsAccess, ::testing::Values("cerca", "sottoscorta"),
                         [](const auto& test) { return std::string(test.param); });

} // namespace
