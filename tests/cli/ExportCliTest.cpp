// Runs "stockaro-cli esporta" as a separate process and compares the file it writes with
// the export writer's bytes for the rows the archive should give.

#include "support/CliRun.h"
#include "support/ReferenceExport.h"
#include "support/TempFolder.h"

#include "archive/Record.h"
#include "export/ExportWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

using archive::Field;
using exporting::ExportRow;

namespace {

// Puts the command word in front of args. The tests prepare a folder, call this once, then judge
// the exit code, the streams and the files left on disk.
CliRun Esporta(const TempFolder& folder, const QStringList& args) {
    return RunCliIn(folder, QStringList{QStringLiteral("esporta")} + args);
}

TEST(CliEsporta, WritesTheArchiveToMagazzinoXlsInTheProgramFolder) {
    TempFolder folder;
    archive::recordtype second;
    second.set(Field::varCodice, "B-2");
    second.set(Field::varAccessori, QStringLiteral("alimentatore & cavo"));
    // The ampersand is markup in HTML and the euro sign lies outside ASCII, so the byte comparison
    // below also depends on how the writer renders both.
    second.set(Field::varNote, QStringLiteral("€ 5"));
    folder.writeCards({CardWithCode("ABC"), archive::recordtype::blankCard(), second});

    const CliRun r = Esporta(folder, {});

    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out.trimmed(), "3 schede esportate in " + folder.file("Magazzino.xls").toUtf8())
        << r;
    // Cells go by column position: 0 takes the code, 5 varAccessori and 18 the note. Unset cells
    // stay empty, so a card with only a code shows no zeros, while the blank card shows its zero
    // amounts and its note.
    ExportRow abc, blank, b2;
    abc[0] = "ABC";
    blank[0] = "SCHEDA VUOTA";
    blank[11] = blank[15] = "0";
    blank[12] = blank[13] = blank[14] = blank[16] = "0,00";
    blank[18] = "Scheda disponibile per registrare nuovi dati.";
    b2[0] = "B-2";
    b2[5] = QStringLiteral("alimentatore & cavo");
    b2[18] = QStringLiteral("€ 5");
    EXPECT_EQ(ReadFile(folder.file("Magazzino.xls")), reference::ExportBytes({abc, blank, b2}));
}

TEST(CliEsporta, OneCardIsCountedInTheSingular) {
    TempFolder folder;
    folder.writeCards({CardWithCode("ABC")});
    const CliRun r = Esporta(folder, {});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out.trimmed(), "1 scheda esportata in " + folder.file("Magazzino.xls").toUtf8())
        << r;
}

TEST(CliEsporta, FileOptionWritesElsewhereAndAMissingArchiveGivesTenEmptyRows) {
    TempFolder folder;
    TempFolder other;
    const QString target = other.file("copia.xls");

    const CliRun r = Esporta(folder, {"--file", target});

    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(ReadFile(target), reference::ExportBytes(std::vector<ExportRow>(10)));
    // The archive created empty and the folder's first password store, nothing else.
    EXPECT_EQ(Entries(folder.path()), (QStringList{"Magazzino.pro", "unins000.dll"}));
    // Size 0 shows that the ten empty rows exist only in the export and were not stored as cards.
    EXPECT_EQ(QFileInfo(folder.archivePath()).size(), 0);
}

// Exit code 1 goes with a file or folder that fails, 2 with a refused command line. The name also
// ends the test's name, so it must be unique and hold only letters, digits or underscores.
struct FailureCase {
    const char* name;
    const char* blockedEntry; // made a folder before the run
    QStringList args;
    int exitCode;
    const char* stderrHas;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CliEsportaFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliEsportaFailures, ExitCodeAndMessage) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    // An empty string blocks nothing. A folder named Magazzino.xls stands where the export must be
    // written, one named Magazzino.pro where the archive must be read.
    if (*c.blockedEntry) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(c.blockedEntry));
    }

    const CliRun r = Esporta(folder, c.args);

    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_TRUE(r.err.contains(c.stderrHas)) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    // Nothing half written: no file beside the folder made above, the archive and the
    // folder's first password store.
    for (const QString& entry : Entries(folder.path()))
        EXPECT_TRUE(entry == "Magazzino.pro" || entry == "unins000.dll" || entry == c.blockedEntry)
            << entry.toStdString();
}

// A bare file name is not taken as the target. "--file" with nothing after it and "--file=" with
// an empty value are separate mistakes with separate messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliEsportaFailures,
    ::testing::Values(
        FailureCase{"TargetIsAFolder", "Magazzino.xls", {}, 1, "Impossibile scrivere il file"},
        FailureCase{"ArchiveUnreadable",
                    "Magazzino.pro",
                    {},
                    1,
                    "il sistema non permette di accedere all'archivio"},
        FailureCase{"StrayArgument", "", {"altro.xls"}, 2, "Opzione sconosciuta"},
        FailureCase{"FileWithoutName", "", {"--file"}, 2, "--file richiede un testo"},
        FailureCase{"EmptyFileName", "", {"--file="}, 2, "Manca il nome del file"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
