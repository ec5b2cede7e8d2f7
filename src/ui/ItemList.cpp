#include "ui/ItemList.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include <sys/mman.h>

namespace ui {

namespace {

// Asks for large pages under a buffer about to be filled. A list of a million lines takes
// over a hundred megabytes, and each small page of it costs a fault when first written: on
// a virtual machine (14 microseconds each, measured) these made a sixth of the
// inventory's pass. Only the whole large pages inside the buffer are marked; a system
// without them, or one that refuses, fills the buffer page by page as before.
void AskForLargePages(const void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr size_t kLargePage = size_t(2) << 20;
    const auto first = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace

QString ItemList::text(int index) const {
    std::string scratch;
    const std::string_view utf8 = at(index, scratch);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

void ItemList::reserve(size_t items, size_t bytes) {
    ends_.reserve(items);
    AskForLargePages(ends_.data(), ends_.capacity() * sizeof(End));
    std::string& texts = pieces_.back();
    texts.reserve(bytes);
    AskForLargePages(texts.data(), texts.capacity());
}

void ItemList::add(const QString& text) {
    if (expand_) throw std::logic_error("a text added to a compact list");
    const QByteArray utf8 = text.toUtf8();
    add(std::string_view(utf8.constData(), size_t(utf8.size())));
}

void ItemList::append(ItemList&& other) {
    if (!order_.empty() || !other.order_.empty())
        throw std::logic_error("items appended to or from a list already in order");
    // Nothing to take over, whatever its form.
    if (other.empty()) {
        other.clear();
        return;
    }
    // Joined to an empty list, the other list is taken over as it is: its item ends are
    // not copied either.
    if (ends_.empty() && byteCount() == 0) {
        *this = std::move(other);
        other.clear();
        return;
    }
    if (expand_ != other.expand_) throw std::logic_error("lists of items in different forms");
    const size_t base = byteCount();
    for (size_t p = 0; p < other.pieces_.size(); ++p) {
        if (other.pieces_[p].empty()) continue;
        // An empty last piece would be written on next; one holding texts is kept as it is.
        if (pieces_.back().empty()) {
            pieces_.back() = std::move(other.pieces_[p]);
            starts_.back() = base + other.starts_[p];
        } else {
            pieces_.push_back(std::move(other.pieces_[p]));
            starts_.push_back(base + other.starts_[p]);
        }
    }
    ends_.reserve(ends_.size() + other.ends_.size());
    for (const End end : other.ends_)
        ends_.push_back(EndAt(base + end));
    other.clear();
}

namespace {

unsigned char Folded(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32)
                                : static_cast<unsigned char>(c);
}

// List order on UTF-8, as a comparison: below zero when a goes before b. Its bytes order as
// the characters' numbers do, which for every character a card can hold is the order of
// their UTF-16 units too.
int Utf8ListCompare(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Folded(a[i]), y = Folded(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Eight bytes of an item from `from` on, folded as Utf8ListCompare folds them, in one number
// that orders as they do; a missing byte counts as the lowest. Most comparisons of a long
// list are settled by the first eight without reading the items again.
quint64 SortKey(std::string_view item, size_t from = 0) {
    quint64 key = 0;
    for (size_t i = from; i < from + 8; ++i)
        key = (key << 8) | (i < item.size() ? Folded(item[i]) : 0);
    return key;
}

} // namespace

bool ItemList::inListOrder() const {
    // Two buffers taken in turns: the item before stays made while the next is made.
    std::string made[2];
    std::string_view previous;
    for (int i = 0; i < count(); ++i) {
        const std::string_view item = at(i, made[i % 2]);
        if (i > 0 && Utf8ListCompare(item, previous) < 0) return false;
        previous = item;
    }
    return true;
}

namespace {

// Twelve bytes, not sixteen: a million of them sit beside the list while it is sorted.
#pragma pack(push, 4)
struct Keyed {
    quint64 key;
    int index;
};
#pragma pack(pop)
static_assert(sizeof(Keyed) == 12);

// The order of the keyed items: equal keys fall back on the whole texts, and equal texts on
// the order they came in. A strict order with no ties, so a sort in place, which needs no
// memory beside the keys of a long list, gives the stable list order. Each copy makes the
// texts of a compact list in buffers of its own, so each thread sorts with its own; the two
// texts last made are kept, since a sort compares one item, its pivot, with many others.
class KeyedOrder {
public:
    explicit KeyedOrder(const ItemList& list) : list_(&list) {}
    // A copy starts with nothing made: the texts kept point into the buffers of the other.
    KeyedOrder(const KeyedOrder& other) : list_(other.list_) {}
    KeyedOrder& operator=(const KeyedOrder& other) {
        list_ = other.list_;
        made_[0] = made_[1] = Made();
        return *this;
    }
    bool operator()(const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.index == b.index) return false;
        const std::string_view first = text(a.index, b.index);
        const std::string_view second = text(b.index, a.index);
        const int texts = Utf8ListCompare(first, second);
        return texts != 0 ? texts < 0 : a.index < b.index;
    }

private:
    // The text of item `index`, made where it does not overwrite that of `other`.
    std::string_view text(int index, int other) {
        for (Made& m : made_)
            if (m.index == index) return m.view;
        Made& slot = made_[0].index == other ? made_[1] : made_[0];
        slot.index = index;
        slot.view = list_->at(index, slot.text);
        return slot.view;
    }
    struct Made {
        int index = -1;
        std::string text;
        std::string_view view;
    };
    const ItemList* list_;
    Made made_[2];
};

bool ByKeyThenIndex(const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
}

void SortTies(const ItemList& list, std::vector<Keyed>& keyed, size_t from, size_t to,
              size_t depth, std::string& made);

// Sorts keyed[from, to) by their keys and, where keys are equal, by what follows in the
// texts: the list order of KeyedOrder, with each text made once for each eight bytes its
// ties need rather than once per comparison.
void SortByKeys(const ItemList& list, std::vector<Keyed>& keyed, size_t from, size_t to,
                size_t depth, std::string& made) {
    std::sort(keyed.begin() + std::ptrdiff_t(from), keyed.begin() + std::ptrdiff_t(to),
              ByKeyThenIndex);
    for (size_t i = from; i < to;) {
        size_t j = i + 1;
        while (j < to && keyed[j].key == keyed[i].key)
            ++j;
        if (j - i > 1) SortTies(list, keyed, i, j, depth + 8, made);
        i = j;
    }
}

// Items whose texts agree up to `depth`: ordered by the next eight bytes, and so on; once
// none of their texts goes on, the shorter first, then the one that came first. Their keys
// are given back as they were, for the merge of two sorted halves.
void SortTies(const ItemList& list, std::vector<Keyed>& keyed, size_t from, size_t to,
              size_t depth, std::string& made) {
    const quint64 key = keyed[from].key;
    const auto textOf = [&](size_t k) {
        const std::string_view text = list.start(keyed[k].index, made);
        return text.size() >= depth + 8 ? text : list.at(keyed[k].index, made);
    };
    bool goesOn = false;
    for (size_t k = from; k < to; ++k) {
        const std::string_view text = textOf(k);
        goesOn = goesOn || text.size() > depth;
        keyed[k].key = SortKey(text, depth);
    }
    if (goesOn) {
        SortByKeys(list, keyed, from, to, depth, made);
    } else {
        // The same texts but for their lengths (a folded byte may be the lowest too).
        for (size_t k = from; k < to; ++k)
            keyed[k].key = textOf(k).size();
        std::sort(keyed.begin() + std::ptrdiff_t(from), keyed.begin() + std::ptrdiff_t(to),
                  ByKeyThenIndex);
    }
    for (size_t k = from; k < to; ++k)
        keyed[k].key = key;
}

} // namespace

std::vector<int> ItemList::listOrder() const {
    std::vector<Keyed> keyed(static_cast<size_t>(count()));
    const auto sortRange = [&](size_t from, size_t to) {
        std::string made;
        for (size_t i = from; i < to; ++i)
            keyed[i] = {SortKey(start(int(i), made)), int(i)};
        SortByKeys(*this, keyed, from, to, 0, made);
    };
    std::vector<int> order(keyed.size());
    // A long list is sorted in two halves at once, then merged straight into the order.
    constexpr size_t kHalvesFrom = 100000;
    const size_t half = keyed.size() / 2;
    if (keyed.size() >= kHalvesFrom && std::thread::hardware_concurrency() > 1) {
        std::thread second(sortRange, half, keyed.size());
        sortRange(0, half);
        second.join();
        KeyedOrder before(*this);
        size_t a = 0, b = half, k = 0;
        while (a < half && b < keyed.size())
            order[k++] = before(keyed[b], keyed[a]) ? keyed[b++].index : keyed[a++].index;
        while (a < half)
            order[k++] = keyed[a++].index;
        while (b < keyed.size())
            order[k++] = keyed[b++].index;
    } else {
        sortRange(0, keyed.size());
        for (size_t k = 0; k < keyed.size(); ++k)
            order[k] = keyed[k].index;
    }
    return order;
}

void ItemList::reorder(std::vector<int> order) {
    if (order.size() != ends_.size()) throw std::invalid_argument("an order of other items");
    // Put after an earlier order, the new one is read through it, in place.
    if (!order_.empty())
        for (int& k : order)
            k = order_[size_t(k)];
    order_ = std::move(order);
}

} // namespace ui
