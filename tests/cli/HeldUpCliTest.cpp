// What the program already withstood when it was attacked on purpose, kept as small
// regression tests: copies importing at once, imports and exports killed half-way, and
// archives that are no archive at all.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include <sys/stat.h>

using archive::Field;

namespace {

// A CSV file of `rows` cards coded PREFIX-0 ... with a note that repeats the code.
QString WriteRows(const TempFolder& folder, const QString& prefix, int rows) {
    // The note repeats the code so that CodesIn can tell a record mixed from two cards. Giacenza
    // runs from 0 to 6 and starts again: with prefix C0, row 8 is "C0-8;nota C0-8;1".
    QByteArray csv = "Codice articolo;Note;Giacenza\n";
    for (int i = 0; i < rows; ++i) {
        const QByteArray code = (prefix + QLatin1Char('-') + QString::number(i)).toUtf8();
        csv += code + ";nota " + code + ";" + QByteArray::number(i % 7) + "\n";
    }
    // The prefix names the file too, so imports running side by side each read their own.
    const QString path = folder.file(prefix + QStringLiteral(".csv"));
    WriteFile(path, csv);
    return path;
}

// Returns as soon as the process runs, so that a test can overlap several or kill one half-way.
// The caller owns the process and must keep the pointer while it works, because destroying a
// QProcess kills what it runs.
std::unique_ptr<QProcess> Start(const TempFolder& folder, const QStringList& command) {
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(STOCKARO_CLI), QStringList{"--cartella", folder.path()} + command);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
}

// Every whole record of the archive: its code and note, which must belong together.
std::map<QString, int> CodesIn(const TempFolder& folder) {
    const QByteArray bytes = folder.readArchive();
    std::map<QString, int> seen;
    // Only whole records are read: a shorter tail ends the loop and is not reported here.
    for (qsizetype at = 0; at + archive::kRecordSize <= bytes.size(); at += archive::kRecordSize) {
        archive::recordtype r;
        std::memcpy(r.data(), bytes.constData() + at, archive::kRecordSize);
        const QString code = r.get(Field::varCodice);
        // A mismatch means that the bytes of one record do not come from a single card.
        EXPECT_EQ(r.get(Field::varNote), QStringLiteral("nota ") + code)
            << "record " << at / archive::kRecordSize + 1 << " is damaged";
        ++seen[code];
    }
    return seen;
}

TEST(HeldUp, CopiesImportingAtOnceLoseAndDoubleNoCard) {
    TempFolder folder;
    constexpr int kCopies = 3, kRows = 40;
    std::vector<std::unique_ptr<QProcess>> runs;
    // All the copies are started before any is waited for, otherwise they would run one after
    // another and never compete for the archive.
    for (int c = 0; c < kCopies; ++c)
        runs.push_back(
            Start(folder, {"importa", WriteRows(folder, QStringLiteral("C%1").arg(c), kRows)}));
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }
    const std::map<QString, int> seen = CodesIn(folder);
    // Three copies of 40 rows give 120 different codes. A lost card lowers this number, a doubled
    // one fails the loop below, and the size check rules out a leftover fragment.
    EXPECT_EQ(seen.size(), size_t(kCopies * kRows));
    for (const auto& [code, times] : seen)
        EXPECT_EQ(times, 1) << code.toStdString();
    EXPECT_EQ(folder.readArchive().size(), kCopies * kRows * archive::kRecordSize);
}

TEST(HeldUp, ImportsKilledAtRandomLeaveNoDamagedCard) {
    TempFolder folder;
    // The seed changes with each run, and so do the moments of the kills: a failure seen once may
    // not come back on the next run.
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 6; ++round) {
        // Each round has its own prefix, so a code seen twice later cannot come from two rounds
        // that imported the same row.
        auto p =
            Start(folder, {"importa", WriteRows(folder, QStringLiteral("K%1").arg(round), 400)});
        // The import gets between 20 and 169 ms. The wait after the kill makes sure that the
        // process is gone before the next round starts.
        p->waitForFinished(int(20 + random() % 150));
        p->kill();
        p->waitForFinished();
    }
    // A killed append may leave a fragment after the last whole card: no card, and the
    // next append writes over it. Every whole record is a card as the import made it.
    const std::map<QString, int> seen = CodesIn(folder);
    // How many cards survive is left open, since it depends on when the kill came; only doubles
    // are errors.
    for (const auto& [code, times] : seen)
        EXPECT_EQ(times, 1) << code.toStdString();
    const CliRun more = RunCliIn(folder, {"importa", WriteRows(folder, QStringLiteral("Z"), 2)});
    EXPECT_EQ(more.exitCode, 0) << more;
    EXPECT_EQ(folder.readArchive().size() % archive::kRecordSize, 0);
    // Z-1 is the last row imported. CodesIn steps from the start of the file by whole records, so
    // it finds this code only if the new cards sit on a record boundary.
    EXPECT_EQ(CodesIn(folder).count(QStringLiteral("Z-1")), 1u);
}

TEST(HeldUp, ExportsKilledAtRandomLeaveTheOldFileOrAWholeNewOne) {
    TempFolder folder;
    std::vector<archive::recordtype> cards;
    // The filler gives 3000 cards with 400 characters each, at least 1.2 million in the export, so
    // that a kill after 10 to 209 ms has a chance of falling during the work.
    for (int i = 0; i < 3000; ++i) {
        archive::recordtype r = CardWithCode(QStringLiteral("E-%1").arg(i));
        r.set(Field::varDescrizione, QString(200, QLatin1Char('d')));
        r.set(Field::varNote, QString(200, QLatin1Char('n')));
        cards.push_back(r);
    }
    folder.writeCards(cards);
    const QString file = folder.file(QStringLiteral("Magazzino.xls"));
    const QByteArray old = "<html>export di ieri</html>";
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 5; ++round) {
        // The old file is put back each time, because a round that finished in time has replaced
        // it.
        WriteFile(file, old);
        auto p = Start(folder, {"esporta"});
        p->waitForFinished(int(10 + random() % 200));
        p->kill();
        p->waitForFinished();
        const QByteArray now = ReadFile(file);
        // E-2999 is the last card, so finding it together with both html tags tells a complete
        // export from one cut short.
        EXPECT_TRUE(now == old ||
                    (now.startsWith("<html") && now.endsWith("</html>") && now.contains("E-2999")))
            << "round " << round << ": " << now.size() << " bytes";
    }
}

struct BadArchive {
    const char* name;
    void (*make)(const TempFolder&);
};

void PrintTo(const BadArchive& c, std::ostream* os) {
    *os << c.name;
}

class HeldUpBadArchive : public ::testing::TestWithParam<BadArchive> {};

TEST_P(HeldUpBadArchive, IsAnsweredWithTheAccessMessageAndLeftAsItWas) {
    TempFolder folder;
    GetParam().make(folder);
    const QFileInfo before(folder.archivePath());
    // The commands run in turn on the same folder, so each one also meets whatever the earlier
    // ones left there.
    for (const QStringList& command : {QStringList{"conta"}, QStringList{"scheda", "1"},
                                       QStringList{"cerca"}, QStringList{"esporta"}}) {
        const CliRun r = RunCliIn(folder, command);
        EXPECT_EQ(r.exitCode, 1) << command.join(' ').toStdString() << r;
        EXPECT_TRUE(r.err.contains("Attenzione: il sistema non permette di accedere")) << r;
    }
    const QFileInfo after(folder.archivePath());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(
    , HeldUpBadArchive,
    ::testing::Values(
        BadArchive{"Folder",
                   [](const TempFolder& f) {
                       ASSERT_TRUE(QDir(f.path()).mkdir(QStringLiteral("Magazzino.pro")));
                   }},
        BadArchive{"Fifo",
                   [](const TempFolder& f) {
                       // Opening a FIFO for reading normally waits until someone opens it for
                       // writing, and nobody does here: the program has to answer without waiting.
                       // Mode 0600 lets the owner read and write, so permissions are not what
                       // causes the refusal.
                       ASSERT_EQ(::mkfifo(QFile::encodeName(f.archivePath()).constData(), 0600), 0);
                   }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HeldUp, TruncatedAndRandomArchivesAreReadAsTheyAreAndNeverChanged) {
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Three whole records of noise and 1234 bytes more, so the readers meet both full records and
    // a loose tail.
    QByteArray noise(3 * archive::kRecordSize + 1234, Qt::Uninitialized);
    for (char& c : noise)
        c = char(random());
    for (const QByteArray& bytes : {QByteArray(2000, 'x'), noise}) {
        TempFolder folder;
        folder.writeArchive(bytes);
        for (const QStringList& command : {QStringList{"conta"}, QStringList{"cerca"},
                                           QStringList{"sottoscorta"}, QStringList{"esporta"}}) {
            const CliRun r = RunCliIn(folder, command);
            // What a command makes of such bytes is left open, so 0 and 1 both pass. Only 2, the
            // code for a refused command line, would be wrong.
            EXPECT_NE(r.exitCode, 2) << r;
        }
        // Compared after all four commands: none may trim the tail, pad it or rewrite a record,
        // though "esporta" does write its own file in the same folder.
        EXPECT_EQ(folder.readArchive(), bytes);
    }
}

} // namespace
