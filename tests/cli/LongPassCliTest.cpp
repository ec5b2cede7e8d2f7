// The list commands on an archive of several blocks: the windows they drive report how far
// their pass has got, and none of it reaches the terminal, where nobody can call a pass off.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include "archive/Record.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using archive::Field;

namespace {

constexpr int kCards = 2100; // two whole blocks of the pass and a short one

TEST(LongPassCli, ListsPrintEveryCardAndNothingOfTheirProgress) {
    TempFolder folder;
    std::vector<archive::recordtype> cards;
    for (int i = 0; i < kCards; ++i) {
        archive::recordtype r;
        r.set(Field::varCodice, QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')));
        r.set(Field::varGiacenza, QStringLiteral("1"));
        r.set(Field::varSottoscorta, QStringLiteral("2"));
        r.set(Field::varValore, QStringLiteral("1,00"));
        cards.push_back(r);
    }
    folder.writeCards(cards);

    const struct {
        const char* command;
        QList<QByteArray> tail; // the lines after the items
    } cases[] = {
        {"cerca", {"Il presente elenco contiene 2100 schede."}},
        {"sottoscorta", {}},
        {"inventario", {"€ 2100,00", "Il presente inventario contiene 2100 articoli."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CliRun run = RunCliIn(folder, {QString::fromLatin1(c.command)});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, QByteArray());
        QList<QByteArray> lines = run.out.split('\n');
        ASSERT_EQ(lines.takeLast(), QByteArray()); // the output ends with a line feed
        ASSERT_EQ(lines.size(), kCards + c.tail.size());
        EXPECT_TRUE(lines.first().startsWith("C0000 "));
        EXPECT_TRUE(lines.at(kCards - 1).startsWith("C2099 "));
        EXPECT_EQ(lines.mid(kCards), c.tail);
        EXPECT_FALSE(run.out.contains("Attendere"));
    }
}

} // namespace
