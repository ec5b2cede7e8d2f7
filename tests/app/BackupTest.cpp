// The copies of the data files: one each day, the newest fourteen kept, one on request, and
// putting one back.

#include "app/Backup.h"
#include "TempFolder.h"
#include "archive/ArchiveFile.h"
#include "archive/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QStringList Backups(const TempFolder& folder) {
    return QDir(folder.file("Backup"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void WriteDataFiles(const TempFolder& folder, const QByteArray& tag) {
    folder.writeCards({CardWithCode(QString::fromLatin1(tag))});
    WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=" + tag + "\n");
    WriteFile(folder.file("Movimenti.csv"), "movimento " + tag + "\n");
}

TEST(Backup, TheDaysFirstStartCopiesEveryDataFileOnce) {
    TempFolder folder;
    WriteDataFiles(folder, "A");
    WriteFile(folder.file("Magazzino.xls"), "export, not data");

    const auto made = backup::MakeDaily(folder.path(), QDate(2026, 12, 15));

    ASSERT_TRUE(made);
    EXPECT_EQ(*made, folder.file("Backup/2026-12-15"));
    EXPECT_EQ(QDir(*made).entryList(QDir::Files, QDir::Name),
              (QStringList{"Magazzino.pro", "Movimenti.csv", "unins000.dll"}));
    EXPECT_EQ(ReadFile(*made + "/Magazzino.pro"), folder.readArchive());
    EXPECT_EQ(ReadFile(*made + "/unins000.dll"), "[Accesso]\nValore=A\n");

    // The same day again: nothing new, and the copy keeps the morning's data.
    WriteDataFiles(folder, "B");
    EXPECT_FALSE(backup::MakeDaily(folder.path(), QDate(2026, 12, 15)));
    EXPECT_EQ(ReadFile(*made + "/unins000.dll"), "[Accesso]\nValore=A\n");
    EXPECT_EQ(Backups(folder), QStringList{"2026-12-15"});
}

TEST(Backup, OnlyTheNewestFourteenDailyCopiesStayAndCopiesOnRequestAreKept) {
    TempFolder folder;
    WriteDataFiles(folder, "A");
    const QString onRequest =
        backup::MakeNow(folder.path(), QDateTime(QDate(2026, 1, 2), QTime(8, 5, 9)));
    EXPECT_EQ(onRequest, folder.file("Backup/2026-01-02_080509"));
    for (int day = 1; day <= 16; ++day)
        ASSERT_TRUE(backup::MakeDaily(folder.path(), QDate(2026, 1, day)));

    QStringList expected{"2026-01-02_080509"};
    for (int day = 3; day <= 16; ++day)
        expected << QDate(2026, 1, day).toString("yyyy-MM-dd");
    expected.sort();
    EXPECT_EQ(Backups(folder), expected);
}

TEST(Backup, AFolderWithoutDataGetsNoCopy) {
    TempFolder folder;
    EXPECT_FALSE(backup::MakeDaily(folder.path(), QDate(2026, 12, 15)));
    EXPECT_FALSE(QFileInfo::exists(folder.file("Backup")));
}

TEST(Backup, AnUnreachableArchiveLeavesNoHalfCopy) {
    TempFolder folder;
    WriteFile(folder.file("unins000.dll"), "x");
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    try {
        backup::MakeDaily(folder.path(), QDate(2026, 12, 15));
        ADD_FAILURE() << "no error";
    } catch (const backup::BackupError& e) {
        EXPECT_EQ(e.message(), "Impossibile creare la copia di sicurezza: l'archivio non è "
                               "accessibile (al posto del file c'è una cartella).");
    }
    EXPECT_TRUE(Backups(folder).isEmpty());
}

TEST(Backup, RestorePutsTheCopyBackAfterSavingTheCurrentFiles) {
    TempFolder folder;
    WriteDataFiles(folder, "A");
    const QByteArray archiveA = folder.readArchive();
    const QString copy = *backup::MakeDaily(folder.path(), QDate(2026, 12, 14));
    WriteDataFiles(folder, "B");
    const QByteArray archiveB = folder.readArchive();
    // A crashed writer's leftovers belong to the archive being replaced.
    WriteFile(folder.file("Magazzino.pro.scrittura"), "");

    const QString saved =
        backup::Restore(folder.path(), copy, QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)));

    EXPECT_EQ(saved, folder.file("Backup/2026-12-15_090000"));
    EXPECT_EQ(folder.readArchive(), archiveA);
    EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")), "movimento A\n");
    EXPECT_EQ(ReadFile(saved + "/Magazzino.pro"), archiveB);
    EXPECT_EQ(ReadFile(saved + "/unins000.dll"), "[Accesso]\nValore=B\n");
    EXPECT_FALSE(QFileInfo::exists(folder.file("Magazzino.pro.scrittura")));

    EXPECT_THROW(
        backup::Restore(folder.path(), folder.file("Backup"), QDateTime::currentDateTime()),
        backup::BackupError);
    EXPECT_EQ(folder.readArchive(), archiveA);
}

TEST(Backup, ACopyWithoutAStockBookTakesTheCurrentOneAwayWithTheArchive) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A")});
    const QByteArray archiveA = folder.readArchive();
    const QString copy = *backup::MakeDaily(folder.path(), QDate(2026, 12, 14));
    ASSERT_FALSE(QFileInfo::exists(copy + "/Movimenti.csv"));
    // Afterwards the card changes, with its row in the stock book.
    {
        archive::ArchiveFile file(folder.archivePath());
        file.open();
        archive::WriteCard(file, 1, CardWithCode("NUOVO"), archive::Intent::Save, {},
                           QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
    }
    ASSERT_TRUE(QFileInfo::exists(folder.file("Movimenti.csv")));

    const QString saved =
        backup::Restore(folder.path(), copy, QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)));

    // The book went with the archive it describes, into the copy made first; opening the
    // restored archive finishes nothing on it.
    EXPECT_FALSE(QFileInfo::exists(folder.file("Movimenti.csv")));
    EXPECT_TRUE(QFileInfo::exists(saved + "/Movimenti.csv"));
    {
        archive::ArchiveFile file(folder.archivePath());
        file.open();
    }
    EXPECT_EQ(folder.readArchive(), archiveA);
}

} // namespace
