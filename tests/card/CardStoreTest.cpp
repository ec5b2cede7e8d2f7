// The store under every path that changes a card: each call says what it came to as a value,
// never by throwing and never through a message.

#include "TempFolder.h"
#include "card/CardStore.h"
#include "card/StockMoves.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using archive::Field;

namespace {

// A card as Save stores it, every number complete.
archive::recordtype Card(const char* code, const char* stock = "0") {
    card::Card c;
    c.setText(Field::varCodice, QString::fromUtf8(code));
    c.setText(Field::varGiacenza, QString::fromUtf8(stock));
    EXPECT_FALSE(card::PrepareForSave(c));
    return c.record();
}

TEST(CardStore, ReadsWritesAndFindsTheLastCardOfACode) {
    TempFolder folder;
    folder.writeCards({Card("A"), Card("B"), Card("A", "9")});
    card::ArchiveStore archiveStore(folder.archivePath());
    card::CardStore& store = archiveStore;

    ASSERT_TRUE(store.count());
    EXPECT_EQ(*store.count(), 3);
    const auto second = store.load(2);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->record.get(Field::varCodice), "B");
    for (const qint64 none : {0, -1, 4}) {
        const auto missing = store.load(none);
        ASSERT_TRUE(missing) << none;
        EXPECT_FALSE(*missing) << none;
    }
    const auto last = store.lastWithCode(QStringLiteral(" A "));
    ASSERT_TRUE(last && *last);
    EXPECT_EQ((*last)->slot, 3);
    const auto unknown = store.lastWithCode(QStringLiteral("Z"));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(*unknown);
    const auto codes = store.codeSlots();
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->value(QStringLiteral("A")), 3);
    EXPECT_EQ(codes->value(QStringLiteral("B")), 2);

    // Called off during the reading: cancelled, not failed.
    const auto stopped = store.lastWithCode(QStringLiteral("A"), [](qint64, qint64) { return false; });
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(stopped.cancelled());

    // A write over a slot that another seat changed meanwhile writes nothing.
    const archive::recordtype seen = Card("B");
    archive::recordtype mine = Card("B", "4");
    ASSERT_TRUE(store.write(2, Card("B", "2"), nullptr, archive::Intent::Save, {}));
    const auto refused = store.write(2, mine, &seen, archive::Intent::Save, {});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->changedElsewhere);
    EXPECT_EQ((*store.load(2))->record.get(Field::varGiacenza), "2");
    const auto appended = store.write(std::nullopt, Card("C"), nullptr, archive::Intent::Save, {});
    ASSERT_TRUE(appended);
    EXPECT_TRUE(appended->inserted);
    EXPECT_EQ(appended->slot, 4);
    // A slot past the end is never written: no gap of empty cards.
    const auto past = store.write(9, Card("Z"), nullptr, archive::Intent::Save, {});
    EXPECT_FALSE(past);
    EXPECT_FALSE(past.cancelled());
    EXPECT_EQ(*store.count(), 4);
}

TEST(CardStore, MovesStockUndoesAndReportsAnArchiveItCannotReach) {
    TempFolder folder;
    archive::recordtype bad = Card("X", "3");
    // Left so by another program: the move cannot read it.
    bad.set(Field::varCosto, QStringLiteral("tanto"));
    folder.writeCards({Card("A", "10"), bad});
    card::ArchiveStore archiveStore(folder.archivePath());
    card::CardStore& store = archiveStore;

    const card::StockMove in = card::MoveStock(store, QStringLiteral("A"), 5, QStringLiteral("DDT"));
    EXPECT_EQ(in.outcome, card::StockMove::Outcome::Saved);
    EXPECT_EQ(in.stock, "15");
    const card::StockMove none = card::MoveStock(store, QStringLiteral("Q"), 1, {});
    EXPECT_EQ(none.outcome, card::StockMove::Outcome::NoCard);
    // A stored number that cannot be read is named, and the card left alone.
    const card::StockMove refused = card::MoveStock(store, QStringLiteral("X"), 1, {});
    EXPECT_EQ(refused.outcome, card::StockMove::Outcome::Refused);
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->message,
              QStringLiteral("Il valore del campo Costo non è un numero valido."));
    EXPECT_EQ((*store.load(2))->record.get(Field::varGiacenza), "3");

    const auto undone = store.undo(1);
    ASSERT_TRUE(undone && *undone);
    EXPECT_EQ((*undone)->record.get(Field::varGiacenza), "10");
    const auto rows = store.movementsOf(1);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].kind, archive::Movement::Carico);
    EXPECT_EQ((*rows)[1].kind, archive::Movement::Annullamento);
    // Nothing recorded for the second card: nothing to undo.
    const auto nothing = store.undo(2);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    // A folder where the archive should be: every call fails with the system's reason.
    ASSERT_TRUE(QFile::remove(folder.archivePath()));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Magazzino.pro")));
    EXPECT_EQ(store.count().systemError(), EISDIR);
    EXPECT_EQ(store.load(1).systemError(), EISDIR);
    const card::StockMove failed = card::MoveStock(store, QStringLiteral("A"), 1, {});
    EXPECT_EQ(failed.outcome, card::StockMove::Outcome::Failed);
}

} // namespace
