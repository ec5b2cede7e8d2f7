// The stock book from the command line: goods in and out by code, the movements, the
// inventory at a past day and undo, run as a separate process.

#include "support/CliRun.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using archive::Field;
using archive::recordtype;

namespace {

CliRun Cli(const TempFolder& folder, const QStringList& command) {
    return RunCliIn(folder, command);
}

recordtype Card(const char* code, const char* stock, const char* cost, const char* value) {
    recordtype r;
    r.set(Field::varCodice, QString::fromUtf8(code));
    r.set(Field::varTipologia, QStringLiteral("Viteria"));
    r.set(Field::varGiacenza, QString::fromUtf8(stock));
    r.set(Field::varCosto, QString::fromUtf8(cost));
    r.set(Field::varValore, QString::fromUtf8(value));
    r.set(Field::varSottoscorta, QStringLiteral("0"));
    r.set(Field::varPercIva, QStringLiteral("0"));
    r.set(Field::varPrezzo, QStringLiteral("0,00"));
    r.set(Field::varPrezzo_con_Iva, QStringLiteral("0,00"));
    return r;
}

QByteArray Today() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
}

// The movements printed, with the time column blanked (it is the clock's).
QByteArray WithoutTimes(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QList<QByteArray> cols = lines[i].split(';');
        if (cols.size() > 1) cols[1] = "hh";
        lines[i] = cols.join(';');
    }
    return lines.join('\n');
}

class MovementsCli : public testing::Test {
protected:
    // An archive from before the journal: the screw in two cards (the second is the one
    // that counts), and a nut.
    void SetUp() override {
        folder.writeCards({Card("VITE", "1", "1,00", "1,00"), Card("DADO", "4", "0,50", "2,00"),
                           Card("VITE", "10", "0,20", "2,00")});
    }
    TempFolder folder;
};

// The stock the card of slot 3 shows.
QByteArray StockOfSlot3(const TempFolder& folder) {
    const CliRun r = RunCliIn(folder, {"scheda", "3"});
    const qsizetype at = r.out.indexOf("\"txtGiacenza\": \"");
    if (r.exitCode != 0 || at < 0) return "<unreadable>";
    const qsizetype from = at + qsizetype(sizeof("\"txtGiacenza\": \"")) - 1;
    return r.out.mid(from, r.out.indexOf('"', from) - from);
}

const QByteArray kMoveNotSaved = "Il movimento non è stato registrato: la scheda e il registro dei "
                                 "movimenti restano com'erano.\n";

TEST_F(MovementsCli, GoodsInAndOutByCodeAreJournalled) {
    CliRun r = Cli(folder, {"carico", "VITE", "5", "--causale", "DDT 123"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, QByteArray("Scheda 3: carico di 5, giacenza 15.\n"));
    EXPECT_EQ(r.err, QByteArray());
    r = Cli(folder, {"scarico", "VITE", "20"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, QByteArray("Scheda 3: scarico di 20, giacenza -5.\n"));
    r = Cli(folder, {"scarico", "DADO", "1", "--causale=vendita; banco"});
    ASSERT_EQ(r.exitCode, 0) << r;

    r = Cli(folder, {"movimenti"});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QByteArray d = Today();
    EXPECT_EQ(WithoutTimes(r.out), "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale\n" + d +
                                       ";hh;3;VITE;Carico;5;15;DDT 123\n" + d +
                                       ";hh;3;VITE;Scarico;-20;-5;\n" + d +
                                       ";hh;2;DADO;Scarico;-1;3;\"vendita; banco\"\n");
    r = Cli(folder, {"movimenti", "--codice", "DADO", "--dal", d, "--al", d});
    EXPECT_EQ(r.out.count('\n'), 2) << r;

    // The card holds the stock and the value of the new stock.
    r = Cli(folder, {"scheda", "3"});
    EXPECT_TRUE(r.out.contains("\"txtGiacenza\": \"-5\"")) << r;
    EXPECT_TRUE(r.out.contains("\"txtValore\": \"-1,00\"")) << r;
}

TEST_F(MovementsCli, WrongUsesAreRefused) {
    struct Case {
        QStringList args;
        int exitCode;
        const char* err;
    };
    const Case cases[] = {
        {{"carico", "NESSUNO", "1"}, 1, "Nessuna scheda ha il codice \"NESSUNO\".\n"},
        {{"carico", "VITE", "0"}, 2, "La quantità deve essere un numero intero positivo: \"0\".\n"},
        {{"scarico", "VITE", "-3"},
         2,
         "La quantità deve essere un numero intero positivo: \"-3\".\n"},
        {{"carico", "VITE", "2,5"},
         2,
         "La quantità deve essere un numero intero positivo: \"2,5\".\n"},
        {{"carico", "VITE"}, 2, "Il comando carico vuole il codice e la quantità.\n"},
        {{"movimenti", "--dal", "31/02/2026"},
         2,
         "La data di --dal deve essere nella forma GG/MM/AAAA: \"31/02/2026\".\n"},
        {{"inventario", "--al", "2026-12-31"},
         2,
         "La data di --al deve essere nella forma GG/MM/AAAA: \"2026-12-31\".\n"},
        {{"annulla", "2"}, 1, "La scheda 2 non ha modifiche registrate da annullare.\n"},
        {{"annulla", "9"}, 1, "La scheda 9 non esiste nell'archivio.\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(folder, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << r;
        EXPECT_TRUE(r.err.startsWith(c.err)) << r;
    }
    EXPECT_FALSE(QFile::exists(folder.file("Movimenti.csv")));
}

TEST_F(MovementsCli, TheInventoryAtADayAndUndo) {
    const CliRun before = Cli(folder, {"inventario"});
    ASSERT_EQ(before.exitCode, 0) << before;
    ASSERT_EQ(Cli(folder, {"carico", "VITE", "5"}).exitCode, 0);

    // Yesterday the stock was what the archive held before the journal began; today it is
    // the archive's.
    const QByteArray yesterday =
        QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    CliRun r = Cli(folder, {"inventario", "--al", yesterday});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, before.out);
    EXPECT_EQ(r.err, "Inventario al " + yesterday + ": i movimenti sono registrati solo dal " +
                         Today() + ", giacenze a quella data.\n");
    r = Cli(folder, {"inventario", "--al", Today()});
    EXPECT_EQ(r.out, Cli(folder, {"inventario"}).out);
    EXPECT_TRUE(r.out.contains("Giac. 15")) << r;
    EXPECT_TRUE(r.out.contains("€ 6,00")) << r; // 1,00 + 2,00 + 3,00

    r = Cli(folder, {"annulla", "3"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(Cli(folder, {"inventario"}).out, before.out);
    r = Cli(folder, {"movimenti", "--codice", "VITE"});
    EXPECT_TRUE(r.out.endsWith(";3;VITE;Annullamento;-5;10;\n")) << r;
}

// The system itself fails one write or flush of a goods-in at a time (strace's fault
// injection, on the real program): each failed run says the movement was not made and leaves
// the card and the stock book as they were, and the run that gets through moves the stock
// once, however many runs failed before it.
TEST_F(MovementsCli, AMovementTheSystemFailsAtAnyStepIsNotMade) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is not installed: run scripts/install-deps.sh";
    ASSERT_EQ(Cli(folder, {"carico", "DADO", "1"}).exitCode, 0); // the stock book is there
    struct Fault {
        const char* call;
        const char* error;
    };
    const Fault faults[] = {{"fdatasync", "EIO"}, {"fsync", "EIO"}, {"pwrite64", "ENOSPC"}};
    qint64 stock = 10;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.call);
        int failed = 0;
        for (int n = 1;; ++n) {
            ASSERT_LE(n, 20) << "the movement never got through";
            const QByteArray archiveBefore = folder.readArchive();
            const QByteArray bookBefore = ReadFile(folder.file("Movimenti.csv"));
            const QString call = QString::fromLatin1(fault.call);
            const CliRun r = RunProgram(
                strace,
                {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                 QStringLiteral("inject=%1:error=%2:when=%3").arg(call, fault.error).arg(n), "--",
                 QStringLiteral(STOCKARO_CLI), "--cartella", folder.path(), "carico", "VITE", "5"},
                QProcessEnvironment::systemEnvironment());
            if (r.exitCode == 0) {
                stock += 5;
                EXPECT_EQ(r.out,
                          "Scheda 3: carico di 5, giacenza " + QByteArray::number(stock) + ".\n");
                EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")).count('\n'),
                          bookBefore.count('\n') + 1);
                break;
            }
            ++failed;
            EXPECT_EQ(r.exitCode, 1) << n << r;
            EXPECT_TRUE(r.err.endsWith(kMoveNotSaved)) << n << r;
            EXPECT_EQ(folder.readArchive(), archiveBefore) << n;
            EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")), bookBefore) << n;
            // Nor does the next opening finish it.
            EXPECT_EQ(StockOfSlot3(folder), QByteArray::number(stock)) << n;
            EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")), bookBefore) << n;
        }
        EXPECT_GT(failed, 0) << "no " << fault.call << " was made to fail";
    }
    EXPECT_EQ(StockOfSlot3(folder), QByteArray::number(stock));
}

// Copies of the program moving the same goods at once: a movement is a difference, so each
// goes onto the card as another copy left it, none is refused or asked about, and the stock
// and the stock book count every one.
TEST_F(MovementsCli, CopiesMovingOneCodeAtOnceAreAllCounted) {
    constexpr int kCopies = 8;
    constexpr int kMovesEach = 250;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
        // Half the copies take 2 in, half 1 out, each in a loop that names every refusal.
        const QString move =
            copy % 2 == 0 ? QStringLiteral("carico VITE 2") : QStringLiteral("scarico VITE 1");
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral("/bin/sh"),
                 {"-c",
                  QStringLiteral("i=0; while [ $i -lt %1 ]; do i=$((i+1)); \"$0\" "
                                 "--cartella \"$1\" %2 >/dev/null 2>&1 || echo RIFIUTATO; "
                                 "done")
                      .arg(kMovesEach)
                      .arg(move),
                  QStringLiteral(STOCKARO_CLI), folder.path()});
        copies.push_back(std::move(p));
    }
    int refused = 0;
    for (auto& p : copies) {
        ASSERT_TRUE(p->waitForFinished(600000)) << "a copy did not finish";
        refused += int(p->readAll().count("RIFIUTATO"));
    }
    EXPECT_EQ(refused, 0);
    const qint64 moves = qint64(kCopies) * kMovesEach;
    EXPECT_EQ(StockOfSlot3(folder), QByteArray::number(10 + moves / 2 * 2 - moves / 2));
    // The heading and one row per movement.
    EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")).count('\n'), moves + 1);
}

// A data folder that may only be read (a colleague's share, a CD, files marked read-only)
// is still read, searched and exported to another folder; a movement there is refused with
// a message that names the folder, and nothing is written.
TEST_F(MovementsCli, AFolderThatMayOnlyBeReadIsReadAndRefusesMovementsNamingIt) {
    // The administrator may write anywhere.
    if (!RunningAsOrdinaryUser()) return;
    ASSERT_EQ(Cli(folder, {"carico", "DADO", "1"}).exitCode, 0); // a stock book as well
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto folderOpen = readOnly | QFileDevice::ExeOwner;
    struct Case {
        const char* what;
        bool folderReadOnly;
    };
    const Case cases[] = {{"read-only folder and files", true}, {"read-only files", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Magazzino.pro", "Movimenti.csv", "unins000.dll"})
            ASSERT_TRUE(QFile::setPermissions(folder.file(name), readOnly));
        if (c.folderReadOnly) {
            ASSERT_TRUE(QFile::setPermissions(folder.path(), folderOpen));
        }
        const QStringList entries = Entries(folder.path());
        const QByteArray archiveBefore = folder.readArchive();
        const QByteArray bookBefore = ReadFile(folder.file("Movimenti.csv"));

        CliRun r = Cli(folder, {"conta"});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_EQ(r.out, "3\n");
        r = Cli(folder, {"scheda", "3"});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.contains("\"txtCodice\": \"VITE\"")) << r;
        r = Cli(folder, {"cerca", "--codice", "VITE"});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.contains("VITE")) << r;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        const QString exported = elsewhere.filePath(QStringLiteral("copia.csv"));
        r = Cli(folder, {"esporta", "--file", exported});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(ReadFile(exported).contains("VITE")) << r;

        for (const char* command : {"carico", "scarico"}) {
            r = Cli(folder, {command, "VITE", "1"});
            EXPECT_EQ(r.exitCode, 1) << r;
            EXPECT_EQ(r.err, "Attenzione: il sistema non permette di scrivere nella cartella dei "
                             "dati \"" +
                                 folder.path().toUtf8() +
                                 "\".\n\nAccertarsi di possedere i privilegi di scrittura in "
                                 "quella cartella e sui suoi file.\n" +
                                 kMoveNotSaved)
                << r;
        }
        r = Cli(folder, {"annulla", "2"});
        EXPECT_EQ(r.exitCode, 1) << r;
        EXPECT_TRUE(r.err.endsWith("L'annullamento non è stato registrato: la scheda e il "
                                   "registro dei movimenti restano com'erano.\n"))
            << r;
        EXPECT_TRUE(r.err.contains("cartella dei dati")) << r;

        EXPECT_EQ(folder.readArchive(), archiveBefore);
        EXPECT_EQ(ReadFile(folder.file("Movimenti.csv")), bookBefore);
        EXPECT_EQ(Entries(folder.path()), entries);
        ASSERT_TRUE(QFile::setPermissions(folder.path(), folderOpen | QFileDevice::WriteOwner));
    }
}

} // namespace

namespace {

const QByteArray kHeading = "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale\n";
const QByteArray kBookHeading =
    "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale;Prima;Dopo\n";

// A row of card 1 with the given reason, its Prima and Dopo after it.
QByteArray BookRow(const QByteArray& causale) {
    return "02/03/2026;08:00:00;1;A;Carico;+1;5;" + causale + ";Giacenza=4;Giacenza=5";
}

} // namespace

// The book goes out as it is read, a line at a time: what reaches the terminal is what the
// whole text made safe would be, line breaks of either kind, control characters, text that
// is not UTF-8 and a last line without its line feed included.
TEST(MovementsOutput, TheBookIsPrintedAsItIsReadAndMadeSafe) {
    const QByteArray prefix = "02/03/2026;08:00:00;1;A;Carico;+1;5;";
    struct Case {
        const char* name;
        QByteArray book;
        QByteArray out;
    };
    const Case cases[] = {
        {"empty book", "", kHeading},
        {"heading only", kBookHeading, kHeading},
        {"no heading", BookRow("x") + "\n", kHeading + prefix + "x\n"},
        {"CRLF", kBookHeading + BookRow("a") + "\r\n" + BookRow("b") + "\r\n",
         kHeading + prefix + "a\n" + prefix + "b\n"},
        {"last row still being written", kBookHeading + BookRow("a") + "\n" + BookRow("b"),
         kHeading + prefix + "a\n"},
        {"control characters", kBookHeading + BookRow("campanello\x07|\x7f|\xc2\x85") + "\n",
         kHeading + prefix + "campanello?|?|?\n"},
        {"accents kept", kBookHeading + BookRow("perch\xc3\xa9") + "\n",
         kHeading + prefix + "perch\xc3\xa9\n"},
        {"not UTF-8", kBookHeading + BookRow("x\xe2\x82") + "\n",
         kHeading + prefix + "x\xef\xbf\xbd\xef\xbf\xbd\n"},
        // A carriage return before a line break goes with it; at the very end it shows.
        {"carriage returns", kBookHeading + BookRow("a\r") + "\n" + BookRow("b\r") + "\n",
         kHeading + prefix + "a\n" + prefix + "b?\n"},
        {"not a row", kBookHeading + "02/03/2026x;08:00:00;1;A;Carico;+1;5;x;y;z\nbreve\n",
         kHeading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.writeCards({});
        WriteFile(folder.file(QStringLiteral("Movimenti.csv")), c.book);
        const CliRun r = Cli(folder, {"movimenti"});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

// A book of several megabytes: every row asked for, in the order of the book, whichever
// block of the reading or of the writing it fell in.
TEST(MovementsOutput, ALongBookComesOutWhole) {
    TempFolder folder;
    folder.writeCards({});
    QByteArray book = kBookHeading;
    QByteArray all = kHeading;
    QByteArray some = kHeading;
    for (int i = 0; i < 120000; ++i) {
        const QByteArray day = i % 3 == 0 ? "01/03/2026" : "02/03/2026";
        const QByteArray eight = day + ";08:00:00;" + QByteArray::number(i % 7 + 1) + ";COD-" +
                                 QByteArray::number(i % 7) + ";Scarico;-1;" +
                                 QByteArray::number(i) + ";riga " + QByteArray::number(i);
        book += eight + ";Giacenza=" + QByteArray::number(i + 1) +
                ";Giacenza=" + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
        all += eight + "\n";
        if (day == "02/03/2026" && i % 7 == 3) some += eight + "\n";
    }
    ASSERT_GT(book.size(), 8 << 20);
    WriteFile(folder.file(QStringLiteral("Movimenti.csv")), book);
    struct Case {
        QStringList args;
        const QByteArray& out;
    };
    const Case cases[] = {{{"movimenti"}, all},
                          {{"movimenti", "--codice", "COD-3", "--dal", "02/03/2026"}, some}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = Cli(folder, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.size(), c.out.size());
        EXPECT_TRUE(r.out == c.out);
    }
}
