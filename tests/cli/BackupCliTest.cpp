// The command-line backups: two at once each make a whole copy of their own, and a restore
// takes only a folder holding the program's own files.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

// An archive of two cards and the unins000.dll file beside it: the two files the tests expect to
// find again in a copy.
void WriteShop(const TempFolder& folder) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=A\n");
}

// Pairs of `stockaro-cli backup` started together, as two users or a script and a user may:
// both say they made a copy, in two different folders, and each folder holds every file
// whole.
TEST(CliBackup, TwoBackupsAtOnceEachMakeAWholeCopy) {
    TempFolder folder;
    WriteShop(folder);
    const QByteArray archive = folder.readArchive();
    // Anchored at both ends, so the confirmation must be the whole output; the group captures the
    // folder of the copy.
    const QRegularExpression said(
        QStringLiteral("^Copia di sicurezza creata nella cartella \"(.+)\".\n$"));
    // Whether two processes really overlap depends on timing, so the pair is repeated to give a
    // clash more chances to show.
    constexpr int kPairs = 12;
    std::set<QString> made;
    for (int pair = 0; pair < kPairs; ++pair) {
        QProcess first;
        QProcess second;
        // start() does not wait for the program to finish, so both are launched before either is
        // waited for in the next loop.
        for (QProcess* p : {&first, &second})
            p->start(QStringLiteral(STOCKARO_CLI), {"--cartella", folder.path(), "backup"});
        for (QProcess* p : {&first, &second}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            ASSERT_EQ(p->exitCode(), 0) << err.toStdString();
            const QRegularExpressionMatch m =
                said.match(QString::fromUtf8(p->readAllStandardOutput()));
            ASSERT_TRUE(m.hasMatch());
            const QString copy = m.captured(1);
            // insert() reports false for a folder already named, whether by the other process of
            // this pair or by an earlier pair.
            EXPECT_TRUE(made.insert(copy).second) << copy.toStdString();
            EXPECT_EQ(ReadFile(copy + "/Magazzino.pro"), archive) << copy.toStdString();
            EXPECT_EQ(ReadFile(copy + "/unins000.dll"), "[Accesso]\nValore=A\n");
        }
    }
    EXPECT_EQ(made.size(), size_t(2 * kPairs));
}

// The refusal must come before anything is written, even with --si on the command line.
TEST(CliRestore, AFolderThatIsNotABackupIsRefusedBeforeTheQuestion) {
    TempFolder folder;
    WriteShop(folder);
    const QByteArray archive = folder.readArchive();
    TempFolder other;
    // Right name, wrong content: 9 + 6 = 15 bytes, the size the message quotes, and not a multiple
    // of the 4950 bytes of a record.
    WriteFile(other.file("Magazzino.pro"), "%PDF-1.4\n%%EOF\n");

    const CliRun r = RunCliIn(folder, {"ripristina", other.path(), "--si"});

    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_EQ(QString::fromUtf8(r.err),
              QStringLiteral("La copia \"%1\" non può essere ripristinata: il file Magazzino.pro "
                             "non è l'archivio delle schede (la sua dimensione, 15 byte, non è "
                             "un multiplo di 4950). Nessun file è stato modificato.\n")
                  .arg(other.path()))
        << r;
    EXPECT_EQ(folder.readArchive(), archive);
    // The replaced files would be kept under Backup, so its absence shows that the restore stopped
    // before setting anything aside.
    EXPECT_FALSE(QFileInfo::exists(folder.file("Backup")));
}

TEST(CliRestore, ABackupIsPutBackWhole) {
    TempFolder folder;
    WriteShop(folder);
    const QByteArray archive = folder.readArchive();
    const CliRun made = RunCliIn(folder, {"backup"});
    ASSERT_EQ(made.exitCode, 0) << made;
    // Just one backup has been made, so the first entry is that copy. Without NoDotAndDotDot the
    // list would also hold the folder itself and its parent.
    const QString copy = QDir(folder.file("Backup"))
                             .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)
                             .first()
                             .absoluteFilePath();
    // Puts a different archive in place, so that the comparison at the end can succeed only if the
    // restore wrote the old bytes back.
    folder.writeCards({CardWithCode("Z")});

    const CliRun r = RunCliIn(folder, {"ripristina", copy, "--si"});

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(
        QStringLiteral("Copia \"%1\" ripristinata. I file sostituiti sono nella cartella ")
            .arg(copy)))
        << r;
    EXPECT_EQ(folder.readArchive(), archive);
    // Beyond the two files and the Backup folder nothing may be left behind, such as a
    // half-written or temporary file.
    EXPECT_EQ(Entries(folder.path()), (QStringList{"Backup", "Magazzino.pro", "unins000.dll"}));
}

} // namespace
