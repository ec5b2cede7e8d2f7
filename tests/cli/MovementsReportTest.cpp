// The movements command's report of the stock book, read straight from the file.

#include "support/TempFolder.h"

#include "archive/JournalWrite.h"
#include "cli/MovementsReport.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using archive::Field;
using archive::recordtype;

namespace {

// Brand and cost are fixed, so the cards differ only in code and stock, and the stock is what the
// expected Variazione and Giacenza columns follow.
recordtype Card(const QString& code, const QString& stock) {
    recordtype r;
    r.set(Field::varCodice, code);
    r.set(Field::varMarca, QStringLiteral("Acme"));
    r.set(Field::varCosto, QStringLiteral("2,00"));
    r.set(Field::varGiacenza, stock);
    return r;
}

// Without a slot the card is added as a new one; with a slot, counted from 1, that card is
// rewritten. The archive is opened anew on each call, and the fixed hour gives every row the same
// Ora, 08:00:00.
void Save(const TempFolder& folder, std::optional<qint64> slot, const recordtype& card,
          const QString& causale, const QDate& day) {
    archive::ArchiveFile file(folder.archivePath());
    archive::OpenArchive(file);
    archive::WriteCard(file, slot, card, archive::Intent::Save, causale,
                       QDateTime(day, QTime(8, 0)));
}

TEST(MovementsReport, KeepsTheFirstEightColumnsOfTheRowsAsked) {
    TempFolder folder;
    Save(folder, std::nullopt, Card("A", "10"), {}, QDate(2026, 1, 1));
    Save(folder, std::nullopt, Card("B;2", "1"), "Importazione x.csv", QDate(2026, 1, 2));
    // Card 1 goes from 10 to 7, so r3 expects a Scarico of -3 with 7 left.
    Save(folder, 1, Card("A", "7"), "vendita", QDate(2026, 1, 3));
    const QByteArray heading = "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale\n";
    const QByteArray r1 = "01/01/2026;08:00:00;1;A;Inserimento;10;10;\n";
    // The code holds the column separator, so it must come out in quotes.
    const QByteArray r2 = "02/01/2026;08:00:00;2;\"B;2\";Inserimento;1;1;Importazione x.csv\n";
    const QByteArray r3 = "03/01/2026;08:00:00;1;A;Scarico;-3;7;vendita\n";
    struct Case {
        cli::MovementFilter filter;
        QByteArray expected;
    };
    // An empty code selects every card and a null date leaves that end open. Both ends are
    // inclusive: from 2 to 2 January still yields r2.
    const Case cases[] = {
        {{}, heading + r1 + r2 + r3},
        {{"A", {}, {}}, heading + r1 + r3},
        {{" A ", {}, {}}, heading + r1 + r3}, // the code as a card box holds it
        {{"B;2", {}, {}}, heading + r2},
        {{"", QDate(2026, 1, 2), QDate(2026, 1, 2)}, heading + r2},
        {{"A", QDate(2026, 1, 2), {}}, heading + r3},
        {{"", {}, QDate(2026, 1, 1)}, heading + r1},
        {{"nessuno", {}, {}}, heading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.code.toStdString());
        EXPECT_EQ(cli::MovementsCsv(folder.archivePath(), c.filter), c.expected);
    }
    // With the journal gone but the archive still there, the report is the heading alone.
    ASSERT_TRUE(QFile::remove(folder.file("Movimenti.csv")));
    EXPECT_EQ(cli::MovementsCsv(folder.archivePath(), {}), heading);
}

} // namespace
