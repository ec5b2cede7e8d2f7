// Runs "stockaro-cli stampa" as a separate process, with no display and no Qt platform
// chosen, and looks at the PDF files it writes.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using archive::Field;

namespace {

// As from a terminal without a desktop: no display and no platform named, so the tool
// must choose its own way of drawing text.
CliRun Cli(const TempFolder& folder, const QStringList& command) {
    return RunCliIn(folder, command, true);
}

archive::recordtype Card(std::initializer_list<std::pair<Field, const char*>> texts) {
    archive::recordtype r;
    for (const auto& [field, text] : texts)
        r.set(field, QString::fromUtf8(text));
    return r;
}

// Two cards: a drill that has run low and a socket that has not.
void WriteArchive(const TempFolder& folder) {
    folder.writeCards({
        Card({{Field::varCodice, "TR-001"},
              {Field::varTipologia, "Utensili"},
              {Field::varMarca, "Bosch"},
              {Field::varModello, "PSB 500"},
              {Field::varGiacenza, "2"},
              {Field::varSottoscorta, "5"},
              {Field::varCosto, "45,50"},
              {Field::varValore, "91,00"}}),
        Card({{Field::varCodice, "PR-220"},
              {Field::varTipologia, "Prese"},
              {Field::varMarca, "Vimar"},
              {Field::varModello, "Plana"},
              {Field::varGiacenza, "40"},
              {Field::varSottoscorta, "20"},
              {Field::varCosto, "3,20"},
              {Field::varValore, "128,00"}}),
    });
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of the whole file, from poppler's pdftotext; nothing when the tool is missing.
std::optional<QString> PdfText(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(tool, {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The arguments after "stampa", with "FILE" replaced by the output file wherever it is.
QStringList Args(const QStringList& args, const QString& file) {
    QStringList out{QStringLiteral("stampa")};
    for (QString a : args)
        out << a.replace(QLatin1String("FILE"), file);
    return out;
}

struct DocumentCase {
    const char* name;
    QStringList args; // after "stampa"; "FILE" stands for the output file
    std::vector<const char*> shown;
    std::vector<const char*> notShown;
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.name;
}

class CliStampa : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(CliStampa, WritesTheDocumentAsAPdf) {
    const DocumentCase& c = GetParam();
    TempFolder folder;
    WriteArchive(folder);
    const QString file = folder.file(QStringLiteral("stampa.pdf"));

    const CliRun r = Cli(folder, Args(c.args, file));

    ASSERT_EQ(r.exitCode, 0) << r;
    ASSERT_TRUE(ReadAll(file).startsWith("%PDF")) << r;
    const std::optional<QString> text = PdfText(file);
    ASSERT_TRUE(text) << "pdftotext (poppler-utils) is missing: run scripts/install-deps.sh";
    for (const char* s : c.shown)
        EXPECT_TRUE(text->contains(QString::fromUtf8(s))) << s << "\n" << text->toStdString();
    for (const char* s : c.notShown)
        EXPECT_FALSE(text->contains(QString::fromUtf8(s))) << s << "\n" << text->toStdString();
    EXPECT_TRUE(text->contains(QLatin1String("Stampa eseguita in data")));
}

INSTANTIATE_TEST_SUITE_P(
    , CliStampa,
    ::testing::Values(
        DocumentCase{"Card",
                     {"scheda", "2", "--pdf", "FILE"},
                     {"SCHEDA ARTICOLO", "Codice articolo:", "PR-220", "Vimar"},
                     {"TR-001"}},
        // --pdf may come before the document's own options.
        DocumentCase{"Search",
                     {"cerca", "--pdf", "FILE", "--marca", "bosch"},
                     {"Articoli in magazzino", "TR-001"},
                     {"PR-220"}},
        DocumentCase{"LowStock",
                     {"sottoscorta", "--pdf=FILE"},
                     {"Materiali in esaurimento", "TR-001"},
                     {"PR-220"}},
        DocumentCase{"Inventory",
                     {"inventario", "--pdf", "FILE"},
                     {"Inventario merce - Tipologia: Tutti gli articoli in magazzino.", "TR-001",
                      "PR-220", "VALORE TOTALE: € 219,00"},
                     {}},
        DocumentCase{"InventoryOfACategory",
                     {"inventario", "--tipologia", "prese", "--pdf", "FILE"},
                     {"Inventario merce - Tipologia: prese", "PR-220", "VALORE TOTALE: € 128,00"},
                     {"TR-001"}}),
    [](const auto& test) { return std::string(test.param.name); });

struct FailureCase {
    const char* name;
    QStringList args; // after "stampa"; "FILE" stands for the output file
    int exitCode;
    const char* message; // a part of standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CliStampaRefused : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliStampaRefused, ExitsWithItsCodeAndWritesNoFile) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    WriteArchive(folder);
    const QString file = folder.file(QStringLiteral("stampa.pdf"));
    const CliRun r = Cli(folder, Args(c.args, file));

    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.message))) << r;
    EXPECT_FALSE(QFile::exists(file)) << r;
}

INSTANTIATE_TEST_SUITE_P(
    , CliStampaRefused,
    ::testing::Values(
        FailureCase{"EmptyList",
                    {"cerca", "--codice", "NESSUNO", "--pdf", "FILE"},
                    1,
                    "Operazione di stampa non applicabile: la lista non contiene nessuna voce."},
        FailureCase{"EmptyInventoryOfACategory",
                    {"inventario", "--tipologia", "cavi", "--pdf", "FILE"},
                    1,
                    "la lista non contiene nessuna voce."},
        FailureCase{"MissingCard", {"scheda", "3", "--pdf", "FILE"}, 1, "La scheda 3 non esiste"},
        FailureCase{"NoPdfOption", {"scheda", "1"}, 2, "--pdf"},
        FailureCase{"PdfWithoutName", {"sottoscorta", "--pdf"}, 2, "--pdf"},
        FailureCase{
            "UnknownOption", {"cerca", "--colore", "rosso", "--pdf", "FILE"}, 2, "--colore"},
        FailureCase{"UnknownDocument", {"etichette", "--pdf", "FILE"}, 2, "scheda, cerca"},
        FailureCase{"NoDocument", {}, 2, "scheda, cerca"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CliStampaFile, UnwritableFileFailsWithOne) {
    TempFolder folder;
    WriteArchive(folder);
    const QString file = folder.file(QStringLiteral("manca/stampa.pdf"));

    const CliRun r = Cli(folder, {"stampa", "scheda", "1", "--pdf", file});

    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("Impossibile scrivere il file")) << r;
    EXPECT_FALSE(QFile::exists(file));
}

// The drawing is a module of its own, loaded by the commands that draw, from the library
// folder beside the tool or from the tool's own folder (a portable copy): a copy of the tool
// without it still counts, and a print says what is missing, or what is broken, and writes
// nothing; with the module beside it, the copy prints.
TEST(CliStampaFile, TheDrawingModuleIsLookedForBesideTheTool) {
    TempFolder folder;
    WriteArchive(folder);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("bin")));
    const QString bin = QFileInfo(folder.file(QStringLiteral("bin"))).absoluteFilePath();
    const QString tool = bin + QStringLiteral("/stockaro-cli");
    const QString module = bin + QStringLiteral("/libstockaro-draw.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(STOCKARO_CLI), tool));
    const QString file = folder.file(QStringLiteral("stampa.pdf"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const auto run = [&](const QStringList& command) {
        return RunProgram(tool, QStringList{QStringLiteral("--cartella"), folder.path()} + command,
                          env);
    };
    const QStringList print{"stampa", "scheda", "1", "--pdf", file};

    CliRun r = run(print);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.err, "Impossibile preparare la stampa: manca il modulo \"libstockaro-draw.so\", "
                     "che va in \"" + QDir::cleanPath(bin + "/../lib/stockaro").toUtf8() +
                         "\" o accanto al programma, in \"" + bin.toUtf8() + "\".\n");
    EXPECT_FALSE(QFile::exists(file));
    r = run({"conta"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "2\n");

    WriteFile(module, "not a library");
    r = run(print);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.startsWith("Impossibile preparare la stampa: il modulo \"" +
                                 module.toUtf8() + "\" non si può caricare ("))
        << r;
    EXPECT_FALSE(QFile::exists(file));

    ASSERT_TRUE(QFile::remove(module));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STOCKARO_DRAW_MODULE), module));
    r = run(print);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(QFile::exists(file));
}

TEST(CliStampaFile, ArchiveThatCannotBeReadPrintsNothingAndFailsWithOne) {
    const std::vector<QStringList> documents{
        {"scheda", "1"}, {"cerca"}, {"sottoscorta"}, {"inventario"}};
    for (const QStringList& document : documents) {
        TempFolder folder;
        // A folder where the archive should be: it exists but cannot be read as a file.
        ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
        const QString file = folder.file(QStringLiteral("stampa.pdf"));

        const CliRun r = Cli(folder, Args(document + QStringList{"--pdf", "FILE"}, file));

        EXPECT_EQ(r.exitCode, 1) << document.join(' ').toStdString() << "\n" << r;
        EXPECT_FALSE(r.err.isEmpty()) << document.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(file)) << document.join(' ').toStdString();
    }
}

} // namespace
