/*
 * Exercises the card archive, a plain run of records of kRecordSize bytes in which append()
 * returns slot numbers from 1 while seek() takes indexes from 0. Most tests prepare the raw bytes,
 * work on them through ArchiveFile and read the result back, often with QFile, so that the two
 * views check each other. Failed writes come from write ports that run out of room, and waiting
 * from a lock held on a second descriptor. One test forks processes that append at the same time.
 */
#include "archive/ArchiveFile.h"
#include "FailingWriters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace archive;

namespace {

// The note depends on the code too, so comparing whole cards checks more than the one field.
recordtype Card(const QString& code) {
    recordtype r;
    r.set(Field::varCodice, code);
    r.set(Field::varNote, QStringLiteral("nota di ") + code);
    return r;
}

// The record exactly as a slot holds it on disk, for comparisons that must cover every byte and
// not just the fields read.
QByteArray BytesOf(const recordtype& r) {
    return QByteArray(reinterpret_cast<const char*>(r.data()), kRecordSize);
}

// A program folder of its own for each test.
class ArchiveFileTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works without its folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path() const { return ArchiveFile::pathIn(dir_.path()); }

    // ASSERT macros return from this helper only and need it to be void; the calling test goes on
    // with the failure recorded. The file is closed, and so flushed, on return.
    void writeRaw(const QByteArray& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened gives the same empty array as an empty file.
    QByteArray readRaw() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Cards A, B, C, ... followed by `fragment` bytes of a broken last record.
    void writeCards(int cards, int fragment = 0) const {
        // writeCards(2, 100) makes 2 * 4950 + 100 = 10000 bytes. The fragment must stay shorter
        // than a record, or it would count as a card.
        QByteArray bytes;
        for (int i = 0; i < cards; ++i)
            bytes += BytesOf(Card(QString(QChar('A' + i))));
        bytes += QByteArray(fragment, '\x7F');
        writeRaw(bytes);
    }

    QTemporaryDir dir_;
};

TEST(ArchivePath, JoinsFolderAndFileName) {
    EXPECT_EQ(ArchiveFile::pathIn(QStringLiteral("/opt/stockaro")),
              QStringLiteral("/opt/stockaro/Magazzino.pro"));
    EXPECT_EQ(ArchiveFile::pathIn(QStringLiteral("/opt/stockaro/")),
              QStringLiteral("/opt/stockaro/Magazzino.pro"));
}

TEST_F(ArchiveFileTest, OpenCreatesAMissingArchiveEmpty) {
    ArchiveFile f(path());
    f.open();
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(QFileInfo(path()).size(), 0);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.position(), 0);
    // A new archive is at its beginning and its end at once, and reading there throws instead of
    // handing out a blank record.
    EXPECT_TRUE(f.atEnd());
    recordtype r;
    EXPECT_THROW(f.read(r), ArchiveError);
}

TEST_F(ArchiveFileTest, OpenFailsWhereNoFileCanBe) {
    // A directory with the archive's own name stands where the file should be.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(ArchiveFile::kFileName));
    ArchiveFile asDirectory(path());
    EXPECT_THROW(asDirectory.open(), ArchiveError);
    EXPECT_FALSE(asDirectory.isOpen());

    // open() creates a missing file but not a missing folder.
    ArchiveFile inMissingFolder(ArchiveFile::pathIn(dir_.filePath(QStringLiteral("nope"))));
    EXPECT_THROW(inMissingFolder.open(), ArchiveError);
}

TEST_F(ArchiveFileTest, ATrailingFragmentIsNotACardAndTheNextAppendOverwritesIt) {
    for (int fragment : {0, 100}) {
        // Rewrites the file from nothing, so the second pass does not see the card appended by the
        // first.
        writeCards(2, fragment);
        ArchiveFile f(path());
        f.open();
        EXPECT_EQ(f.count(), 2) << "fragment " << fragment;

        const recordtype third = Card(QStringLiteral("C"));
        EXPECT_EQ(f.append(third), 3);
        EXPECT_EQ(f.position(), 3);
        EXPECT_EQ(f.count(), 3);
        const QByteArray bytes = readRaw();
        // Three records of 4950 bytes. With the fragment the file held 10000 bytes, so the third
        // card must have gone to offset 9900, over the fragment, and not behind it.
        ASSERT_EQ(bytes.size(), 14850) << "fragment " << fragment;
        EXPECT_EQ(bytes.mid(9900), BytesOf(third));
    }
}

TEST_F(ArchiveFileTest, ReadAndSeekFollowTheSlots) {
    writeCards(3, 10);
    ArchiveFile f(path());
    f.open();
    recordtype r;
    f.read(r);
    EXPECT_EQ(r.get(Field::varCodice), QStringLiteral("A"));
    EXPECT_EQ(f.position(), 1); // slot number of the card just read
    f.seek(2);
    f.read(r);
    EXPECT_EQ(r.get(Field::varCodice), QStringLiteral("C"));
    EXPECT_EQ(f.position(), 3);
    EXPECT_TRUE(f.atEnd());

    // Past the end (into the fragment, or beyond it) fails and leaves record and position.
    for (qint64 index : {3, 50}) {
        // seek() accepts a place past the end and only the read fails. Index 3 is where the
        // 10-byte fragment begins; index 50 is beyond the file.
        f.seek(index);
        EXPECT_THROW(f.read(r), ArchiveError) << index;
        EXPECT_EQ(f.position(), index);
        EXPECT_EQ(r.get(Field::varCodice), QStringLiteral("C"));
    }
    // A negative index is refused by seek() itself.
    EXPECT_THROW(f.seek(-1), ArchiveError);
}

TEST_F(ArchiveFileTest, WriteOverwritesInPlaceOrAppendsAtTheEnd) {
    writeCards(3);
    ArchiveFile f(path());
    f.open();
    f.seek(1);
    f.write(recordtype::blankCard()); // delete slot 2
    EXPECT_EQ(f.position(), 2);
    // Index count() lies just behind the last card, so write() adds there: index 3 becomes slot 4.
    f.seek(f.count());
    f.write(Card(QStringLiteral("D")));
    EXPECT_EQ(f.position(), 4);
    f.close();

    f.open();
    EXPECT_EQ(f.count(), 4);
    std::vector<QString> codes;
    recordtype r;
    while (!f.atEnd()) {
        f.read(r);
        codes.push_back(r.get(Field::varCodice));
    }
    // The deleted card keeps its slot as a blank one, so C and D stay at their numbers.
    EXPECT_EQ(codes, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("SCHEDA VUOTA"),
                                           QStringLiteral("C"), QStringLiteral("D")}));
    f.seek(1);
    f.read(r);
    EXPECT_EQ(BytesOf(r), BytesOf(recordtype::blankCard()));
}

TEST_F(ArchiveFileTest, ReadManyTakesWholeRecordsFromThePosition) {
    writeCards(5, 4000);
    ArchiveFile f(path());
    f.open();
    f.seek(1);
    // Larger than the 2 records asked for, to show that readMany() cuts the vector down to what it
    // read.
    std::vector<recordtype> out(7);
    EXPECT_EQ(f.readMany(out, 2), 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].get(Field::varCodice), QStringLiteral("B"));
    EXPECT_EQ(out[1].get(Field::varCodice), QStringLiteral("C"));
    EXPECT_EQ(f.position(), 3);

    // From index 3 only D and E are whole; the 4000 bytes behind them are less than one record, so
    // asking for 100 gives 2.
    EXPECT_EQ(f.readMany(out, 100), 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].get(Field::varCodice), QStringLiteral("D"));
    EXPECT_EQ(BytesOf(out[1]), BytesOf(Card(QStringLiteral("E"))));
    EXPECT_EQ(f.position(), 5);

    // At the end readMany() returns 0 and empties the vector, where read() would throw, so a loop
    // can stop on 0.
    EXPECT_EQ(f.readMany(out, 100), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(f.position(), 5);
}

// A pass read with the system reading ahead gets the same records in the same order, a
// write in the middle of it is read back as written, and the file closes (or opens again)
// with the read-ahead stopped wherever it was.
TEST_F(ArchiveFileTest, ASequentialPassReadsTheSameRecordsAndClosesAnywhere) {
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += BytesOf(Card(QStringLiteral("C%1").arg(i)));
    writeRaw(bytes);

    ArchiveFile f(path());
    f.open();
    f.readSequentially();
    std::vector<recordtype> block;
    QStringList codes;
    while (f.readMany(block, 256) > 0) {
        for (const recordtype& r : block)
            codes << r.get(Field::varCodice);
        // True once, after two blocks of 256. The last card is changed through a second
        // ArchiveFile while the pass is under way; a stale copy read ahead would later give
        // "C2999" instead of "ULTIMA".
        if (codes.size() == 512) {
            ArchiveFile other(path());
            other.open();
            other.seek(2999);
            other.write(Card(QStringLiteral("ULTIMA")));
        }
    }
    ASSERT_EQ(codes.size(), 3000);
    // 255 and 256 lie on either side of the first block's end, and 2998 is the last card left
    // unchanged.
    for (int i : {0, 255, 256, 1500, 2998})
        EXPECT_EQ(codes[i], QStringLiteral("C%1").arg(i));
    EXPECT_EQ(codes[2999], "ULTIMA");

    f.seek(0);
    ASSERT_EQ(f.readMany(block, 10), 10);
    f.open(); // closes first, with the read-ahead half-way
    f.readSequentially();
    EXPECT_EQ(f.readMany(block, 1), 1);
    EXPECT_EQ(block[0].get(Field::varCodice), "C0");
    f.close();
    EXPECT_FALSE(f.isOpen());
}

TEST_F(ArchiveFileTest, FailedWritesReportAnErrorWithTheSystemsReason) {
    // Every write fails as on a full disk.
    struct FullDisk : WritePort {
        // Fails the way the system call does, with -1 and the reason in errno, which ArchiveError
        // must carry on to the caller.
        ssize_t write(int, const char*, size_t, off_t) override {
            errno = ENOSPC;
            return -1;
        }
    } full;
    ArchiveFile f(path(), &full);
    f.open();
    EXPECT_THROW(f.write(Card(QStringLiteral("X"))), ArchiveError);
    EXPECT_EQ(f.position(), 0);
    try {
        f.append(Card(QStringLiteral("X")));
        ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.systemError(), ENOSPC);
    }
    EXPECT_EQ(QFileInfo(path()).size(), 0);
}

// A disk that fills up part of the way through a new card: the append fails, the cards
// already stored keep every byte, the piece written is not counted as a card, and the next
// append puts its card where the broken one began.
TEST_F(ArchiveFileTest, AnAppendStoppedPartWayFailsAndLeavesTheStoredCardsWhole) {
    // The bytes the disk still takes, from none to all but the last byte of the card.
    for (const qint64 limit : {qint64(0), qint64(1), qint64(2000), qint64(kRecordSize - 1)}) {
        SCOPED_TRACE(limit);
        writeCards(2);
        const QByteArray before = readRaw();

        FailingWritePort full(limit);
        ArchiveFile f(path(), &full);
        f.open();
        EXPECT_THROW(f.append(Card(QStringLiteral("X"))), ArchiveError);
        EXPECT_EQ(f.count(), 2);
        EXPECT_EQ(readRaw().left(before.size()), before);
        // The written piece stays in the file: with 2000 bytes it is 9900 + 2000 = 11900 long,
        // which still counts as two cards.
        EXPECT_EQ(readRaw().size(), before.size() + limit);

        // Opened without the failing port, so this append has room.
        ArchiveFile again(path());
        again.open();
        EXPECT_EQ(again.append(Card(QStringLiteral("Y"))), 3);
        EXPECT_EQ(readRaw(), before + BytesOf(Card(QStringLiteral("Y"))));
    }
}

TEST_F(ArchiveFileTest, ClosedFileRefusesWork) {
    ArchiveFile f(path());
    recordtype r;
    EXPECT_THROW(f.count(), ArchiveError);
    EXPECT_THROW(f.read(r), ArchiveError);
    f.open();
    f.close();
    EXPECT_FALSE(f.isOpen());
    EXPECT_THROW(f.append(r), ArchiveError);
}

// Another copy holding the file for a write makes this one wait, for reading as well.
TEST_F(ArchiveFileTest, ReadsAndWritesWaitForAnotherCopysWrite) {
    writeCards(1);
    const int other = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // This lock belongs to the open file description and not to the process, so it can play
    // another copy of the program from inside the same one. The zeroed start and length make it
    // cover the whole file, however far it grows.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(other, F_OFD_SETLK, &lock) != 0) {
        ::close(other);
        GTEST_SKIP() << "no file locks on this file system";
    }

    ArchiveFile f(path());
    // The lock is already held here, so open() has to get through without waiting for it.
    f.open();
    auto appended =
        std::async(std::launch::async, [&] { return f.append(Card(QStringLiteral("B"))); });
    EXPECT_EQ(appended.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(readRaw().size(), kRecordSize);

    lock.l_type = F_UNLCK;
    EXPECT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
    // get() waits for the append and rethrows whatever it threw.
    EXPECT_EQ(appended.get(), 2);

    lock.l_type = F_WRLCK;
    EXPECT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
    f.seek(0);
    recordtype r;
    // The task uses f and r by reference, so this thread must leave both alone until get()
    // returns.
    auto read = std::async(std::launch::async, [&] { f.read(r); });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ::close(other); // releases the lock
    read.get();
    EXPECT_EQ(r.get(Field::varCodice), QStringLiteral("A"));
}

// Two copies of the program appending at once: every card gets a slot of its own and no
// card is made of two half-cards.
TEST_F(ArchiveFileTest, ConcurrentAppendsGetDistinctSlots) {
    constexpr int kPerWriter = 200;
    const char writers[] = {'P', 'Q'};

    // Fills each field to its width with the writer's letter, so a record pieced together from two
    // writers would show. The code is then the letter and the number, such as "P17", and the
    // parent can rebuild any card to compare.
    auto cardOf = [](char writer, int n) {
        recordtype r;
        for (const FieldInfo& info : Fields())
            r.set(info.field, QString(info.width, QLatin1Char(writer)));
        r.set(Field::varCodice, QString(QLatin1Char(writer)) + QString::number(n));
        return r;
    };

    std::vector<pid_t> children;
    for (char writer : writers) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must end with _exit(). Returning from the test would destroy its copy of the
        // fixture, whose dir_ removes the folder the other processes still use, and then run the
        // remaining tests again.
        if (pid == 0) {
            // Child: no test macros here, only an exit status.
            int status = 0;
            try {
                // Opened after the fork, so the two children share no descriptor, and with it no
                // file offset or lock.
                ArchiveFile f(path());
                f.open();
                for (int n = 0; n < kPerWriter && status == 0; ++n) {
                    const recordtype card = cardOf(writer, n);
                    const qint64 slot = f.append(card);
                    // Nobody else overwrites a slot, so the card is still where append put it.
                    recordtype back;
                    f.seek(slot - 1);
                    f.read(back);
                    if (back.bytes() != card.bytes()) status = 2;
                }
            } catch (...) {
                // Status 2 means a card read back different, 3 an exception.
                status = 3;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit status to look at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    ArchiveFile f(path());
    f.open();
    ASSERT_EQ(f.count(), 2 * kPerWriter);
    // Exactly 400 whole records: no gap between cards and no fragment at the end.
    EXPECT_EQ(QFileInfo(path()).size(), 2 * kPerWriter * kRecordSize);
    std::vector<recordtype> cards;
    ASSERT_EQ(f.readMany(cards, 2 * kPerWriter), 2 * kPerWriter);
    std::map<char, int> next; // each writer's cards appear in the order it appended them
    for (const recordtype& card : cards) {
        const QString code = card.get(Field::varCodice);
        ASSERT_FALSE(code.isEmpty());
        const char writer = code.at(0).toLatin1();
        // next[writer] starts at 0 on first use. The two writers may interleave in any way, but
        // P's cards must come as P0, P1, P2 and so on.
        ASSERT_EQ(BytesOf(card), BytesOf(cardOf(writer, next[writer])));
        ++next[writer];
    }
    for (char writer : writers)
        EXPECT_EQ(next[writer], kPerWriter) << writer;
}

} // namespace

namespace {

TEST(SystemReason, TheCommonFailuresInPlainItalian) {
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "spazio esaurito sul disco"},
        {EACCES, "permesso negato"},
        {EROFS, "il disco è di sola lettura"},
        {EISDIR, "al posto del file c'è una cartella"},
        {0, "il file dell'archivio non è utilizzabile"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(archive::SystemReason(error), QString::fromUtf8(text)) << error;
    // A code without a text of its own gets this general beginning.
    EXPECT_TRUE(archive::SystemReason(EBADMSG).startsWith("errore di sistema "));
}

TEST(ArchiveOpen, APipeInTheArchivesPlaceIsNoArchive) {
    QTemporaryDir dir;
    const QString path = ArchiveFile::pathIn(dir.path());
    // A named pipe has a path like a file but no slots to seek to, so open() must throw and leave
    // the object closed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ArchiveFile file(path);
    EXPECT_THROW(file.open(), ArchiveError);
    EXPECT_FALSE(file.isOpen());
}

} // namespace
