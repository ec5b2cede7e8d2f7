// A card written over a stored slot must come out of any crash whole: either the card it
// replaced or the new one. The writers here hand their bytes to the disk in small pieces
// with pauses between, so a kill lands in the middle of a record as a power cut would.

#include "archive/ArchiveFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <random>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace archive;

namespace {

// Every field of slot k, generation g, says so from end to end, so a record made of two
// generations is caught in any field.
recordtype Card(int slot, int generation) {
    recordtype r;
    const QString mark = QStringLiteral("S%1G%2;").arg(slot).arg(generation);
    for (const FieldInfo& f : Fields())
        r.set(f.field, mark.repeated(f.width / int(mark.size()) + 1).left(f.width));
    return r;
}

// The generation a record is whole in, or -1 for a torn record.
int WholeGeneration(const recordtype& r, int slot) {
    const QString code = r.get(Field::varCodice);
    const qsizetype g = code.indexOf(QLatin1Char('G'));
    const qsizetype end = code.indexOf(QLatin1Char(';'));
    if (g < 0 || end < g) return -1;
    bool ok = false;
    const int generation = code.mid(g + 1, end - g - 1).toInt(&ok);
    if (!ok) return -1;
    const recordtype expected = Card(slot, generation);
    return std::memcmp(r.data(), expected.data(), kRecordSize) == 0 ? generation : -1;
}

class SlowPort : public WritePort {
public:
    ssize_t write(int fd, const char* buffer, size_t count, off_t offset) override {
        ::usleep(150);
        return ::pwrite(fd, buffer, std::min<size_t>(count, 300), offset);
    }
};

constexpr int kSlots = 3;

[[noreturn]] void OverwriteForever(const QString& path, int round) {
    SlowPort port;
    ArchiveFile file(path, &port);
    file.open();
    for (int generation = 1;; ++generation) {
        for (int slot = 1; slot <= kSlots; ++slot) {
            file.seek(slot - 1);
            file.write(Card(slot, round * 100000 + generation));
        }
    }
}

TEST(TornWrites, OverwritersKilledAtRandomLeaveEverySlotOldOrNew) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ArchiveFile::pathIn(dir.path());
    {
        ArchiveFile file(path);
        file.open();
        for (int slot = 1; slot <= kSlots; ++slot)
            file.append(Card(slot, 0));
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::fflush(nullptr);
    for (int round = 1; round <= 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            try {
                OverwriteForever(path, round);
            } catch (...) {
            }
            ::_exit(1);
        }
        ::usleep(static_cast<useconds_t>(2000 + random() % 25000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

        // The next copy of the program to open the archive finishes what the killed one
        // left in the side file.
        ArchiveFile file(path);
        file.open();
        ASSERT_EQ(file.count(), kSlots);
        for (int slot = 1; slot <= kSlots; ++slot) {
            recordtype r;
            file.seek(slot - 1);
            file.read(r);
            ASSERT_GE(WholeGeneration(r, slot), 0)
                << "slot " << slot << " torn in round " << round << ": "
                << r.get(Field::varCodice).toStdString() << " / "
                << r.get(Field::varNote).left(40).toStdString();
        }
        EXPECT_EQ(QFile(ArchiveFile::sidePathOf(path)).size(), 0) << "round " << round;
    }
}

TEST(TornWrites, ASideFileTornItselfIsDroppedAndTheSlotKeepsItsCard) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = ArchiveFile::pathIn(dir.path());
    {
        ArchiveFile file(path);
        file.open();
        file.append(Card(1, 0));
    }
    // A side file cut short, and one of full length whose last byte is wrong: neither may
    // be written over the slot.
    QByteArray whole;
    {
        struct Recorder : WritePort {
            QByteArray* side;
            ssize_t write(int fd, const char* b, size_t n, off_t off) override {
                if (n != unsigned(kRecordSize) && side->isEmpty()) *side = QByteArray(b, long(n));
                return ::pwrite(fd, b, n, off);
            }
        } recorder;
        recorder.side = &whole;
        ArchiveFile file(path, &recorder);
        file.open();
        file.write(Card(1, 7)); // records the side file's bytes
        file.seek(0);
        file.write(Card(1, 0)); // and back to the old card
    }
    ASSERT_EQ(whole.size(), 8 + 8 + kRecordSize + 8);
    QByteArray wrongSum = whole;
    wrongSum[wrongSum.size() - 1] = char(wrongSum.back() ^ 1);
    for (const QByteArray& side : {whole.left(3000), wrongSum}) {
        QFile f(ArchiveFile::sidePathOf(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(side), side.size());
        f.close();
        ArchiveFile file(path);
        file.open();
        recordtype r;
        file.read(r);
        EXPECT_EQ(WholeGeneration(r, 1), 0);
        EXPECT_EQ(QFile(ArchiveFile::sidePathOf(path)).size(), 0);
    }
    // The whole one is: the crash came after it was on the disk.
    {
        QFile f(ArchiveFile::sidePathOf(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(whole), whole.size());
    }
    ArchiveFile file(path);
    file.open();
    recordtype r;
    file.read(r);
    EXPECT_EQ(WholeGeneration(r, 1), 7);
}

} // namespace
