// The stock book from the command line: goods in and out by code, the movements, the
// inventory at a past day and undo, run as a separate process.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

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

} // namespace
