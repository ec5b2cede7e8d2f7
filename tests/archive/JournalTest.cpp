#include "archive/Journal.h"
#include "FailingWriters.h"
#include "archive/ArchiveFile.h"
#include "archive/Numbers.h"
#include "archive/TwoThreads.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <future>
#include <map>
#include <random>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace archive;

namespace {

const QDateTime kMorning(QDate(2026, 3, 2), QTime(9, 15, 30));

recordtype Card(const QString& code, const QString& stock, const QString& cost = "2,00") {
    recordtype r;
    r.set(Field::varCodice, code);
    r.set(Field::varMarca, QStringLiteral("Acme"));
    r.set(Field::varCosto, cost);
    r.set(Field::varGiacenza, stock);
    return r;
}

recordtype WithStock(recordtype r, const QString& stock) {
    r.set(Field::varGiacenza, stock);
    return r;
}

class JournalTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString archive() const { return ArchiveFile::pathIn(dir_.path()); }
    QString journal() const { return dir_.filePath(QStringLiteral("Movimenti.csv")); }
    QByteArray archiveBytes() const {
        QFile f(archive());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QByteArray journalBytes() const {
        QFile f(journal());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void writeJournal(const QByteArray& bytes) const {
        QFile f(journal());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    recordtype cardAt(qint64 slot) const {
        ArchiveFile f(archive());
        OpenArchive(f);
        f.seek(slot - 1);
        recordtype r;
        f.read(r);
        return r;
    }
    qint64 cards() const {
        ArchiveFile f(archive());
        OpenArchive(f);
        return f.count();
    }
    WriteResult save(std::optional<qint64> slot, const recordtype& card,
                     Intent intent = Intent::Save, const QString& causale = {},
                     const QDateTime& when = kMorning) const {
        ArchiveFile f(archive());
        OpenArchive(f);
        return WriteCard(f, slot, card, intent, causale, when);
    }

    QTemporaryDir dir_;
};

TEST(JournalLineTest, WritesTheColumnsAndReadsThemBack) {
    JournalRow row;
    row.when = kMorning;
    row.slot = 12;
    row.code = QStringLiteral("VITE;M6");
    row.kind = Movement::Carico;
    row.variation = 5;
    row.stock = 17;
    row.causale = QStringLiteral("DDT \"123\"");
    row.changes = {{Field::varGiacenza, "12", "17"},
                   {Field::varValore, "24,00", "34,00"},
                   {Field::varNote, "a|b\\c\nd", "è"}};
    const QByteArray line = JournalLine(row);
    EXPECT_EQ(line, QByteArray("02/03/2026;09:15:30;12;\"VITE;M6\";Carico;5;17;\"DDT \"\"123\"\"\";"
                               "Giacenza=12|Valore=24,00|Note=a\\|b\\\\c\\nd;"
                               "Giacenza=17|Valore=34,00|Note=\xC3\xA8\n"));
    EXPECT_EQ(ParseJournalLine(QByteArrayView(line).chopped(1)), row);

    // A card that was added has nothing before it.
    row.appended = true;
    row.changes = {{Field::varCodice, "", "A"}};
    const QByteArray appended = JournalLine(row);
    EXPECT_TRUE(appended.endsWith(";;Codice=A\n")) << appended.constData();
    EXPECT_EQ(ParseJournalLine(QByteArrayView(appended).chopped(1)), row);

    // A list of fields holding the separator or a quote is quoted as a whole; a batch
    // appends its lines behind one another, its date and time written out once.
    row.appended = false;
    row.changes = {{Field::varNote, "a;b", "\"c\"|d"}};
    QByteArray two = "x\n";
    AppendJournalLine(two, row, JournalStamp(kMorning));
    EXPECT_EQ(two, QByteArray("x\n02/03/2026;09:15:30;12;\"VITE;M6\";Carico;5;17;"
                              "\"DDT \"\"123\"\"\";\"Note=a;b\";\"Note=\"\"c\"\"\\|d\"\n"));
    EXPECT_EQ(ParseJournalLine(QByteArrayView(two).sliced(2).chopped(1)), row);

    EXPECT_FALSE(ParseJournalLine(JournalHeading().chopped(1)));
    EXPECT_FALSE(
        ParseJournalLine("02/03/2026;09:15:30;12;A;Spostamento;1;1;;Giacenza=0;Giacenza=1"));
}

TEST_F(JournalTest, EachWriteGetsItsKindAndAnUnchangedSaveWritesNothing) {
    const recordtype a = Card("A", "10");
    struct Step {
        const char* what;
        std::optional<qint64> slot;
        recordtype card;
        Intent intent;
        const char* expected; // the row's first eight columns, or nullptr for none
    };
    recordtype edited = WithStock(a, "4");
    edited.set(Field::varModello, QStringLiteral("X1"));
    const Step steps[] = {
        {"new card", std::nullopt, a, Intent::Save, "1;A;Inserimento;10;10;"},
        {"unchanged", 1, a, Intent::Save, nullptr},
        {"stock up", 1, WithStock(a, "15"), Intent::Save, "1;A;Carico;5;15;DDT 9"},
        {"stock down", 1, WithStock(a, "12"), Intent::Save, "1;A;Scarico;-3;12;DDT 9"},
        {"stock and model", 1, edited, Intent::Save, "1;A;Modifica;-8;4;DDT 9"},
        {"delete", 1, recordtype::blankCard(), Intent::Delete, "1;A;Eliminazione;-4;0;DDT 9"},
        {"delete again", 1, recordtype::blankCard(), Intent::Delete, nullptr},
        {"reuse", 1, Card("B", "3"), Intent::Save, "1;B;Inserimento;3;3;DDT 9"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const QByteArray before = journalBytes();
        const WriteResult r = save(s.slot, s.card, s.intent, QStringLiteral("DDT 9"));
        EXPECT_EQ(r.slot, 1);
        EXPECT_EQ(cardAt(1).bytes(), s.card.bytes());
        if (!s.expected) {
            EXPECT_FALSE(r.row);
            EXPECT_EQ(journalBytes(), before);
            continue;
        }
        ASSERT_TRUE(r.row);
        const QList<QByteArray> lines = journalBytes().split('\n');
        const QByteArray last = lines[lines.size() - 2];
        EXPECT_TRUE(last.startsWith("02/03/2026;09:15:30;" + QByteArray(s.expected)))
            << last.constData();
    }
    EXPECT_EQ(cards(), 1);
    EXPECT_TRUE(journalBytes().startsWith(JournalHeading()));
}

// A change's operations through the port, as the dry run of the test below checks: the
// previous card's flush, the row's write, the row's flush, the card's write.
constexpr int kRowWrite = 2;
constexpr int kCardWrite = 4;

TEST_F(JournalTest, AChangeCutShortByACrashIsInBothOrInNeither) {
    // Each case is the state of the disk when a crash stops the write there.
    using Keep = CrashingPort::Keep;
    struct Case {
        const char* what;
        int crashAt;
        Keep keep;
        bool appended;
        bool madeIt;
    };
    const Case cases[] = {
        {"row half written", kRowWrite, Keep::Half, false, false},
        {"row written", kCardWrite, Keep::Nothing, false, true},
        {"card half written", kCardWrite, Keep::Half, false, true},
        {"card written", kCardWrite, Keep::All, false, true},
        {"appended, row half written", kRowWrite, Keep::Half, true, false},
        {"appended, row written", kCardWrite, Keep::Nothing, true, true},
        {"appended, card half written", kCardWrite, Keep::Half, true, true},
        {"appended, card written", kCardWrite, Keep::All, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(archive());
        QFile::remove(journal());
        save(std::nullopt, Card("A", "10"));
        const QByteArray journalBefore = journalBytes();
        recordtype changed = Card(QString(250, 'Z'), "14");
        changed.set(Field::varNote, QString(250, 'n'));
        {
            CrashingPort port(c.crashAt, c.keep);
            ArchiveFile f(archive(), &port);
            OpenArchive(f);
            EXPECT_THROW(WriteCard(f, c.appended ? std::nullopt : std::optional<qint64>(1), changed,
                                   Intent::Save, {}, kMorning),
                         Crash);
        }
        // The next opening finishes or removes the change.
        const qint64 slot = c.appended ? 2 : 1;
        if (c.madeIt) {
            EXPECT_EQ(cards(), slot);
            EXPECT_EQ(cardAt(slot).bytes(), changed.bytes());
            EXPECT_EQ(ReadJournal(archive()).size(), 2u);
        } else {
            EXPECT_EQ(cards(), 1);
            EXPECT_EQ(cardAt(1).bytes(), Card("A", "10").bytes());
            EXPECT_EQ(journalBytes(), journalBefore);
        }
        // And the journal goes on from there.
        save(std::nullopt, Card("C", "1"));
        EXPECT_EQ(ReadJournal(archive()).back().code, QStringLiteral("C"));
    }
}

// A change that fails at any write or flush is not made: afterwards, and after the next
// opening (which finishes a change whose row stayed), the archive and the stock book are
// byte for byte as before, so that trying again moves the stock once.
TEST_F(JournalTest, AChangeThatFailsAtAnyStepLeavesArchiveAndBookAsTheyWere) {
    // The steps of a change, in order; the dry run below checks that it takes these.
    struct Step {
        const char* what;
        int at;
    };
    const Step steps[] = {
        {"the previous card's flush", 1},
        {"the row's write", 2},
        {"the row's flush", 3},
        {"the card's write", 4},
    };
    const std::vector<std::string> expectedSteps{"fsync", "write", "fdatasync", "write"};
    // An overwrite and an append, each with a stock book already there and as its first row.
    struct Shape {
        const char* what;
        bool appended;
        bool firstRow;
    };
    const Shape shapes[] = {{"overwrite", false, false},
                            {"append", true, false},
                            {"first overwrite", false, true},
                            {"first append", true, true}};
    const recordtype moved = WithStock(Card("A", "10"), "15");
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const auto prepare = [&] {
            QFile::remove(archive());
            QFile::remove(journal());
            save(std::nullopt, Card("A", "10"));
            if (shape.firstRow) QFile::remove(journal());
        };
        const auto change = [&](WritePort* port) {
            ArchiveFile f(archive(), port);
            OpenArchive(f);
            return WriteCard(f, shape.appended ? std::nullopt : std::optional<qint64>(1), moved,
                             Intent::Save, QStringLiteral("DDT 4"), kMorning);
        };
        {
            prepare();
            StepFailingPort dryRun;
            change(&dryRun);
            EXPECT_EQ(dryRun.steps(), expectedSteps);
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            prepare();
            const QByteArray archiveBefore = archiveBytes();
            const QByteArray journalBefore = journalBytes();

            StepFailingPort port(step.at);
            try {
                change(&port);
                ADD_FAILURE() << "the change was reported made";
            } catch (const ArchiveError& e) {
                EXPECT_NE(e.systemError(), 0);
            }
            EXPECT_EQ(archiveBytes(), archiveBefore);
            EXPECT_EQ(journalBytes(), journalBefore);
            // The next opening finishes nothing either.
            EXPECT_EQ(cards(), 1);
            EXPECT_EQ(archiveBytes(), archiveBefore);
            EXPECT_EQ(journalBytes(), journalBefore);

            // Trying again makes the change once.
            change(nullptr);
            const std::vector<JournalRow> rows = ReadJournal(archive());
            ASSERT_EQ(rows.size(), shape.firstRow ? 1u : 2u);
            EXPECT_EQ(rows.back().causale, QStringLiteral("DDT 4"));
            EXPECT_EQ(cards(), shape.appended ? 2 : 1);
            EXPECT_EQ(cardAt(shape.appended ? 2 : 1).bytes(), moved.bytes());
        }
    }
}

// The disk fills up while the row goes into the stock book: wherever the write stops, in a
// new book's heading or anywhere in the row up to its line feed, the change is reported
// failed with the system's reason, the book keeps no part of the row, the card is as it
// was, and the next opening has nothing to finish.
TEST_F(JournalTest, ARowTheDiskCutsShortLeavesNoTrace) {
    const recordtype moved = WithStock(Card("A", "10"), "15");
    const auto prepare = [&](bool firstRow) {
        QFile::remove(archive());
        QFile::remove(journal());
        save(std::nullopt, Card("A", "10"));
        if (firstRow) QFile::remove(journal());
    };
    // The length of the change's row, from the change made once.
    prepare(false);
    const qint64 before = journalBytes().size();
    save(1, moved, Intent::Save, QStringLiteral("DDT 4"));
    const qint64 row = journalBytes().size() - before;
    const qint64 heading = JournalHeading().size();
    struct Case {
        const char* what;
        bool firstRow;
        qint64 limit; // bytes the disk still takes
    };
    const Case cases[] = {
        {"nothing of the row", false, 0},
        {"one byte of the row", false, 1},
        {"half the row", false, row / 2},
        {"all of the row but its line feed", false, row - 1},
        {"half the heading of a new book", true, heading / 2},
        {"the heading of a new book alone", true, heading},
        {"a new book without the row's line feed", true, heading + row - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.firstRow);
        const QByteArray archiveBefore = archiveBytes();
        const QByteArray journalBefore = journalBytes();
        {
            FailingWritePort port(c.limit);
            ArchiveFile f(archive(), &port);
            OpenArchive(f);
            try {
                WriteCard(f, 1, moved, Intent::Save, QStringLiteral("DDT 4"), kMorning);
                ADD_FAILURE() << "the change was reported made";
            } catch (const ArchiveError& e) {
                EXPECT_EQ(e.systemError(), ENOSPC);
            }
        }
        EXPECT_EQ(archiveBytes(), archiveBefore);
        EXPECT_EQ(journalBytes(), journalBefore);
        EXPECT_EQ(cardAt(1).bytes(), Card("A", "10").bytes()); // an opening, which finishes nothing
        EXPECT_EQ(journalBytes(), journalBefore);

        // With room on the disk the same change is made once.
        save(1, moved, Intent::Save, QStringLiteral("DDT 4"));
        const std::vector<JournalRow> rows = ReadJournal(archive());
        ASSERT_EQ(rows.size(), c.firstRow ? 1u : 2u);
        EXPECT_EQ(rows.back().variation, 5);
        EXPECT_EQ(cardAt(1).bytes(), moved.bytes());
    }
}

// A backup holds the shared lock while it copies the archive. Opening the archive to read a
// card goes on meanwhile; only a change a crash left unfinished waits to be finished under
// the exclusive lock, once the copy is done.
TEST_F(JournalTest, OpeningWaitsForTheSharedLockOnlyWithACrashToFinish) {
    using namespace std::chrono_literals;
    save(std::nullopt, Card("A", "10"));
    ArchiveFile copying(archive());
    OpenArchive(copying);
    copying.whileShared([&] {
        auto code = std::async(std::launch::async, [&] { return cardAt(1).get(Field::varCodice); });
        ASSERT_EQ(code.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(Trim(code.get()), "A");
    });

    {
        // The row is on the disk, the card not yet.
        CrashingPort port(kCardWrite, CrashingPort::Keep::Nothing);
        ArchiveFile f(archive(), &port);
        OpenArchive(f);
        EXPECT_THROW(WriteCard(f, 1, Card("B", "12"), Intent::Save, {}, kMorning), Crash);
    }
    std::future<QString> code;
    copying.whileShared([&] {
        code = std::async(std::launch::async, [&] { return cardAt(1).get(Field::varCodice); });
        EXPECT_EQ(code.wait_for(300ms), std::future_status::timeout);
    });
    EXPECT_EQ(Trim(code.get()), "B");
}

TEST_F(JournalTest, RecoveryRemovesATornHeadingAndLeavesAHandEditedLineAlone) {
    save(std::nullopt, Card("A", "1"));
    writeJournal("Data;Ora;Sch");
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(journalBytes(), QByteArray());
    save(1, Card("A", "3"));
    EXPECT_EQ(journalBytes().count('\n'), 2);

    const QByteArray edited = journalBytes() + "una riga scritta a mano\n";
    writeJournal(edited);
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(journalBytes(), edited);
}

// Writers killed at random moments, with no warning: afterwards every card's stock is the
// sum of its journal's changes.
TEST_F(JournalTest, WritersKilledAtRandomLeaveStockAndJournalAgreeing) {
    for (int i = 0; i < 5; ++i)
        save(std::nullopt, Card(QStringLiteral("C%1").arg(i), "0"));
    std::mt19937 random(20261215);
    for (int round = 0; round < 25; ++round) {
        const unsigned seed = static_cast<unsigned>(random()); // 32 bits
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::mt19937 own(seed);
            for (;;) {
                const qint64 slot = 1 + own() % 5;
                ArchiveFile f(archive());
                OpenArchive(f);
                recordtype card;
                f.seek(slot - 1);
                f.read(card);
                const qint64 stock = StockOf(card.get(Field::varGiacenza));
                const int move = int(own() % 21) - 10;
                card.set(Field::varGiacenza, QString::number(stock + move));
                WriteCard(f, slot, card, Intent::Save, {}, QDateTime::currentDateTime());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 60000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    std::map<qint64, qint64> sums;
    for (const JournalRow& row : ReadJournal(archive()))
        sums[row.slot] += row.variation;
    EXPECT_GT(ReadJournal(archive()).size(), 10u); // the writers did get somewhere
    for (qint64 slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(StockOf(cardAt(slot).get(Field::varGiacenza)), sums[slot]) << slot;
}

TEST_F(JournalTest, UndoTakesTheCardBackToBeforeItsLastChange) {
    const recordtype a = Card("A", "10");
    save(std::nullopt, a);
    save(std::nullopt, Card("B", "2"));
    recordtype edited = WithStock(a, "7");
    edited.set(Field::varMarca, QStringLiteral("Altra"));
    save(1, edited);
    {
        ArchiveFile f(archive());
        OpenArchive(f);
        const auto undone = UndoLastChange(f, 1, kMorning);
        ASSERT_TRUE(undone && undone->row);
        EXPECT_EQ(undone->row->kind, Movement::Annullamento);
        EXPECT_EQ(undone->row->variation, 3);
    }
    EXPECT_EQ(cardAt(1).bytes(), a.bytes());

    // A deleted card comes back.
    save(1, recordtype::blankCard(), Intent::Delete);
    {
        ArchiveFile f(archive());
        OpenArchive(f);
        ASSERT_TRUE(UndoLastChange(f, 1, kMorning));
    }
    EXPECT_EQ(cardAt(1).bytes(), a.bytes());

    // An added card leaves its slot as the blank card; a card with no row stays as it is.
    {
        ArchiveFile f(archive());
        OpenArchive(f);
        ASSERT_TRUE(UndoLastChange(f, 2, kMorning));
        f.append(Card("Z", "1"));
        EXPECT_FALSE(UndoLastChange(f, 3, kMorning));
    }
    EXPECT_EQ(cardAt(2).bytes(), recordtype::blankCard().bytes());
    EXPECT_EQ(cards(), 3);
}

TEST_F(JournalTest, TheArchiveAsOfADayTakesBackTheLaterChanges) {
    // Card Z was in the archive before the journal began; A came on the 1st, B on the 3rd.
    // Z's note holds every character the book escapes or quotes.
    const QString note = QStringLiteral("a|b\\c;\"d\"\r\ne=f");
    recordtype z = Card("Z", "8");
    z.set(Field::varNote, note);
    {
        ArchiveFile f(archive());
        OpenArchive(f);
        f.append(z);
    }
    const QDateTime first(QDate(2026, 1, 1), QTime(10, 0));
    const QDateTime second(QDate(2026, 1, 2), QTime(23, 59, 59));
    const QDateTime third(QDate(2026, 1, 3), QTime(0, 0));
    save(std::nullopt, Card("A", "10"), Intent::Save, {}, first);
    save(2, Card("A", "6", "3,00"), Intent::Save, {}, second);
    save(std::nullopt, Card("B", "1"), Intent::Save, {}, third);
    save(2, Card("A", "1", "3,00"), Intent::Save, {}, third);
    save(1, Card("Z", "9"), Intent::Save, {}, third);

    struct Case {
        QDate day;
        const char* expected; // code:stock:cost of each card
    };
    const Case cases[] = {
        {QDate(2025, 12, 31), "Z:8:2,00"},
        {QDate(2026, 1, 1), "Z:8:2,00 A:10:2,00"},
        {QDate(2026, 1, 2), "Z:8:2,00 A:6:3,00"},
        {QDate(2026, 1, 3), "Z:9:2,00 A:1:3,00 B:1:2,00"},
    };
    for (const Case& c : cases) {
        QStringList got;
        ScanArchiveAsOf(archive(), c.day, [&](const recordtype& r, qint64) {
            got << r.get(Field::varCodice) + ":" + r.get(Field::varGiacenza) + ":" +
                       r.get(Field::varCosto);
            // Z lost its note on the 3rd; before that it had it back whole.
            if (r.get(Field::varCodice) == "Z") {
                EXPECT_EQ(r.get(Field::varNote), c.day < third.date() ? note : QString());
            }
        });
        EXPECT_EQ(got.join(' '), QString::fromLatin1(c.expected)) << c.day.toString().toStdString();
    }
    EXPECT_EQ(JournalStart(archive()), QDate(2026, 1, 1));
}

// The archive as of each day, with the book read in two halves at once and each card put
// back from both, is the archive as it stood at the end of that day: cards changed on many
// days, some added late, before the book begins and after its end.
TEST_F(JournalTest, TheArchiveAsOfEveryDayIsTheArchiveOfThatDay) {
    std::mt19937 random(27);
    const QDate start(2026, 1, 1);
    std::vector<recordtype> now;
    std::map<QDate, QString> atEnd; // each card's code:stock:cost
    const auto shown = [](const recordtype& r) {
        return r.get(Field::varCodice) + ":" + r.get(Field::varGiacenza) + ":" +
               r.get(Field::varCosto);
    };
    for (int day = 0; day < 30; ++day) {
        const QDate d = start.addDays(day);
        const int changes = int(random() % 10);
        for (int k = 0; k < changes; ++k) {
            const QDateTime when(d, QTime(8, 0).addSecs(k * 60));
            const QString stock = QString::number(random() % 50);
            const QString cost = QStringLiteral("%1,00").arg(random() % 9 + 1);
            if (now.empty() || random() % 5 == 0) {
                const recordtype card = Card(QStringLiteral("C%1").arg(now.size() + 1), stock, cost);
                save(std::nullopt, card, Intent::Save, {}, when);
                now.push_back(card);
            } else {
                const size_t i = random() % now.size();
                const recordtype card = Card(now[i].get(Field::varCodice), stock, cost);
                save(qint64(i) + 1, card, Intent::Save, {}, when);
                now[i] = card;
            }
        }
        QStringList cards;
        for (const recordtype& r : now)
            cards << shown(r);
        atEnd[d] = cards.join(' ');
    }
    ASSERT_GT(now.size(), 5u);
    for (int day = -1; day <= 31; ++day) {
        const QDate d = start.addDays(day);
        QStringList got;
        ScanArchiveAsOf(archive(), d, [&](const recordtype& r, qint64) { got << shown(r); });
        const QString expected = day < 0 ? QString() : atEnd[std::min(d, start.addDays(29))];
        EXPECT_EQ(got.join(' '), expected) << d.toString().toStdString();
    }
}

} // namespace

namespace {

// A long stock book as another copy of the program may have written it: rows of nine
// cards in turn, row i of card i % 9 + 1 with the reason "r<i>".
QByteArray LongJournal(int rows) {
    QByteArray bytes = "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale;Prima;Dopo\n";
    for (int i = 0; i < rows; ++i) {
        const QByteArray slot = QByteArray::number(i % 9 + 1);
        bytes += "02/03/2026;09:15:30;" + slot + ";ARTICOLO-CON-UN-CODICE-LUNGO-" + slot +
                 ";Carico;+1;" + QByteArray::number(i + 1) + ";r" + QByteArray::number(i) +
                 ";Giacenza=" + QByteArray::number(i) + ";Giacenza=" + QByteArray::number(i + 1) +
                 "\n";
    }
    return bytes;
}

} // namespace

// The rows of one card are read a few megabytes at a time: none is lost or cut where a
// block ends, the reading says how far it has got, and it can be called off.
TEST_F(JournalTest, OneCardsRowsAreReadABlockAtATime) {
    writeJournal(LongJournal(90000));
    const qint64 size = QFileInfo(journal()).size();
    ASSERT_GT(size, 8 << 20); // three blocks, the last one short
    ASSERT_LT(size, 12 << 20);

    std::vector<qint64> heard;
    const std::optional<std::vector<JournalRow>> rows =
        JournalRowsOf(archive(), 5, [&](qint64 read, qint64 total) {
            EXPECT_EQ(total, size);
            heard.push_back(read);
            return true;
        });
    ASSERT_TRUE(rows);
    // Two pieces are read at a time: the reading is heard after each two.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), 0);
    EXPECT_EQ(heard.back(), size);
    for (size_t k = 1; k + 1 < heard.size(); ++k)
        EXPECT_EQ(heard[k], qint64(k) * 2 * kJournalPiece);
    EXPECT_EQ(rows->size(), 10000u);
    // Card n has the rows n - 1, n + 8, n + 17, ...: 10000 of them, each whole, whichever
    // of them a block's end cut.
    for (int slot = 1; slot <= 9; ++slot) {
        SCOPED_TRACE(slot);
        const std::vector<JournalRow> got = JournalRowsOf(archive(), slot).value();
        ASSERT_EQ(got.size(), 10000u);
        for (size_t k = 0; k < got.size(); ++k) {
            const JournalRow& r = got[k];
            const qint64 i = slot - 1 + 9 * qint64(k);
            if (r.slot != slot || r.causale != QStringLiteral("r%1").arg(i) || r.stock != i + 1 ||
                r.code != QStringLiteral("ARTICOLO-CON-UN-CODICE-LUNGO-%1").arg(slot)) {
                ADD_FAILURE() << "row " << k << ": slot " << r.slot << ", "
                              << r.causale.toStdString();
                break;
            }
        }
    }

    // Called off after the first block: nothing.
    int steps = 0;
    EXPECT_FALSE(JournalRowsOf(archive(), 5, [&](qint64, qint64) { return ++steps < 2; }));
    EXPECT_EQ(steps, 2);

    // No stock book: no rows, read at once.
    QFile::remove(journal());
    heard.clear();
    const auto none = JournalRowsOf(archive(), 5, [&](qint64 read, qint64 total) {
        heard.push_back(read);
        EXPECT_EQ(total, 0);
        return true;
    });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(heard, std::vector<qint64>{0});
}

// The book is read in pieces and its lines split where they lie: wherever a piece ends, in
// a line, between a carriage return and its line feed, or after a line longer than a
// piece, every whole line comes out once, as it stands, without its line break; a last line
// still being written is not a line yet. Taken two at a time, the pieces give the lines in
// the book's order once each is done, and the reading is heard to the end; in two halves,
// the first half's lines and then the second's, however the halves share the rows.
TEST_F(JournalTest, LinesAreWholeWhereverABlockEnds) {
    const QByteArray longLine(300, 'x');
    struct Case {
        const char* name;
        QByteArray book;
        std::vector<QByteArray> lines;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"one line cut short", "01/01/2026;08:00", {}},
        {"line feeds", "a;b\nccc\n\nd\n", {"a;b", "ccc", "", "d"}},
        {"carriage returns", "a\r\nb\r\r\n\r\nc\rd\n", {"a", "b\r", "", "c\rd"}},
        {"a long line", "h\n" + longLine + "\nt\r\npartial", {"h", longLine, "t"}},
        {"dated rows",
         "Data;Ora\n01/01/2026;a\n01/01/2026;b\n02/01/2026;c\n05/01/2026;d\n03/01/2026;e\n",
         {"Data;Ora", "01/01/2026;a", "01/01/2026;b", "02/01/2026;c", "05/01/2026;d",
          "03/01/2026;e"}},
    };
    for (const Case& c : cases) {
        writeJournal(c.book);
        for (const qsizetype block : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7),
                                      qsizetype(64), kJournalPiece}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            std::vector<QByteArray> made[2], pieces;
            std::vector<qint64> heard;
            EXPECT_TRUE(ForEachJournalPiece(
                archive(),
                [&](QByteArrayView lines, int worker) {
                    ForEachLine(lines, [&](QByteArrayView line) {
                        made[worker].push_back(line.toByteArray());
                    });
                },
                [&](int worker) {
                    pieces.insert(pieces.end(), made[worker].begin(), made[worker].end());
                    made[worker].clear();
                },
                [&](qint64 read, qint64 total) {
                    EXPECT_EQ(total, c.book.size());
                    heard.push_back(read);
                    return true;
                },
                block));
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.back(), c.book.size());
            EXPECT_EQ(pieces, c.lines);

            for (const int busyAfter : {0, 20260101, 20260102, 20260104, 20261231}) {
                SCOPED_TRACE(busyAfter);
                std::vector<QByteArray> halves[2];
                ForEachJournalHalf(
                    archive(),
                    [&](QByteArrayView lines, int half) {
                        ForEachLine(lines, [&](QByteArrayView line) {
                            halves[half].push_back(line.toByteArray());
                        });
                    },
                    busyAfter, block);
                halves[0].insert(halves[0].end(), halves[1].begin(), halves[1].end());
                EXPECT_EQ(halves[0], c.lines);
            }
        }
    }
    QFile::remove(journal());
    int lines = 0;
    EXPECT_TRUE(ForEachJournalPiece(
        archive(), [&](QByteArrayView bytes, int) { ForEachLine(bytes, [&](QByteArrayView) { ++lines; }); },
        [](int) {}));
    EXPECT_EQ(lines, 0);
}

// A failure while a piece is read or worked, on either thread, reaches the caller once the
// other thread has stopped; a pass called off stops both.
TEST_F(JournalTest, TheTwoThreadedPassesHandTheirFailuresToTheCaller) {
    writeJournal(LongJournal(20000));
    for (const int failing : {0, 1}) {
        SCOPED_TRACE(failing);
        int done = 0;
        EXPECT_THROW(ForEachJournalPiece(
                         archive(),
                         [&](QByteArrayView, int worker) {
                             if (worker == failing) throw ArchiveError("piece refused");
                         },
                         [&](int) { ++done; }, {}, 4096),
                     ArchiveError);
        EXPECT_EQ(done, 0);
        EXPECT_THROW(ForEachJournalHalf(
                         archive(),
                         [&](QByteArrayView, int half) {
                             if (half == failing) throw ArchiveError("half refused");
                         },
                         0, 4096),
                     ArchiveError);
    }
    // Halves met wherever the rows after a day begin, with a book long enough to look for
    // that place: every line once, in order.
    std::vector<QByteArray> all;
    ForEachLine(ReadJournalBytes(archive()),
                [&](QByteArrayView line) { all.push_back(line.toByteArray()); });
    for (const int busyAfter : {0, 20260301, 20260302}) {
        SCOPED_TRACE(busyAfter);
        std::vector<QByteArray> halves[2];
        ForEachJournalHalf(
            archive(),
            [&](QByteArrayView lines, int half) {
                ForEachLine(lines,
                            [&](QByteArrayView line) { halves[half].push_back(line.toByteArray()); });
            },
            busyAfter, 4096);
        EXPECT_FALSE(halves[0].empty());
        EXPECT_FALSE(halves[1].empty());
        halves[0].insert(halves[0].end(), halves[1].begin(), halves[1].end());
        EXPECT_EQ(halves[0], all);
    }
    int pieces = 0, heard = 0;
    EXPECT_FALSE(ForEachJournalPiece(
        archive(), [&](QByteArrayView, int) { ++pieces; }, [&](int) {},
        [&](qint64, qint64) { return ++heard < 3; }, 4096));
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(pieces, 4); // two pairs
}

// Pieces worked two at a time: every piece once, each pair at once or, when the second
// thread is late, both on the calling thread; never one worker's number on two threads at
// once; done on the calling thread in order; and false from done ends the pass there.
TEST(InPairsOnTwoThreads, EveryPieceOnceAndInOrderWhicheverThreadWorksIt) {
    const std::thread::id caller = std::this_thread::get_id();
    const auto spin = [](int micros) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    // Even pieces at once (the second thread is often late) or slower than the odd ones.
    for (const int evenMicros : {0, 100}) {
        SCOPED_TRACE(evenMicros);
        constexpr qint64 kCount = 1001;
        std::vector<std::atomic<int>> worked(kCount);
        std::atomic<int> busy[2] = {0, 0};
        std::vector<qint64> order;
        EXPECT_TRUE(InPairsOnTwoThreads(
            kCount,
            [&](qint64 piece, int worker) {
                EXPECT_EQ(worker, piece % 2);
                if (busy[worker].fetch_add(1) != 0) ADD_FAILURE() << "worker " << worker << " twice";
                if (worker == 0) {
                    EXPECT_EQ(std::this_thread::get_id(), caller);
                }
                spin(worker == 0 ? evenMicros : 20);
                ++worked[size_t(piece)];
                busy[worker].fetch_sub(1);
            },
            [&](qint64 piece, int) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(worked[size_t(piece)].load(), 1) << piece;
                order.push_back(piece);
                return true;
            }));
        ASSERT_EQ(order.size(), size_t(kCount));
        for (qint64 k = 0; k < kCount; ++k)
            EXPECT_EQ(order[size_t(k)], k);
    }
    std::atomic<qint64> last{-1};
    EXPECT_FALSE(InPairsOnTwoThreads(
        10,
        [&](qint64 piece, int) {
            qint64 seen = last.load();
            while (piece > seen && !last.compare_exchange_weak(seen, piece)) {
            }
        },
        [&](qint64 piece, int) { return piece < 5; }));
    EXPECT_EQ(last.load(), 5);
}

// A line's columns, quotes kept: a ";" inside quotes is no separator wherever it falls, in
// the first sixteen bytes or past them, and the split stops at the last column wanted.
TEST(JournalColumns, SplitAtTheSeparatorsOutsideQuotes) {
    struct Case {
        QByteArray line;
        int wanted;
        std::vector<QByteArray> columns;
    };
    const QByteArray pad(20, 'p');
    const std::vector<Case> cases = {
        {"", 3, {""}},
        {"a;b;c", 3, {"a", "b", "c"}},
        {"a;b;c;d", 2, {"a", "b"}},
        {"a;b;", 5, {"a", "b", ""}},
        {"\"x;y\";b", 3, {"\"x;y\"", "b"}},
        {pad + ";\"x;y\";" + pad + ";z", 4, {pad, "\"x;y\"", pad, "z"}},
        {"0123456789abcd;\"e;f\"\"g;h\";i", 3, {"0123456789abcd", "\"e;f\"\"g;h\"", "i"}},
        {pad + pad + ";" + pad + ";" + pad, 2, {pad + pad, pad}},
        {"a;\"open;" + pad + ";" + pad, 3, {"a", "\"open;" + pad + ";" + pad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        JournalColumns col;
        const int n = SplitJournalColumns(c.line, col, c.wanted);
        std::vector<QByteArray> got;
        for (int i = 0; i < n; ++i)
            got.push_back(col[size_t(i)].toByteArray());
        EXPECT_EQ(got, c.columns);
    }
}

// ---------------------------------------------------------------------------------------
// Batches

namespace {

// The cards the stock book builds from nothing, row by row: an archive the book agrees
// with holds exactly these.
std::vector<recordtype> Replayed(const std::vector<JournalRow>& rows) {
    std::vector<recordtype> cards;
    for (const JournalRow& row : rows) {
        if (row.appended) {
            if (cards.size() < size_t(row.slot)) cards.resize(size_t(row.slot));
            cards[size_t(row.slot - 1)] = recordtype();
        }
        for (const FieldChange& c : row.changes)
            cards[size_t(row.slot - 1)].set(c.field, c.after);
    }
    return cards;
}

using Bytes = std::array<unsigned char, kRecordSize>;

class BatchTest : public JournalTest {
protected:
    // Two cards, A and B, each with its row.
    void prepare() {
        QFile::remove(archive());
        QFile::remove(journal());
        save(std::nullopt, Card("A", "10"));
        save(std::nullopt, Card("B", "5"));
    }
    // An overwrite, an append, the same slot twice and the appended card changed again.
    std::vector<CardChange> batch() const {
        return {{1, Card("A", "12")},
                {std::nullopt, Card("C", "1")},
                {2, Card("B", "7")},
                {2, WithStock(Card("B", "7", "3,00"), "9")},
                {3, Card("C", "4")}};
    }
    // The cards the batch leaves.
    std::vector<Bytes> batchDone() const {
        return {Card("A", "12").bytes(), WithStock(Card("B", "7", "3,00"), "9").bytes(),
                Card("C", "4").bytes()};
    }
    std::vector<Bytes> stored() const {
        std::vector<Bytes> out;
        for (qint64 slot = 1; slot <= cards(); ++slot)
            out.push_back(cardAt(slot).bytes());
        return out;
    }
    std::vector<WriteResult> run(WritePort* port) const {
        ArchiveFile f(archive(), port);
        OpenArchive(f);
        return WriteCards(f, batch(), QStringLiteral("Importazione listino.csv"), kMorning);
    }
    bool markLeft() const { return QFileInfo::exists(dir_.filePath("Movimenti.csv.lotto")); }
};

} // namespace

TEST_F(BatchTest, WritesEveryCardWithItsRowAndChecksEachExpectedCard) {
    prepare();
    std::vector<CardChange> changes = batch();
    // Expected against the slot as the batch has it so far: the second change of slot 2
    // expects the first one's card, a change expecting the stored B does not go ahead.
    changes[3].expected = Card("B", "7");
    changes.push_back({2, Card("X", "0"), Intent::Save, Card("B", "5")});
    changes.push_back({1, Card("A", "12")}); // as it is: no row
    ArchiveFile f(archive());
    OpenArchive(f);
    const std::vector<WriteResult> results = WriteCards(f, changes, "Importazione", kMorning);
    f.close();

    struct Expected {
        qint64 slot;
        bool row;
        bool changedElsewhere;
    };
    const Expected expected[] = {{1, true, false}, {3, true, false}, {2, true, false},
                                 {2, true, false}, {3, true, false}, {2, false, true},
                                 {1, false, false}};
    ASSERT_EQ(results.size(), std::size(expected));
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].slot, expected[i].slot);
        EXPECT_EQ(results[i].row.has_value(), expected[i].row);
        EXPECT_EQ(results[i].changedElsewhere, expected[i].changedElsewhere);
    }
    EXPECT_EQ(stored(), batchDone());
    const std::vector<JournalRow> rows = ReadJournal(archive());
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[3].kind, Movement::Inserimento);
    EXPECT_TRUE(rows[3].appended);
    EXPECT_EQ(rows[4].kind, Movement::Carico);
    EXPECT_EQ(rows[5].kind, Movement::Modifica);
    EXPECT_EQ(rows[6].slot, 3);
    EXPECT_EQ(rows[6].variation, 3);
    EXPECT_EQ(rows[6].causale, "Importazione");
    std::vector<Bytes> replayed;
    for (const recordtype& r : Replayed(rows))
        replayed.push_back(r.bytes());
    EXPECT_EQ(replayed, batchDone());
    EXPECT_FALSE(markLeft());
    // A batch beginning the book writes its heading, and a slot past the end is refused
    // before anything is written.
    QFile::remove(journal());
    const QByteArray archiveBefore = archiveBytes();
    ArchiveFile g(archive());
    OpenArchive(g);
    EXPECT_THROW(WriteCards(g, {{1, Card("A", "1")}, {5, Card("Z", "1")}}, {}, kMorning),
                 ArchiveError);
    EXPECT_EQ(archiveBytes(), archiveBefore);
    EXPECT_EQ(journalBytes(), "<none>");
    WriteCards(g, {{1, Card("A", "1")}}, {}, kMorning);
    EXPECT_TRUE(journalBytes().startsWith(JournalHeading()));
    EXPECT_EQ(ReadJournal(archive()).size(), 1u);
}

// A batch killed at any of its writes and flushes, whatever part of the write reached the
// disk: the next opening leaves all of its cards old or all new, the stock book agreeing
// with the archive, and running it again finishes it.
TEST_F(BatchTest, AKillAtAnyStepLeavesEveryCardOldOrNewAndTheBookAgreeing) {
    const std::vector<std::string> expectedSteps{
        "fsync",     // the last change's cards
        "write",     // the mark
        "fdatasync", // its flush
        "write",     // the rows
        "fdatasync", // their flush
        "write",     // the cards of slots 1 to 3, one after another in one write
        "fsync"};    // their flush
    {
        prepare();
        StepFailingPort dryRun;
        run(&dryRun);
        EXPECT_EQ(dryRun.steps(), expectedSteps);
    }
    using Keep = CrashingPort::Keep;
    for (int at = 1; at <= int(expectedSteps.size()); ++at) {
        for (const Keep keep : {Keep::Nothing, Keep::Half, Keep::All}) {
            SCOPED_TRACE(testing::Message() << "step " << at << ", kept " << int(keep));
            prepare();
            const std::vector<Bytes> before = stored();
            const QByteArray bookBefore = journalBytes();
            CrashingPort port(at, keep);
            EXPECT_THROW(run(&port), Crash);

            const std::vector<Bytes> after = stored(); // opened: recovered
            EXPECT_FALSE(markLeft());
            const bool made = after == batchDone();
            if (!made) {
                EXPECT_EQ(after, before);
                EXPECT_EQ(journalBytes(), bookBefore);
            }
            // The batch is made once its rows are all in the book (a killed program leaves
            // what it wrote to the system): from their write kept whole on.
            EXPECT_EQ(made, at > 4 || (at == 4 && keep == Keep::All));
            std::vector<Bytes> replayed;
            for (const recordtype& r : Replayed(ReadJournal(archive())))
                replayed.push_back(r.bytes());
            EXPECT_EQ(replayed, after);

            if (!made) run(nullptr);
            EXPECT_EQ(stored(), batchDone());
            EXPECT_EQ(ReadJournal(archive()).size(), 7u);
        }
    }
}

// A batch that fails at any write or flush (a full disk, a pulled stick) is taken back whole:
// the archive and the stock book are byte for byte as before, and stay so on the next
// opening.
TEST_F(BatchTest, ABatchThatFailsAtAnyStepIsTakenBackWhole) {
    int steps = 0;
    {
        prepare();
        StepFailingPort dryRun;
        run(&dryRun);
        steps = int(dryRun.steps().size());
    }
    ASSERT_EQ(steps, 7);
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE(testing::Message() << "step " << at);
        prepare();
        const QByteArray archiveBefore = archiveBytes();
        const QByteArray bookBefore = journalBytes();
        StepFailingPort port(at);
        try {
            run(&port);
            ADD_FAILURE() << "the batch was reported made";
        } catch (const ArchiveError& e) {
            EXPECT_NE(e.systemError(), 0);
        }
        EXPECT_EQ(archiveBytes(), archiveBefore);
        EXPECT_EQ(journalBytes(), bookBefore);
        EXPECT_FALSE(markLeft());
        EXPECT_EQ(cards(), 2);
        EXPECT_EQ(archiveBytes(), archiveBefore);
        EXPECT_EQ(journalBytes(), bookBefore);
    }
}
