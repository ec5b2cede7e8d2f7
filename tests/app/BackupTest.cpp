// The copies of the data files: one each day, the newest fourteen kept, one on request, and
// putting one back.

#include "app/Backup.h"
#include "CopyPorts.h"
#include "TempFolder.h"
#include "archive/ArchiveFile.h"
#include "archive/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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

// A copy that fails part of the way, in whichever file, leaves no day's folder and no
// half copy, says why once in Italian, and a later start of the day makes the copy whole.
TEST(Backup, ACopyCutShortLeavesNothingAndIsMadeAgainLater) {
    struct Case {
        const char* name;
        qint64 limit; // bytes the disk takes
        const char* message;
    };
    // The archive (3 cards, 14850 bytes) is copied first, then the stock book.
    const Case cases[] = {
        {"nothing fits", 0,
         "Impossibile creare la copia di sicurezza: il file "
         "\"Magazzino.pro\" non può essere copiato."},
        {"half a card", 2475,
         "Impossibile creare la copia di sicurezza: il file "
         "\"Magazzino.pro\" non può essere copiato."},
        {"the archive but not the book", 14850,
         "Impossibile creare la copia di sicurezza: il file \"Movimenti.csv\" non può "
         "essere copiato."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.writeCards({CardWithCode("A"), CardWithCode("B"), CardWithCode("C")});
        WriteFile(folder.file("Movimenti.csv"), "movimento\n");
        const QByteArray archive = folder.readArchive();
        FailingCopyPort full(c.limit);
        try {
            backup::MakeDaily(folder.path(), QDate(2026, 12, 15), {&full, {}});
            ADD_FAILURE() << "no error";
        } catch (const backup::BackupError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(Backups(folder).isEmpty());
        EXPECT_EQ(folder.readArchive(), archive);

        const auto made = backup::MakeDaily(folder.path(), QDate(2026, 12, 15));
        ASSERT_TRUE(made);
        EXPECT_EQ(ReadFile(*made + "/Magazzino.pro"), archive);
        EXPECT_EQ(ReadFile(*made + "/Movimenti.csv"), "movimento\n");
    }
}

// The copy tells how far it has got in bytes of all the files, and stops when told to:
// nothing of it stays, and the day still has its copy to make.
TEST(Backup, ACopyCalledOffLeavesNoCopyOfTheDay) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=A\n");
    SteppedCopyPort port(4950);
    port.open();
    std::vector<std::pair<qint64, qint64>> seen;
    const auto upToOneCard = [&](qint64 copied, qint64 total) {
        seen.emplace_back(copied, total);
        return copied < 4950;
    };
    EXPECT_THROW(backup::MakeDaily(folder.path(), QDate(2026, 12, 15), {&port, upToOneCard}),
                 backup::BackupStopped);
    EXPECT_EQ(seen, (std::vector<std::pair<qint64, qint64>>{{0, 9919}, {4950, 9919}}));
    EXPECT_TRUE(Backups(folder).isEmpty());

    std::vector<std::pair<qint64, qint64>> all;
    const auto made = backup::MakeDaily(folder.path(), QDate(2026, 12, 15),
                                        {&port, [&](qint64 copied, qint64 total) {
                                             all.emplace_back(copied, total);
                                             return true;
                                         }});
    ASSERT_TRUE(made);
    EXPECT_EQ(all.back(), (std::pair<qint64, qint64>{9919, 9919}));
    EXPECT_EQ(ReadFile(*made + "/Magazzino.pro"), folder.readArchive());
}

// The day's backup on its own thread: made as MakeDaily makes it, its end told once.
TEST(DailyBackup, MakesTheDaysCopyAndSaysHowItWent) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    std::promise<std::optional<QString>> told;
    backup::DailyBackup job(
        folder.path(), QDate(2026, 12, 15),
        [&](const std::optional<QString>& failure) { told.set_value(failure); });
    EXPECT_TRUE(job.wait({}));
    EXPECT_FALSE(job.running());
    EXPECT_EQ(told.get_future().get(), std::nullopt);
    EXPECT_EQ(ReadFile(folder.file("Backup/2026-12-15/Magazzino.pro")), folder.readArchive());
}

TEST(DailyBackup, AFailedCopyIsToldWithItsMessage) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A")});
    FailingCopyPort full(100);
    std::promise<std::optional<QString>> told;
    backup::DailyBackup job(
        folder.path(), QDate(2026, 12, 15),
        [&](const std::optional<QString>& failure) { told.set_value(failure); }, &full);
    EXPECT_TRUE(job.wait({}));
    EXPECT_EQ(told.get_future().get(),
              QString::fromUtf8("Impossibile creare la copia di sicurezza: il file "
                                "\"Magazzino.pro\" non può essere copiato."));
    EXPECT_TRUE(Backups(folder).isEmpty());
}

// Waiting follows the copy and may be given up; the copy goes on regardless.
TEST(DailyBackup, AWaitFollowsTheCopyAndCanBeGivenUp) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    SteppedCopyPort port(4950);
    backup::DailyBackup job(folder.path(), QDate(2026, 12, 15), {}, &port);
    port.waitForPiece();
    EXPECT_TRUE(job.running());
    int asked = 0;
    EXPECT_FALSE(job.wait([&](qint64 copied, qint64 total) {
        ++asked;
        EXPECT_EQ(total, 9900);
        EXPECT_LT(copied, total);
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(job.running());

    // The next wait lets the copy through and lasts until its end.
    EXPECT_TRUE(job.wait([&](qint64, qint64) {
        port.open();
        return true;
    }));
    EXPECT_FALSE(job.running());
    EXPECT_EQ(ReadFile(folder.file("Backup/2026-12-15/Magazzino.pro")), folder.readArchive());
}

// A program that closes calls the copy off at once: nothing of the day's copy is left, and
// no failure is told.
TEST(DailyBackup, StoppingCallsTheCopyOffAndLeavesNoCopy) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A"), CardWithCode("B"), CardWithCode("C")});
    SteppedCopyPort port(4950);
    bool told = false;
    backup::DailyBackup job(
        folder.path(), QDate(2026, 12, 15), [&](const std::optional<QString>&) { told = true; },
        &port);
    port.waitForPiece();
    std::thread stopper([&] { job.stop(); });
    // The stop is asked while the first piece waits; that piece is the last one copied.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    port.open();
    stopper.join();
    EXPECT_FALSE(job.running());
    EXPECT_EQ(port.pieces(), 1);
    EXPECT_FALSE(told);
    EXPECT_TRUE(Backups(folder).isEmpty());
}

} // namespace
