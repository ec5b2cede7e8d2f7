// The copies of the data files: one each day, the newest fourteen kept, one on request, and
// putting one back.

#include "app/Backup.h"
#include "CopyPorts.h"
#include "TempFolder.h"
#include "archive/ArchiveFile.h"
#include "archive/Journal.h"
#include "archive/Replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QStringList Backups(const TempFolder& folder) {
    return QDir(folder.file("Backup"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A stock book of one row, the card's insertion.
QByteArray BookOf(const QByteArray& tag) {
    archive::JournalRow row;
    row.when = QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0));
    row.slot = 1;
    row.code = QString::fromLatin1(tag);
    row.kind = archive::Movement::Inserimento;
    row.appended = true;
    row.changes = {{archive::Field::varCodice, {}, row.code}};
    return archive::JournalHeading() + archive::JournalLine(row);
}

void WriteDataFiles(const TempFolder& folder, const QByteArray& tag) {
    folder.writeCards({CardWithCode(QString::fromLatin1(tag))});
    WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=" + tag + "\n");
    WriteFile(folder.file("Movimenti.csv"), BookOf(tag));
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
    EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")), BookOf("A"));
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
        archive::OpenArchive(file);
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
        archive::OpenArchive(file);
    }
    EXPECT_EQ(folder.readArchive(), archiveA);
}

archive::recordtype CardWithStock(const QString& code, const QString& stock) {
    archive::recordtype card = CardWithCode(code);
    card.set(archive::Field::varGiacenza, stock);
    return card;
}

// A card written as the program writes it, with its row in the stock book.
void Move(const TempFolder& folder, std::optional<qint64> slot, const archive::recordtype& card) {
    archive::ArchiveFile file(folder.archivePath());
    archive::OpenArchive(file);
    archive::WriteCard(file, slot, card, archive::Intent::Save, {},
                       QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
}

// The three data files of a folder, a missing one as "<unreadable>".
struct DataSet {
    QByteArray archive, store, book;
    bool operator==(const DataSet&) const = default;
};

DataSet ReadSet(const TempFolder& folder) {
    return {folder.readArchive(), ReadFile(folder.file("unins000.dll")),
            ReadFile(folder.file("Movimenti.csv"))};
}

QString StockOfCard(const TempFolder& folder, qint64 slot) {
    archive::ArchiveFile file(folder.archivePath());
    file.open();
    file.seek(slot - 1);
    archive::recordtype card;
    file.read(card);
    return card.get(archive::Field::varGiacenza);
}

struct Killed {};

// A restore killed after any of its steps: the next opening of the folder shows either
// the whole old set or the whole restored one, never the restored archive beside the
// stock book it replaced, and the card says what the book says.
TEST(Restore, IsOneStepWhereverItIsKilled) {
    using Step = archive::ReplaceStep;
    struct Case {
        const char* name;
        bool bookInBackup;
        Step step;
        const char* file; // the file the step is about; none for the intent's steps
        bool restored;    // which set the next opening finds
    };
    const Case cases[] = {
        {"archive staged", true, Step::FileStaged, "Magazzino.pro", false},
        {"everything staged", true, Step::FileStaged, "Movimenti.csv", false},
        {"intent written", true, Step::IntentWritten, nullptr, true},
        {"archive renamed", true, Step::FileReplaced, "Magazzino.pro", true},
        {"password store renamed", true, Step::FileReplaced, "unins000.dll", true},
        {"stock book renamed", true, Step::FileReplaced, "Movimenti.csv", true},
        {"side file removed", true, Step::FileRemoved, "Magazzino.pro.scrittura", true},
        {"intent removed", true, Step::IntentRemoved, nullptr, true},
        {"no book: archive staged", false, Step::FileStaged, "Magazzino.pro", false},
        {"no book: archive renamed", false, Step::FileReplaced, "Magazzino.pro", true},
        {"no book: current book removed", false, Step::FileRemoved, "Movimenti.csv", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The backup: one card with 10 pieces, with or without its row in the book.
        if (c.bookInBackup)
            Move(folder, std::nullopt, CardWithStock("A", "10"));
        else
            folder.writeCards({CardWithStock("A", "10")});
        WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=A\n");
        const DataSet restored = ReadSet(folder);
        const QString copy = *backup::MakeDaily(folder.path(), QDate(2026, 12, 14));
        // Then 7 more come in, and the password changes.
        Move(folder, 1, CardWithStock("A", "17"));
        WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=B\n");
        const DataSet current = ReadSet(folder);
        ASSERT_NE(current.book, restored.book);

        bool stopped = false;
        const auto killAt = [&](Step step, const QString& file) {
            if (step == c.step && (!c.file || file == QLatin1String(c.file))) {
                stopped = true;
                throw Killed{};
            }
        };
        EXPECT_THROW(backup::Restore(folder.path(), copy,
                                     QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)), killAt),
                     Killed);
        ASSERT_TRUE(stopped);

        // The next command opens the archive.
        EXPECT_EQ(StockOfCard(folder, 1), c.restored ? "10" : "17");
        EXPECT_EQ(ReadSet(folder), c.restored ? restored : current);
        if (c.bookInBackup || !c.restored) {
            const std::optional<archive::JournalRow> last =
                archive::LastRowOf(folder.archivePath(), 1);
            ASSERT_TRUE(last);
            EXPECT_EQ(last->stock, c.restored ? 10 : 17);
        }
        EXPECT_FALSE(QFileInfo::exists(folder.file(".ripristino")));
        EXPECT_FALSE(QFileInfo::exists(folder.file(".ripristino.elenco")));
        // The files replaced, or about to be, were saved first.
        EXPECT_EQ(ReadFile(folder.file("Backup/2026-12-15_090000/Movimenti.csv")), current.book);
    }
}

// The password store is read before the archive is opened: the folder's preparation
// finishes a restore too.
TEST(Restore, CutShortIsFinishedBeforeThePasswordIsRead) {
    TempFolder folder;
    folder.writeCards({CardWithCode("A")});
    WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=A\n");
    const QString copy = *backup::MakeDaily(folder.path(), QDate(2026, 12, 14));
    WriteFile(folder.file("unins000.dll"), "[Accesso]\nValore=B\n");
    EXPECT_THROW(backup::Restore(folder.path(), copy, QDateTime(QDate(2026, 12, 15), QTime(9, 0)),
                                 [](archive::ReplaceStep step, const QString&) {
                                     if (step == archive::ReplaceStep::IntentWritten)
                                         throw Killed{};
                                 }),
                 Killed);
    EXPECT_EQ(ReadFile(folder.file("unins000.dll")), "[Accesso]\nValore=B\n");
    EXPECT_TRUE(archive::FinishReplacement(folder.path()));
    EXPECT_EQ(ReadFile(folder.file("unins000.dll")), "[Accesso]\nValore=A\n");
    EXPECT_FALSE(archive::FinishReplacement(folder.path()));
}

// A folder that is not a backup this program made is refused before anything is touched:
// no copy of the current files, nothing staged, every file as it was.
TEST(Restore, RefusesFilesThatAreNotTheProgramsOwn) {
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"a PDF as the archive", "Magazzino.pro", "%PDF-1.4\n%%EOF\n",
         "il file Magazzino.pro non è l'archivio delle schede (la sua dimensione, 15 byte, "
         "non è un multiplo di 4950)"},
        {"a stock book of something else", "Movimenti.csv",
         archive::JournalHeading() + "non è una riga\n",
         "il file Movimenti.csv non è il registro dei movimenti di magazzino (la riga 2 non è "
         "una riga del registro)"},
        {"a stock book without its heading", "Movimenti.csv", "Data;Ora\n",
         "il file Movimenti.csv non è il registro dei movimenti di magazzino (la riga 1 non è "
         "una riga del registro)"},
        {"a binary password store", "unins000.dll", QByteArray("[Accesso]\nMZ\0\x90\n", 14),
         "il file unins000.dll non è l'archivio della password di accesso (la riga 2 non è "
         "una riga di un file INI)"},
        {"a huge password store", "unins000.dll", QByteArray(65537, 'x'),
         "il file unins000.dll non è l'archivio della password di accesso (è più grande di "
         "64 KB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteDataFiles(folder, "A");
        const DataSet before = ReadSet(folder);
        TempFolder other;
        other.writeCards({CardWithCode("X")});
        WriteFile(other.file(c.file), c.bytes);
        try {
            backup::Restore(folder.path(), other.path(), QDateTime::currentDateTime());
            ADD_FAILURE() << "no error";
        } catch (const backup::BackupError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("La copia \"%1\" non può essere ripristinata: %2. Nessun "
                                     "file è stato modificato.")
                          .arg(other.path(), QString::fromUtf8(c.reason)));
        }
        EXPECT_EQ(ReadSet(folder), before);
        EXPECT_EQ(Entries(folder.path()),
                  (QStringList{"Magazzino.pro", "Movimenti.csv", "unins000.dll"}));
    }
}

// Backups made in the same second, one after the other or at once, each get a folder of
// their own and every file.
TEST(Backup, BackupsInTheSameSecondEachGetAWholeFolder) {
    TempFolder folder;
    WriteDataFiles(folder, "A");
    const DataSet set = ReadSet(folder);
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0, 0));
    EXPECT_EQ(backup::MakeNow(folder.path(), now), folder.file("Backup/2026-12-15_090000"));
    EXPECT_EQ(backup::MakeNow(folder.path(), now), folder.file("Backup/2026-12-15_090000-2"));

    constexpr int kRounds = 10;
    std::set<QString> made;
    for (int round = 0; round < kRounds; ++round) {
        const QDateTime second = now.addSecs(round + 1);
        auto first = std::async(std::launch::async, [&] { return backup::MakeNow(folder.path(), second); });
        auto other = std::async(std::launch::async, [&] { return backup::MakeNow(folder.path(), second); });
        made.insert(first.get());
        made.insert(other.get());
    }
    EXPECT_EQ(made.size(), size_t(2 * kRounds));
    for (const QString& path : made) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ReadFile(path + "/Magazzino.pro"), set.archive);
        EXPECT_EQ(ReadFile(path + "/unins000.dll"), set.store);
        EXPECT_EQ(ReadFile(path + "/Movimenti.csv"), set.book);
    }
    // No working folder is left behind.
    EXPECT_EQ(Backups(folder).filter(QStringLiteral(".parziale")), QStringList{});
}

// What a killed backup left is removed by the next one; the working folder of a backup
// still running is not.
TEST(Backup, AKilledBackupsWorkingFolderGoesAndALiveOneStays) {
    TempFolder folder;
    WriteDataFiles(folder, "A");
    ASSERT_TRUE(QDir().mkpath(folder.file("Backup/.parziale-dead01")));
    ASSERT_TRUE(QDir().mkpath(folder.file("Backup/.2026-12-14_080000.parziale")));
    ASSERT_TRUE(QDir().mkpath(folder.file("Backup/.parziale-live01")));
    const int live = ::open(QFile::encodeName(folder.file("Backup/.parziale-live01")).constData(),
                            O_RDONLY | O_DIRECTORY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    backup::MakeNow(folder.path(), QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0)));
    ::close(live);

    EXPECT_EQ(Backups(folder), (QStringList{".parziale-live01", "2026-12-15_090000"}));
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
