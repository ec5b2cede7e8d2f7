/*
 * Google Test cases that check where the data folder is chosen, how it is made and filled with its
 * first store, and which path is given for the guide. They work on real temporary folders, so
 * results are judged by the bytes and entries left on disk as well as by return values. Failures
 * while writing the store are staged by handing WriteFirstStore a replacement writer. One test
 * carries on into the Application and logs in with the store just made, tying the file's content
 * to the password the access window announces.
 */
#include "BuildConfig.h"
#include "FakeDesktop.h"
#include "TempFolder.h"

#include "app/PasswordStore.h"
#include "app/ProgramFolder.h"
#include "app/TCrypt.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmPassword.h"
#include "root/Application.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The first store holds the first-access password, upper-cased and scrambled with the
// store's keys; both are settings of the build, so the expected bytes follow them.
const QByteArray kFirstStore =
    "[Accesso]\r\nValore=" +
    TCrypt::Encripta(QString::fromUtf8(buildconfig::kFirstPassword).toUpper()).toLatin1() + "\r\n";

// One row of the folder choice table. The expected field has two uses: one of three folder
// keywords, or else the opening words of an error message.
struct ChoiceCase {
    const char* name;
    QStringList arguments; // "@chosen" stands for an existing folder
    bool archiveBesideProgram;
    const char* expected; // "program", "user", "chosen" or an error's start
};

// Google Test finds this function through the type's namespace and uses it in failure messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FolderChoiceTest, PicksTheFolderInOrder) {
    const ChoiceCase& c = GetParam();
    TempFolder program, user, chosen;
    // The archive has to be on disk before the choice is made. The first two rows differ only in
    // this flag, and it moves the result from the user folder to the program folder.
    if (c.archiveBesideProgram) program.writeArchive({});
    QStringList args = c.arguments;
    // The replacement works inside each string, so it serves both spellings: "@chosen" as an
    // argument of its own and "--cartella=@chosen" as a single one.
    args.replaceInStrings(QStringLiteral("@chosen"), chosen.path());

    const FolderChoice choice = ChooseProgramFolder(args, {program.path(), user.path()});

    const QString expected = QString::fromUtf8(c.expected);
    const std::map<QString, QString> folders{
        {"program", program.path()}, {"user", user.path()}, {"chosen", chosen.path()}};
    // A text that is no key of the map is taken as the start of an error. A mistyped keyword such
    // as "usr" would therefore be compared with the error text and fail there.
    if (const auto it = folders.find(expected); it != folders.end()) {
        EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
        EXPECT_EQ(choice.folder, QDir::cleanPath(it->second));
        // The option and its value must be taken out wherever they stand, before or after "conta",
        // leaving the other arguments for later use.
        EXPECT_EQ(choice.remaining, QStringList{"conta"});
    } else {
        EXPECT_TRUE(choice.error.startsWith(expected)) << choice.error.toStdString();
    }
}

// The lambda turns each row's name into the test's suffix, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , FolderChoiceTest,
    ::testing::Values(
        ChoiceCase{"NothingGivenNoArchive", {"conta"}, false, "user"},
        ChoiceCase{"NothingGivenArchiveBesideProgram", {"conta"}, true, "program"},
        ChoiceCase{"ChosenBeatsPortable", {"--cartella", "@chosen", "conta"}, true, "chosen"},
        ChoiceCase{"ChosenWithEquals", {"conta", "--cartella=@chosen"}, false, "chosen"},
        ChoiceCase{"ChosenMissing",
                   {"--cartella", "/nonexistent/stockaro-folder", "conta"},
                   true,
                   "La cartella \"/nonexistent/stockaro-folder\" non esiste."},
        ChoiceCase{"ChosenEmpty",
                   {"--cartella=", "conta"},
                   false,
                   "L'opzione --cartella richiede il percorso di una cartella."}),
    [](const auto& test) { return std::string(test.param.name); });

// Only an absolute first path is used. An empty or relative one, such as "dati", falls back to
// .local/share under the home folder, and a trailing slash must not end up doubled.
TEST(UserDataFolderTest, FollowsTheXdgRules) {
    EXPECT_EQ(UserDataFolder("/dati/utente", "/home/anna"), "/dati/utente/Stockaro");
    EXPECT_EQ(UserDataFolder("/dati/utente/", "/home/anna"), "/dati/utente/Stockaro");
    EXPECT_EQ(UserDataFolder("", "/home/anna"), "/home/anna/.local/share/Stockaro");
    EXPECT_EQ(UserDataFolder("dati", "/home/anna"), "/home/anna/.local/share/Stockaro");
}

TEST(DataFolderTest, AFreshFolderIsMadeAndTheAnnouncedPasswordOpensIt) {
    TempFolder base;
    const QString folder = base.file("dati/Stockaro");

    ASSERT_EQ(PrepareDataFolder(folder), FolderState::Ready);

    EXPECT_EQ(Entries(folder), QStringList{"unins000.dll"});
    EXPECT_EQ(ReadFile(QDir(folder).filePath("unins000.dll")), kFirstStore);
    // A second start finds the store and leaves it alone.
    ASSERT_EQ(PrepareDataFolder(folder), FolderState::Ready);
    EXPECT_EQ(Entries(folder), QStringList{"unins000.dll"});

    FakeDesktop desktop;
    // The Application is built on the folder only after the store is there. The store holds the
    // password in upper case while the text typed below keeps the build's own case, so the login
    // also relies on the check raising letters.
    Application app(desktop, folder);
    app.start();
    TfrmPassword& access = app.frmPassword();
    // The first-access password is a setting of the build.
    const QString first = QString::fromUtf8(buildconfig::kFirstPassword);
    EXPECT_EQ(access.lblAvviso2.text(),
              QStringLiteral("usare la password \"%1\" (senza le virgolette).").arg(first));
    access.txtPassword.setText(first);
    access.cmdOK.click();
    EXPECT_TRUE(app.frmAvvio().visible());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST(DataFolderTest, AStoreAlreadyThereIsNeverReplaced) {
    TempFolder folder;
    // The comment line, the bare line feeds and the value 00 all differ from a first store, so
    // even a partial rewrite would show in the byte comparison.
    const QByteArray changed = "; scritto a mano\n[Accesso]\nValore=00\n";
    WriteFile(folder.file("unins000.dll"), changed);

    EXPECT_EQ(WriteFirstStore(folder.path()), FirstStore::AlreadyThere);
    EXPECT_EQ(PrepareDataFolder(folder.path()), FolderState::Ready);
    EXPECT_EQ(ReadFile(folder.file("unins000.dll")), changed);
    EXPECT_EQ(Entries(folder.path()), QStringList{"unins000.dll"});
}

// The file appears after writing has begun, so a check for it made only beforehand would miss it.
// The result must be AlreadyThere although this copy's own write succeeds, and its unfinished file
// must not remain in the folder.
TEST(DataFolderTest, AStoreWrittenMeanwhileByAnotherCopyWins) {
    TempFolder folder;
    const QByteArray theirs = "[Accesso]\r\nValore=ABCD\r\n";
    // The other copy finishes its store while this one is still writing its own.
    const auto racing = [&](QIODevice& device, const QByteArray& bytes) {
        WriteFile(folder.file("unins000.dll"), theirs);
        return WriteAllBytes(device, bytes);
    };

    EXPECT_EQ(WriteFirstStore(folder.path(), racing), FirstStore::AlreadyThere);
    EXPECT_EQ(ReadFile(folder.file("unins000.dll")), theirs);
    EXPECT_EQ(Entries(folder.path()), QStringList{"unins000.dll"});
}

// The writer reports failure by returning false after half the bytes have gone out.
// WriteFirstStore must turn that into an exception and leave no entry, because a truncated store
// would count as already there at the next start.
TEST(DataFolderTest, AWriteFailingHalfWayLeavesNoStoreBehind) {
    TempFolder folder;
    const auto halfWay = [](QIODevice& device, const QByteArray& bytes) {
        device.write(bytes.left(bytes.size() / 2));
        return false;
    };

    EXPECT_THROW(WriteFirstStore(folder.path(), halfWay), std::runtime_error);
    EXPECT_TRUE(Entries(folder.path()).isEmpty()) << Entries(folder.path()).join(' ').toStdString();
    // The next start writes it whole.
    EXPECT_EQ(WriteFirstStore(folder.path()), FirstStore::Written);
    EXPECT_EQ(ReadFile(folder.file("unins000.dll")), kFirstStore);
}

TEST(DataFolderTest, AFolderThatCannotBeMadeIsReported) {
    TempFolder base;
    // A regular file stands where a parent folder would be needed, so creation fails whatever
    // rights the user running the tests has.
    WriteFile(base.file("file"), "x");
    const QString folder = base.file("file/Stockaro");

    const FolderState state = PrepareDataFolder(folder);

    EXPECT_EQ(state, FolderState::NotCreated);
    EXPECT_EQ(FolderStateMessage(state, folder),
              "Impossibile creare la cartella dei dati \"" + folder + "\".");
}

// An installation: prefix/bin holds the program, prefix/share/stockaro the guide.
TEST(GuidePathTest, BesideTheProgramThenInstalledThenInTheDataFolder) {
    // Each row says in which of the three places a guide exists. The last row shows that a path
    // comes back even when there is no file, so callers can't take the result as proof that the
    // guide exists.
    const struct {
        const char* name;
        bool beside, installed, inData;
        const char* expected; // relative to the prefix
    } cases[] = {
        {"OnlyBeside", true, false, false, "bin/Guida.pdf"},
        {"BesideWins", true, true, true, "bin/Guida.pdf"},
        {"Installed", false, true, true, "share/stockaro/Guida.pdf"},
        {"OldPortableData", false, false, true, "dati/Guida.pdf"},
        {"Nowhere", false, false, false, "bin/Guida.pdf"},
    };
    for (const auto& c : cases) {
        // A new prefix for each row keeps one row's files out of the next. All three folders are
        // made every time, so only the guide's presence varies.
        TempFolder prefix;
        QDir(prefix.path()).mkpath("bin");
        QDir(prefix.path()).mkpath("share/stockaro");
        QDir(prefix.path()).mkpath("dati");
        if (c.beside) WriteFile(prefix.file("bin/Guida.pdf"), "%PDF-");
        if (c.installed) WriteFile(prefix.file("share/stockaro/Guida.pdf"), "%PDF-");
        if (c.inData) WriteFile(prefix.file("dati/Guida.pdf"), "%PDF-");

        // The installed place isn't passed in; it has to be worked out from the program's folder.
        // The comparison is between plain strings, so a result still holding "bin/../share" would
        // fail.
        EXPECT_EQ(GuidePath(prefix.file("bin"), prefix.file("dati")), prefix.file(c.expected))
            << c.name;
    }
}

} // namespace
