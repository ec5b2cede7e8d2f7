// The pass over the archive read in parts at once, on threads of their own: whatever the
// cut, the caller gets the cards, their order, the stops and the errors of one pass.

#include "ListsFixture.h"

#include "archive/Numbers.h"
#include "lists/ListCore.h"

#include <map>
#include <ostream>
#include <thread>
#include <vector>

using archive::Field;

namespace {

constexpr int kCards = 10;

// Cards C1 ... C10, in slot order.
std::vector<archive::recordtype> NumberedCards() {
    std::vector<archive::recordtype> cards;
    for (int i = 1; i <= kCards; ++i)
        cards.push_back(
            Card({{Field::varCodice, QByteArray("C" + QByteArray::number(i)).constData()}}));
    return cards;
}

struct PartedCase {
    const char* name;
    lists::ScanSplit split;
    int stopAt = 0;  // the slot whose visit answers false; 0 for none
    int throwAt = 0; // the slot whose visit throws a conversion error; 0 for none
    // What each part visited, by slot, and the parts joined, in the order joined.
    std::vector<std::vector<qint64>> visited;
    std::vector<int> joined;
};

void PrintTo(const PartedCase& c, std::ostream* os) {
    *os << c.name;
}

const PartedCase kParted[] = {
    // 10 cards in three parts: 3, 3 and 4.
    {"three_parts", {3, 1}, 0, 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10}}, {0, 1, 2}},
    // Parts of at least four cards: two of five.
    {"parts_no_shorter_than_asked", {4, 4}, 0, 0, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, {0, 1}},
    {"one_part_for_a_small_archive", {4, 100}, 0, 0, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {0}},
    // A stop in the middle part: the parts before it and its own are joined, up to the
    // card that stopped it; the last part is not.
    {"stopped_in_the_middle_part", {3, 1}, 5, 0, {{1, 2, 3}, {4, 5}, {}}, {0, 1}},
    {"stopped_at_the_first_card", {3, 1}, 1, 0, {{1}, {}, {}}, {0}},
    {"stopped_at_the_last_card", {3, 1}, 10, 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9, 10}}, {0, 1, 2}},
    {"error_in_the_middle_part", {3, 1}, 0, 6, {{1, 2, 3}, {4, 5, 6}, {}}, {0, 1}},
    {"error_in_the_last_part", {3, 1}, 0, 8, {{1, 2, 3}, {4, 5, 6}, {7, 8}}, {0, 1, 2}},
    {"error_in_one_part_alone", {1, 1}, 0, 2, {{1, 2}}, {0}},
};

class PartedPass : public ListsTest, public ::testing::WithParamInterface<PartedCase> {};

TEST_P(PartedPass, GivesWhatOnePassGives) {
    const PartedCase& c = GetParam();
    folder.writeCards(NumberedCards());

    std::vector<std::vector<qint64>> visited(4);
    std::vector<std::vector<QString>> codes(4);
    std::vector<int> joined;
    std::map<int, qint64> begun;
    lists::PartedVisit pass;
    pass.begin = [&](int part, qint64 records) { begun[part] = records; };
    pass.visit = [&](int part, const archive::recordtype& r, qint64 slot) {
        visited[size_t(part)].push_back(slot);
        codes[size_t(part)].push_back(lists::Shown(r, Field::varCodice));
        if (slot == c.throwAt) throw archive::ConversionError("'x' is not a valid number");
        return slot != c.stopAt;
    };
    pass.join = [&](int part) { joined.push_back(part); };

    bool threw = false;
    try {
        EXPECT_TRUE(
            lists::ScanArchiveInParts(archive::ArchiveFile::pathIn(folder.path()), c.split, pass));
    } catch (const archive::ConversionError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throwAt != 0);
    EXPECT_EQ(joined, c.joined);

    // The parts joined read exactly their cards, in file order, and nothing of another
    // part. A part after the stop may have begun before it heard of it: what it read is
    // never joined, so only the joined parts are compared.
    qint64 planned = 0;
    for (const int part : joined) {
        SCOPED_TRACE(part);
        EXPECT_EQ(visited[size_t(part)], c.visited[size_t(part)]);
        for (size_t k = 0; k < visited[size_t(part)].size(); ++k)
            EXPECT_EQ(codes[size_t(part)][k], QString("C%1").arg(visited[size_t(part)][k]));
    }
    for (const auto& [part, records] : begun)
        planned += records;
    EXPECT_EQ(begun.size(), c.visited.size());
    EXPECT_EQ(planned, kCards);
}

INSTANTIATE_TEST_SUITE_P(Lists, PartedPass, ::testing::ValuesIn(kParted),
                         [](const auto& test) { return std::string(test.param.name); });

// Called off before the first card or while the parts read, the pass joins nothing. The
// figures are heard on the caller's thread only, the last at the whole archive.
TEST_F(ListsTest, APassInPartsIsHeardAndCalledOffOnTheCallersThread) {
    folder.writeCards(NumberedCards());
    const QString path = archive::ArchiveFile::pathIn(folder.path());
    const lists::ScanSplit split{3, 1};
    const std::thread::id caller = std::this_thread::get_id();

    for (const int answerFalseAt : {1, 2}) {
        SCOPED_TRACE(answerFalseAt);
        int heard = 0;
        bool otherThread = false;
        int joins = 0;
        lists::PartedVisit pass;
        pass.visit = [](int, const archive::recordtype&, qint64) { return true; };
        pass.join = [&](int) { ++joins; };
        const bool read = lists::ScanArchiveInParts(path, split, pass, [&](qint64, qint64) {
            otherThread = otherThread || std::this_thread::get_id() != caller;
            return ++heard < answerFalseAt;
        });
        EXPECT_FALSE(read);
        EXPECT_EQ(heard, answerFalseAt);
        EXPECT_EQ(joins, 0);
        EXPECT_FALSE(otherThread);
    }

    std::vector<std::pair<qint64, qint64>> figures;
    lists::PartedVisit pass;
    pass.visit = [](int, const archive::recordtype&, qint64) { return true; };
    pass.join = [](int) {};
    EXPECT_TRUE(lists::ScanArchiveInParts(path, split, pass, [&](qint64 read, qint64 total) {
        figures.emplace_back(read, total);
        return true;
    }));
    ASSERT_GE(figures.size(), 2u);
    EXPECT_EQ(figures.front(), std::make_pair(qint64(0), qint64(kCards)));
    EXPECT_EQ(figures.back(), std::make_pair(qint64(kCards), qint64(kCards)));
}

} // namespace
