// The command-line tool's output files: a PDF or an export never lands on one of the
// shop's data files, whatever the path looks like, and a PDF that cannot be written whole
// leaves the earlier file as it was.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The program folder with one card, a password store and a journal, each holding known
// bytes, and a subfolder "sub".
struct Shop {
    Shop() {
        folder.writeCards({CardWithCode(QStringLiteral("TR-001"))});
        WriteFile(folder.file(QStringLiteral("unins000.dll")), "[Accesso]\nValore=1234\n");
        WriteFile(folder.file(QStringLiteral("Movimenti.csv")), "data;codice\n");
        EXPECT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        archive = folder.readArchive();
    }
    TempFolder folder;
    QByteArray archive;
};

struct PathCase {
    const char* name;
    const char* data;   // the data file the path ends up at
    const char* output; // "@" stands for the program folder
    const char* link;   // a link made first: "s:NAME" symbolic, "h:NAME" hard, to `data`
    bool absent = false;     // `data` does not exist (yet): nothing may create it
    const char* named = nullptr; // what the message names, when not `data`
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class CliOutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(CliOutputPath, NamingADataFileIsRefusedAndTheFileIsUntouched) {
    const PathCase& c = GetParam();
    Shop shop;
    const QString data = shop.folder.file(QString::fromUtf8(c.data));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(data).absolutePath()));
    if (c.absent)
        QFile::remove(data);
    else if (!QFileInfo::exists(data))
        WriteFile(data, "copia di sicurezza");
    const QByteArray before = ReadFile(data);
    if (c.link[0] == 's') {
        ASSERT_TRUE(QFile::link(data, shop.folder.file(QString::fromUtf8(c.link + 2))));
    } else if (c.link[0] == 'h') {
        ASSERT_EQ(
            ::link(QFile::encodeName(data).constData(),
                   QFile::encodeName(shop.folder.file(QString::fromUtf8(c.link + 2))).constData()),
            0);
    }
    const QString output =
        QString::fromUtf8(c.output).replace(QLatin1Char('@'), shop.folder.path());

    for (const QStringList& command : {QStringList{"stampa", "scheda", "1", "--pdf", output},
                                       QStringList{"stampa", "inventario", "--pdf=" + output},
                                       QStringList{"esporta", "--file", output}}) {
        const CliRun r = RunCliIn(shop.folder, command, true);
        EXPECT_EQ(r.exitCode, 2) << command.join(' ').toStdString() << "\n" << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(
            QStringLiteral("(%1)").arg(c.named ? c.named : c.data)))
            << r;
        EXPECT_EQ(ReadFile(data), before) << command.join(' ').toStdString();
    }
    if (!c.absent) {
        EXPECT_EQ(shop.folder.readArchive(), shop.archive);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , CliOutputPath,
    ::testing::Values(
        PathCase{"Archive", "Magazzino.pro", "@/Magazzino.pro", ""},
        PathCase{"ArchiveThroughDotDot", "Magazzino.pro", "@/sub/../Magazzino.pro", ""},
        PathCase{"ArchiveThroughDoubledSlashes", "Magazzino.pro", "@//sub/..//./Magazzino.pro", ""},
        PathCase{"ArchiveThroughSymbolicLink", "Magazzino.pro", "@/sub/copia.pdf",
                 "s:sub/copia.pdf"},
        PathCase{"ArchiveThroughHardLink", "Magazzino.pro", "@/sub/stampa.pdf", "h:sub/stampa.pdf"},
        PathCase{"PasswordStore", "unins000.dll", "@/sub/../unins000.dll", ""},
        PathCase{"Journal", "Movimenti.csv", "@/Movimenti.csv", ""},
        PathCase{"JournalNotYetThereThroughSymbolicLink", "Movimenti.csv", "@/sub/movimenti.csv",
                 "s:sub/movimenti.csv", true},
        PathCase{"ArchiveNotYetThereThroughSymbolicLink", "Magazzino.pro", "@/sub/schede.xls",
                 "s:sub/schede.xls", true},
        PathCase{"SideFile", "Magazzino.pro.scrittura", "@/Magazzino.pro.scrittura", "", true},
        PathCase{"SideFileThroughSymbolicLink", "Magazzino.pro.scrittura", "@/sub/x.csv",
                 "s:sub/x.csv", true},
        PathCase{"RestoreIntent", ".ripristino.elenco", "@/sub/../.ripristino.elenco", "", true},
        PathCase{"RestoreStaging", ".ripristino/Magazzino.pro", "@/.ripristino/Magazzino.pro", "",
                 true, ".ripristino"},
        PathCase{"FileInABackup", "Backup/2026-01-02/Magazzino.pro",
                 "@/Backup/2026-01-02/Magazzino.pro", "", false, "Backup"},
        PathCase{"NewFileInBackup", "Backup/nuovo.pdf", "@/Backup/nuovo.pdf", "", true, "Backup"},
        PathCase{"NewFileInBackupThroughSymbolicLink", "Backup/2026-01-02/nuovo.csv",
                 "@/sub/nuovo.csv", "s:sub/nuovo.csv", true, "Backup"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CliOutputPathRelative, ARelativePathIsResolvedFromTheWorkingFolder) {
    Shop shop;
    QProcess p;
    p.setWorkingDirectory(shop.folder.file(QStringLiteral("sub")));
    p.start(QStringLiteral(STOCKARO_CLI),
            {"--cartella", shop.folder.path(), "esporta", "--file", "../Magazzino.pro"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().constData();
    EXPECT_EQ(shop.folder.readArchive(), shop.archive);
}

// Runs the tool with files limited to `limit` bytes, as on a nearly full disk: a write past
// the limit fails (the signal that would end the process is ignored).
CliRun RunWithFileLimit(const TempFolder& folder, int limitKb, const QStringList& command) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/bash"),
            QStringList{
                "-c", QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(limitKb),
                QStringLiteral(STOCKARO_CLI), "--cartella", folder.path()} +
                command);
    CliRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "stockaro-cli did not finish";
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(CliStampaFullDisk, AFailedWriteReportsFailureAndKeepsTheEarlierPdfWhole) {
    Shop shop;
    const QString pdf = shop.folder.file(QStringLiteral("scheda.pdf"));
    const QByteArray earlier = "%PDF-1.4 la stampa di ieri\n%%EOF\n";
    WriteFile(pdf, earlier);

    // One kilobyte cannot hold the page's fonts.
    const CliRun r = RunWithFileLimit(shop.folder, 1, {"stampa", "scheda", "1", "--pdf", pdf});

    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_EQ(QString::fromUtf8(r.err),
              QStringLiteral("Impossibile scrivere il file \"%1\": la stampa non è stata salvata "
                             "e un file già presente resta com'era.\n")
                  .arg(pdf))
        << r;
    EXPECT_EQ(ReadFile(pdf), earlier);
    EXPECT_EQ(QDir(shop.folder.path()).entryList(QDir::Files).size(), 4) // no temporary file
        << QDir(shop.folder.path()).entryList(QDir::Files).join(' ').toStdString();

    // On a new path nothing is left at all.
    const QString fresh = shop.folder.file(QStringLiteral("nuova.pdf"));
    const CliRun second =
        RunWithFileLimit(shop.folder, 1, {"stampa", "scheda", "1", "--pdf", fresh});
    EXPECT_EQ(second.exitCode, 1) << second;
    EXPECT_FALSE(QFile::exists(fresh));

    // With room enough the same command succeeds and says nothing else on standard error:
    // no note of Qt's about the environment.
    const CliRun ok =
        RunWithFileLimit(shop.folder, 100000, {"stampa", "scheda", "1", "--pdf", pdf});
    EXPECT_EQ(ok.exitCode, 0) << ok;
    EXPECT_TRUE(ok.err.isEmpty()) << ok;
    EXPECT_TRUE(ReadFile(pdf).startsWith("%PDF")) << ok;
    EXPECT_NE(ReadFile(pdf), earlier);
}

TEST(CliSchedaLongNumber, NamesNoCard) {
    Shop shop;
    for (const char* number : {"9999999999999999999", "123456789012345678901234567890"}) {
        const CliRun r = RunCliIn(shop.folder, {"scheda", number});
        EXPECT_EQ(r.exitCode, 1) << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
        EXPECT_EQ(r.err, QByteArray("La scheda ") + number + " non esiste nell'archivio.\n") << r;
    }
    // Leading zeros do not make a number long.
    const CliRun first = RunCliIn(shop.folder, {"scheda", "000000000000000000000001"});
    EXPECT_EQ(first.exitCode, 0) << first;
}

} // namespace
