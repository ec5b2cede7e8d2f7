// What the three lists share: their order, find in list, and the way from an item back to
// its card.

#include "ListsFixture.h"

#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"

#include <QDir>
#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

using archive::Field;
using archive::recordtype;

namespace {

TEST_F(ListsTest, ListOrderFoldsOnlySmallAsciiLettersThenComparesCodes) {
    std::vector<recordtype> cards;
    for (const char* code : {"é", "_x", "Z", "c", "1", "{", "ab", "É", "B", "a", "[1"})
        cards.push_back(Card({{Field::varCodice, code}}));
    folder.writeCards(cards);
    TfrmTrovaMagazzino w(app);
    w.show();
    w.btnCerca.click();
    // "a" before "ab": the blank padding the code sorts before every letter. "[", "_" and
    // "{" lie after "Z" in the code table; É (0xC9) and é (0xE9) after all of them.
    EXPECT_EQ(Codes(w.lstRecords),
              Utf8List({"1", "a", "ab", "B", "c", "Z", "[1", "_x", "{", "É", "é"}));
}

TEST(ListBoxOrder, ItemsAlikeInTheirFirstLettersAreOrderedByTheRestAndEqualOnesKeepTheirTurn) {
    // A long list is sorted on its items' first four letters first; these share them, in
    // every case, so the rest of each text must decide.
    ui::ListBox list(QStringLiteral("lstRecords"), QStringLiteral("Courier New"), 10);
    list.setItems({"abcdz", "ABCDa", "abc", "x", "abcd", "ABCD b", "abcdZ", "abcdA", "ab\u00e9"});
    // "é" lies after every ASCII letter, but "ab" before "x" settles that item first.
    const std::vector<QString> expected{"abc",   "abcd",  "ABCD b",   "ABCDa", "abcdA",
                                        "abcdz", "abcdZ", "ab\u00e9", "x"};
    EXPECT_EQ(list.items(), expected);
}

// The order the lists have always given their texts: UTF-16 unit by unit, a-z read as A-Z,
// a text before the longer ones it begins.
bool TextOrder(const QString& a, const QString& b) {
    const auto fold = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? c - 32 : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fold(a[i].unicode()), y = fold(b[i].unicode());
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// The lists keep their items in UTF-8 and sort them by bytes: that must give that order on
// the texts, for every character a card can hold (those above 0x7F take two or
// three bytes: "¤" and "à" two, "Œ" two, "€" three), with equal items in their turn.
TEST(ListBoxOrder, TheCompactItemsSortAsTheTextsDo) {
    const QString alphabet = QString::fromUtf8("aAbB zZ1\u20ac\u00e0\u0152\u00ff\u00a4");
    std::mt19937 random(7);
    std::vector<QString> items;
    for (int i = 0; i < 3000; ++i) {
        QString item;
        // A shared start on many items, so the sort's first bytes tie and the rest decides.
        if (i % 3 == 0) item = QStringLiteral("AbAbAbAb");
        for (int n = int(random() % 12); n > 0; --n)
            item += alphabet[qsizetype(random() % alphabet.size())];
        items.push_back(item);
    }
    std::vector<QString> expected = items;
    std::stable_sort(expected.begin(), expected.end(), &TextOrder);

    ui::ListBox list(QStringLiteral("lstRecords"), QStringLiteral("Courier New"), 10);
    list.setItems(items);
    EXPECT_TRUE(list.items() == expected);
    ASSERT_EQ(list.count(), 3000);
    std::string scratch;
    EXPECT_EQ(list.itemUtf8(0, scratch), list.item(0).toStdString());
    // A list given in order is taken as it is.
    const quint64 generation = list.generation();
    list.setItems(expected);
    EXPECT_TRUE(list.items() == expected);
    EXPECT_GT(list.generation(), generation);
}

// A compact form for the tests: the list holds each text backwards and turns it round when
// it is asked for. Held backwards, the texts would sort otherwise than they read, so a list
// that sorted or compared what it holds rather than its texts would show it.
void Backwards(std::string_view stored, std::string& text) {
    text.append(stored.rbegin(), stored.rend());
}

// The first eight bytes of such a text, all of a shorter one.
void BackwardsStart(std::string_view stored, std::string& text) {
    const size_t n = std::min<size_t>(8, stored.size());
    text.append(stored.rbegin(), stored.rbegin() + std::ptrdiff_t(n));
}

// A list of texts, or a compact list of the same texts held backwards, sorted by their
// whole texts or by their starts first.
struct ListForm {
    const char* name;
    ui::ItemList::Expand expand;
    ui::ItemList::Expand prefix = nullptr;
};

const ListForm kForms[] = {{"texts", nullptr},
                           {"compact", &Backwards},
                           {"compact_by_start", &Backwards, &BackwardsStart}};

void PrintTo(const ListForm& form, std::ostream* os) {
    *os << form.name;
}

class ItemListForms : public ::testing::TestWithParam<ListForm> {
protected:
    ui::ItemList newList() const { return ui::ItemList(GetParam().expand, GetParam().prefix); }
    // Adds an item whose text is `text`, in the list's form.
    void add(ui::ItemList& list, const std::string& text) const {
        list.add(GetParam().expand ? std::string(text.rbegin(), text.rend()) : text);
    }
};

// A list built in parts and joined holds the parts' items in their order, and sorts as
// one list of the same items does, equal items in the order they were added.
TEST_P(ItemListForms, JoinedListsReadAndSortAsOne) {
    const std::vector<std::vector<std::string>> parts{
        {"b", "", "a"}, {}, {"", "c"}, {"a", "\xc3\xa0", "b"}, {""}};
    ui::ItemList joined = newList();
    ui::ItemList whole = newList();
    std::vector<std::string> texts;
    for (const auto& part : parts) {
        ui::ItemList list = newList();
        for (const std::string& text : part) {
            add(list, text);
            add(whole, text);
            texts.push_back(text);
        }
        joined.append(std::move(list));
        EXPECT_TRUE(list.empty());
    }
    ASSERT_EQ(joined.count(), int(texts.size()));
    EXPECT_EQ(joined.byteCount(), whole.byteCount());
    std::string made;
    for (int i = 0; i < joined.count(); ++i)
        EXPECT_EQ(joined.at(i, made), texts[size_t(i)]) << i;
    // Items added after a join go on the end.
    add(joined, "de");
    add(whole, "de");
    EXPECT_EQ(joined.at(joined.count() - 1, made), "de");
    EXPECT_EQ(joined.text(joined.count() - 1), "de");
    EXPECT_EQ(joined.listOrder(), whole.listOrder());
    EXPECT_EQ(joined.listOrder(), (std::vector<int>{1, 3, 8, 2, 5, 0, 7, 4, 9, 6}));
    EXPECT_FALSE(joined.inListOrder());
    joined.reorder(joined.listOrder());
    EXPECT_TRUE(joined.inListOrder());
}

// A long list is sorted in two halves at once and merged: the order is the list order
// all the same, and equal items, wherever they stand, keep the order they were added in.
TEST_P(ItemListForms, ALongListSortsStably) {
    std::mt19937 random(11);
    // A NUL folds to the lowest byte, as a missing one does: the lengths must still tell
    // "A" from "A\0".
    const std::string letters("aAbB z1\0", 8);
    ui::ItemList list = newList();
    std::vector<std::string> texts;
    for (int i = 0; i < 150000; ++i) {
        // Short texts of few letters: many items are equal, across the two halves too. Most
        // share their first eight letters, or their first twenty, so the rest must decide.
        std::string text = i % 3 == 1 ? "AAAAAAAA" : i % 3 == 2 ? "AAAAAAAAaaaaaaaaAAAA" : "";
        for (int n = int(random() % 4); n > 0; --n)
            text += letters[random() % letters.size()];
        add(list, text);
        texts.push_back(text);
    }
    const std::vector<int> order = list.listOrder();
    ASSERT_EQ(order.size(), texts.size());
    std::vector<bool> seen(texts.size());
    const auto folded = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return text;
    };
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = size_t(order[k]);
        ASSERT_FALSE(seen[i]);
        seen[i] = true;
        if (k == 0) continue;
        const std::string a = folded(texts[size_t(order[k - 1])]), b = folded(texts[i]);
        ASSERT_LE(a, b) << k;
        if (a == b) {
            ASSERT_LT(order[k - 1], order[k]) << k;
        }
    }
    list.reorder(order);
    EXPECT_TRUE(list.inListOrder());
}

INSTANTIATE_TEST_SUITE_P(ItemListParts, ItemListForms, ::testing::ValuesIn(kForms),
                         [](const auto& test) { return std::string(test.param.name); });

// Items of two forms never meet in one list: their bytes would be read as the other form.
// An empty list takes the form of the one joined to it, and an emptied list keeps its own.
TEST(ItemListParts, ListsOfTwoFormsAreNotJoined) {
    ui::ItemList texts;
    texts.add(std::string_view("ab"));
    ui::ItemList compact(&Backwards);
    compact.add(std::string_view("dc"));
    EXPECT_THROW(compact.add(QStringLiteral("cd")), std::logic_error);
    EXPECT_THROW(texts.append(std::move(compact)), std::logic_error);

    ui::ItemList taken;
    taken.append(std::move(compact));
    std::string made;
    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(taken.at(0, made), "cd");
    EXPECT_EQ(taken.stored(0), "dc");
    taken.clear();
    taken.add(std::string_view("fe"));
    EXPECT_EQ(taken.at(0, made), "ef");
    // An empty list of the other form adds nothing and changes nothing.
    taken.append(ui::ItemList());
    EXPECT_EQ(taken.count(), 1);
    EXPECT_EQ(taken.at(0, made), "ef");
}

// An order put on a list already in an order is read through it: the second order counts
// places in the first, not the items as they were added.
TEST(ItemListParts, AnOrderOnAnOrderedListIsReadThroughTheFirst) {
    ui::ItemList list;
    for (const char* text : {"c", "a", "d", "b"})
        list.add(std::string_view(text));
    list.reorder({1, 3, 0, 2}); // a b c d
    ASSERT_TRUE(list.inListOrder());
    list.reorder({3, 2, 1, 0}); // read backwards
    std::vector<std::string> shown;
    for (int i = 0; i < list.count(); ++i)
        shown.emplace_back(list.stored(i));
    EXPECT_EQ(shown, (std::vector<std::string>{"d", "c", "b", "a"}));
    EXPECT_THROW(list.reorder({0, 1}), std::invalid_argument);
}

#ifdef __GLIBC__
// The bytes the program has asked of the allocator and not freed, wherever they were put.
size_t BytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A list emptied, as a closing window empties its list, frees its texts and not only its
// items: the texts of a long inventory are tens of megabytes that would otherwise stay with
// a window nobody sees, whether the list was built in one piece, reserved ahead, or joined
// from parts.
TEST(ItemListParts, AnEmptiedListKeepsNoneOfItsMemory) {
    constexpr int kItems = 40000;
    constexpr size_t kText = 100; // four megabytes of texts in all
    const std::string text(kText, 'x');
    const auto fill = [&](ui::ItemList& list, int items) {
        for (int i = 0; i < items; ++i)
            list.add(text);
    };
    const std::vector<std::pair<const char*, std::function<void(ui::ItemList&)>>> builds{
        {"added one by one", [&](ui::ItemList& l) { fill(l, kItems); }},
        {"reserved ahead",
         [&](ui::ItemList& l) {
             l.reserve(kItems, kItems * kText);
             fill(l, kItems);
         }},
        {"joined from parts",
         [&](ui::ItemList& l) {
             for (int p = 0; p < 4; ++p) {
                 ui::ItemList part;
                 fill(part, kItems / 4);
                 l.append(std::move(part));
             }
         }},
    };
    for (const auto& [how, build] : builds) {
        const size_t before = BytesInUse();
        ui::ItemList items;
        build(items);
        ASSERT_GE(BytesInUse(), before + kItems * kText) << how;
        ui::ListBox list(QStringLiteral("lstRecords"), QStringLiteral("Courier New"), 12);
        list.setItems(std::move(items));
        list.clear();
        items.clear();
        EXPECT_LT(BytesInUse(), before + 64 * 1024) << how;
    }
}
#endif

// ---------------------------------------------------------------------------------------
// Find in list

// Items already in list order.
const std::vector<QString> kItems{"A1 cavo rosso",  "B2 presa",     "C3 CAVO blu",
                                  "D4 spina unica", "E5 portacavo", QString::fromUtf8("F6 città")};

struct FindCase {
    const char* name;
    int selectedBefore;
    // Find text (UTF-8) and the selection after "Trova"; no text: the user selects the
    // item by hand.
    std::vector<std::pair<const char*, int>> steps;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

const FindCase kFind[] = {
    {"new_text_tests_the_first_item_even_with_another_selected", 3, {{"cavo", 0}}},
    {"new_text_without_selection", -1, {{"presa", 1}}},
    {"same_text_moves_down_and_wraps", -1, {{"cavo", 0}, {"cavo", 2}, {"cavo", 4}, {"cavo", 0}}},
    {"same_text_goes_on_from_a_selection_made_by_hand",
     -1,
     {{"cavo", 0}, {nullptr, 3}, {"cavo", 4}}},
    {"case_of_a_to_z_ignored_and_remembered_folded", -1, {{"CAVO", 0}, {"cavo", 2}, {"Cavo", 4}}},
    {"a_new_text_starts_again_from_the_top",
     -1,
     {{"cavo", 0}, {"cavo", 2}, {"presa", 1}, {"cavo", 0}}},
    {"single_match_stays_selected", -1, {{"spina", 3}, {"spina", 3}}},
    {"no_match_keeps_the_selection", 2, {{"zzz", 2}, {"zzz", 2}}},
    {"empty_text_changes_nothing", 4, {{"", 4}, {"", 4}}},
    {"empty_text_without_selection_only_selects_the_first", -1, {{"", 0}}},
    {"blanks_are_kept", -1, {{"cavo ", 0}, {"cavo ", 2}, {"cavo ", 0}}},
    {"accented_capital_not_folded", 1, {{"CITTÀ", 1}, {"città", 5}}},
};

class FindInList : public ListsTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindInList, SelectsTheNextMatchingItem) {
    const FindCase& c = GetParam();
    TfrmTrovaMagazzino w(app);
    w.show();
    w.lstRecords.setItems(kItems);
    ASSERT_EQ(w.lstRecords.items(), kItems);
    w.lstRecords.setSelected(c.selectedBefore);

    for (const auto& [text, selected] : c.steps) {
        if (!text) {
            w.lstRecords.setSelected(selected);
            continue;
        }
        w.txtTrova.setText(QString::fromUtf8(text));
        w.btnTrova.click();
        EXPECT_EQ(w.lstRecords.selected(), selected) << "after \"" << text << "\"";
    }
    EXPECT_TRUE(desktop.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, FindInList, ::testing::ValuesIn(kFind),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ListsTest, FindRemembersItsTextFoldedAndShowingTheWindowForgetsIt) {
    TfrmTrovaMagazzino w(app);
    w.show();
    w.lstRecords.setItems(kItems);
    w.txtTrova.setText(QString::fromUtf8("CaVo À"));
    w.btnTrova.click();
    EXPECT_EQ(w.OldSearch, QString::fromUtf8("cavo À"));
    w.close();
    w.show();
    EXPECT_EQ(w.OldSearch, "");
}

TEST_F(ListsTest, FindOnAnEmptyListSaysSoAndChangesNothing) {
    TfrmTrovaMagazzino w(app);
    w.show();
    w.btnCerca.click();
    ASSERT_EQ(w.lstRecords.count(), 0);
    w.txtTrova.setText("cavo");
    w.btnTrova.click();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages.front(),
              "Ricerca non applicabile: la lista non contiene nessuna voce.");
    EXPECT_EQ(w.lstRecords.selected(), -1);
    EXPECT_EQ(w.OldSearch, "");
}

// ---------------------------------------------------------------------------------------
// Back to the card

// Four cards, two of which give the same search item; the notes (not in the item) tell
// which card reached the card window.
std::vector<recordtype> DuplicateCards() {
    return {
        Card({{Field::varCodice, "DUP"}, {Field::varMarca, "Alfa"}, {Field::varNote, "slot 1"}}),
        Card({{Field::varCodice, "DUP"}, {Field::varMarca, "Beta"}, {Field::varNote, "slot 2"}}),
        Card({{Field::varCodice, "DUP"}, {Field::varMarca, "Alfa"}, {Field::varNote, "slot 3"}}),
        Card({{Field::varCodice, "ZZZ"}, {Field::varNote, "slot 4"}}),
    };
}

TEST_F(ListsTest, DoubleClickLoadsTheLastCardGivingTheChosenItem) {
    folder.writeCards(DuplicateCards());
    // Item index in list order -> the card that must stay in the card window.
    const std::pair<int, const char*> cases[] = {
        {0, "3"}, // the first of the two identical "Alfa" items
        {1, "3"}, // the second one
        {2, "2"}, // "Beta": same code, other brand
        {3, "4"},
    };
    for (const auto& [index, slot] : cases) {
        SCOPED_TRACE(index);
        TfrmTrovaMagazzino w(app);
        w.show();
        w.btnCerca.click();
        ASSERT_EQ(w.lstRecords.count(), 4);
        ASSERT_EQ(w.lstRecords.item(0), w.lstRecords.item(1));
        w.lstRecords.setSelected(index);
        w.lstRecords.dblClick();
        EXPECT_EQ(card.lblPosizione.text(), slot);
        EXPECT_EQ(card.txtNote.text(), QStringLiteral("slot ") + slot);
        EXPECT_FALSE(w.visible());
        EXPECT_EQ(w.lstRecords.count(), 0);
    }
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ListsTest, SlotNumbersRunOnAcrossAWholeLargeArchive) {
    // More cards than one read of the archive takes at a time.
    std::vector<recordtype> cards;
    for (int i = 1; i <= 1100; ++i)
        cards.push_back(CardWithCode(QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'))));
    folder.writeCards(cards);
    for (int wanted : {1, 1024, 1025, 1100}) {
        SCOPED_TRACE(wanted);
        TfrmTrovaMagazzino w(app);
        w.show();
        w.btnCerca.click();
        ASSERT_EQ(w.lblTrovate.text(), "Il presente elenco contiene 1100 schede.");
        w.lstRecords.setSelected(wanted - 1); // codes sort in file order here
        w.lstRecords.dblClick();
        EXPECT_EQ(card.lblPosizione.text(), QString::number(wanted));
        EXPECT_EQ(card.txtCodice.text(),
                  QStringLiteral("K%1").arg(wanted, 4, 10, QLatin1Char('0')));
    }
}

TEST_F(ListsTest, DoubleClickWithoutAnEqualCardClosesAndLeavesTheCardWindow) {
    folder.writeCards(DuplicateCards());
    card.txtCodice.setText("typed");
    card.lblPosizione.setText("7");
    TfrmTrovaMagazzino w(app);
    w.show();
    w.btnCerca.click();
    w.lstRecords.setSelected(3);
    // The card behind the item changes before the double-click.
    folder.writeCards({Card({{Field::varCodice, "ZZZ"}, {Field::varMarca, "now"}})});
    w.lstRecords.dblClick();
    EXPECT_EQ(card.txtCodice.text(), "typed");
    EXPECT_EQ(card.lblPosizione.text(), "7");
    EXPECT_FALSE(w.visible());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ListsTest, DoubleClickOnAnUnreachableArchiveClosesSilently) {
    folder.writeCards(DuplicateCards());
    TfrmTrovaMagazzino w(app);
    w.show();
    w.btnCerca.click();
    w.lstRecords.setSelected(3);
    ASSERT_TRUE(QFile::remove(folder.archivePath()));
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    w.lstRecords.dblClick();
    EXPECT_EQ(card.lblPosizione.text(), "");
    EXPECT_FALSE(w.visible());
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(ListsTest, LowStockDoubleClickMatchesOnItsOwnLayout) {
    // The two cards differ only in the price with VAT, which the low-stock item does not
    // show: their items are equal, and the later card wins.
    folder.writeCards({
        Card({{Field::varCodice, "LS"},
              {Field::varCosto, "5,00"},
              {Field::varGiacenza, "1"},
              {Field::varSottoscorta, "2"},
              {Field::varPrezzo_con_Iva, "10,00"},
              {Field::varNote, "first"}}),
        Card({{Field::varCodice, "LS"},
              {Field::varCosto, "5,00"},
              {Field::varGiacenza, "1"},
              {Field::varSottoscorta, "2"},
              {Field::varPrezzo_con_Iva, "20,00"},
              {Field::varNote, "second"}}),
        Card({{Field::varCodice, "LS"},
              {Field::varCosto, "6,00"},
              {Field::varGiacenza, "1"},
              {Field::varSottoscorta, "2"},
              {Field::varNote, "third"}}),
    });
    for (const auto& [index, slot, note] :
         {std::tuple{0, "2", "second"}, std::tuple{1, "2", "second"},
          std::tuple{2, "3", "third"}}) {
        SCOPED_TRACE(index);
        TfrmSottoscorta w(app);
        w.show();
        ASSERT_EQ(w.lstRecords.count(), 3);
        w.lstRecords.setSelected(index);
        w.lstRecords.dblClick();
        EXPECT_EQ(card.lblPosizione.text(), slot);
        EXPECT_EQ(card.txtNote.text(), note);
        EXPECT_FALSE(w.visible());
    }
}

} // namespace
