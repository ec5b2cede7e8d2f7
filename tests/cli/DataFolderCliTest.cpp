// Where the programs keep the user's data when no folder is given, seen from outside as a
// user starts them: a copy of the tool in a folder of its own stands for the installed or
// portable program, and the user's data folder is a temporary one.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The first store: the scrambled first-access password, with Windows line ends, byte for
// byte as the build wrote it before the programs took the job over.
const QByteArray kFirstStore = "[Accesso]\r\nValore=F93B2A9E64D5190916E0CB51BAA4\r\n";

class CliDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        program = programFolder.file(QStringLiteral("stockaro-cli"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(STOCKARO_CLI), program));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    }
    CliRun run(const QStringList& args) { return RunProgram(program, args, env); }
    QString userFolder() const { return dataHome.file(QStringLiteral("Stockaro")); }
    // Everything beside the program, apart from the program itself.
    QStringList besideProgram() const {
        QStringList names =
            QDir(programFolder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("stockaro-cli"));
        return names;
    }

    TempFolder programFolder, home, dataHome;
    QString program;
    QProcessEnvironment env;
};

TEST_F(CliDataFolder, WithoutAnArchiveBesideItTheUsersFolderIsMadeAndUsed) {
    const CliRun r = run({"conta"});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "0\n") << r;
    EXPECT_TRUE(QFileInfo(userFolder()).isDir());
    EXPECT_TRUE(QFileInfo::exists(QDir(userFolder()).filePath("Magazzino.pro")));
    EXPECT_EQ(ReadFile(QDir(userFolder()).filePath("unins000.dll")), kFirstStore);
    EXPECT_TRUE(besideProgram().isEmpty()) << besideProgram().join(' ').toStdString();
}

TEST_F(CliDataFolder, AnArchiveBesideTheProgramMakesItAPortableCopy) {
    programFolder.writeCards({CardWithCode("A1"), CardWithCode("B2")});

    const CliRun r = run({"conta"});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "2\n") << r;
    EXPECT_EQ(ReadFile(programFolder.file("unins000.dll")), kFirstStore);
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(CliDataFolder, AStoreAloneBesideTheProgramDoesNotMakeItPortable) {
    WriteFile(programFolder.file("unins000.dll"), kFirstStore);

    const CliRun r = run({"conta"});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(QFileInfo::exists(QDir(userFolder()).filePath("Magazzino.pro")));
    EXPECT_FALSE(QFileInfo::exists(programFolder.archivePath()));
}

TEST_F(CliDataFolder, ARelativeDataHomeIsIgnoredForTheHomeFolder) {
    env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relativo/dati"));

    const CliRun r = run({"conta"});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(QFileInfo::exists(home.file(".local/share/Stockaro/Magazzino.pro")));
}

TEST_F(CliDataFolder, TheChosenFolderWinsAndKeepsItsOwnPassword) {
    TempFolder chosen;
    programFolder.writeCards({CardWithCode("A1")});
    const QByteArray changed = "[Accesso]\r\nValore=0A1B\r\n[Altro]\r\nx=1\r\n";
    WriteFile(chosen.file("unins000.dll"), changed);

    const CliRun r = run({"--cartella", chosen.path(), "conta"});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "0\n") << r;
    EXPECT_EQ(ReadFile(chosen.file("unins000.dll")), changed);
    EXPECT_FALSE(QFileInfo::exists(programFolder.file("unins000.dll")));
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(CliDataFolder, AUserFolderThatCannotBeMadeIsReported) {
    // A file where the data home should be: no folder can be made under it.
    WriteFile(dataHome.file("file"), "x");
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.file("file"));

    const CliRun r = run({"conta"});

    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_TRUE(r.err.contains("Impossibile creare la cartella dei dati")) << r;
}

TEST_F(CliDataFolder, HelpAndVersionTouchNoFolder) {
    for (const QStringList& args : {QStringList{"aiuto"}, QStringList{"--version"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r;
    }
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
    EXPECT_TRUE(besideProgram().isEmpty());
}

// Both programs name the project's version, and the window program answers without a
// display, as from a terminal on a server.
TEST(ProgramVersion, BothProgramsPrintTheProjectVersion) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    const struct {
        const char* program;
        QByteArray name;
    } programs[] = {
        {STOCKARO_CLI, "stockaro-cli"},
#ifdef STOCKARO_GUI // a build without the desktop program has only the command-line tool
        {STOCKARO_GUI, "Stockaro"},
#endif
    };
    for (const auto& p : programs) {
        const CliRun r = RunProgram(QString::fromUtf8(p.program), {"--version"}, env);
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_EQ(r.out, p.name + " " PROJECT_VERSION_TEXT "\n") << r;
        EXPECT_TRUE(QRegularExpression("^[^ ]+ \\d+\\.\\d+\\.\\d+\n$")
                        .match(QString::fromUtf8(r.out))
                        .hasMatch())
            << r;
    }
}

} // namespace
