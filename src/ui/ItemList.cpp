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

// `bytes` bytes of an item from `from` on, folded as Utf8ListCompare folds them, in one
// number that orders as they do; a missing byte counts as the lowest. Most comparisons of a
// long list are settled by the first few without reading the items again.
quint64 SortKey(std::string_view item, size_t from, size_t bytes) {
    quint64 key = 0;
    for (size_t i = from; i < from + bytes; ++i)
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

// A long list's sort keys: the first bytes of an item's text, folded, in one number, and
// the item's place, ordered by both. A million of them sit beside the list while it is
// sorted: eight bytes each, with five bytes of text, where the places fit in three bytes
// (lists of up to 16,777,215 items); twelve, with eight bytes of text, beyond.
struct PackedKeyed {
    static constexpr size_t kBytes = 5;
    static constexpr int kMaxItems = 1 << 24;
    quint64 bits;
    quint64 key() const { return bits >> 24; }
    int index() const { return int(bits & 0xFFFFFF); }
    void set(quint64 key, int index) { bits = key << 24 | quint64(index); }
    bool operator<(const PackedKeyed& other) const { return bits < other.bits; }
};
#pragma pack(push, 4)
struct WideKeyed {
    static constexpr size_t kBytes = 8;
    quint64 keyBits;
    int place;
    quint64 key() const { return keyBits; }
    int index() const { return place; }
    void set(quint64 key, int index) {
        keyBits = key;
        place = index;
    }
    bool operator<(const WideKeyed& other) const {
        return keyBits != other.keyBits ? keyBits < other.keyBits : place < other.place;
    }
};
#pragma pack(pop)
static_assert(sizeof(PackedKeyed) == 8 && sizeof(WideKeyed) == 12);

template <typename Keyed>
void SortTies(const ItemList& list, std::vector<Keyed>& keyed, size_t from, size_t to,
              size_t depth, std::string& made);

// Sorts keyed[from, to), whose texts agree before `depth`, by their keys (the bytes from
// `depth` on) and, where keys are equal, by what follows in the texts: the list order, each
// text made once for each few bytes its ties need rather than once per comparison, and
// equal texts in the order they came in.
template <typename Keyed>
void SortByKeys(const ItemList& list, std::vector<Keyed>& keyed, size_t from, size_t to,
                size_t depth, std::string& made) {
    std::sort(keyed.begin() + std::ptrdiff_t(from), keyed.begin() + std::ptrdiff_t(to));
    for (size_t i = from; i < to;) {
        size_t j = i + 1;
        while (j < to && keyed[j].key() == keyed[i].key())
            ++j;
        if (j - i > 1) SortTies(list, keyed, i, j, depth + Keyed::kBytes, made);
        i = j;
    }
}

// Items whose texts agree before `depth`: ordered by the bytes from there, and so on; once
// none of their texts goes on, the shorter first (a folded byte may be the lowest too),
// then the one that came first.
template <typename Keyed>
void SortTies(const ItemList& list, std::vector<Keyed>& keyed, size_t from, size_t to,
              size_t depth, std::string& made) {
    const auto textOf = [&](size_t k) {
        const std::string_view text = list.start(keyed[k].index(), made);
        return text.size() >= depth + Keyed::kBytes ? text : list.at(keyed[k].index(), made);
    };
    // The items of a run lie anywhere in the list: those a few steps on are fetched while
    // these are made.
    constexpr size_t kAhead = 8;
    for (size_t k = from; k < std::min(to, from + kAhead); ++k)
        list.prefetch(keyed[k].index());
    bool goesOn = false;
    for (size_t k = from; k < to; ++k) {
        if (k + kAhead < to) list.prefetch(keyed[k + kAhead].index());
        const std::string_view text = textOf(k);
        goesOn = goesOn || text.size() > depth;
        keyed[k].set(SortKey(text, depth, Keyed::kBytes), keyed[k].index());
    }
    if (goesOn) {
        SortByKeys(list, keyed, from, to, depth, made);
        return;
    }
    for (size_t k = from; k < to; ++k)
        keyed[k].set(textOf(k).size(), keyed[k].index());
    std::sort(keyed.begin() + std::ptrdiff_t(from), keyed.begin() + std::ptrdiff_t(to));
}

template <typename Keyed> std::vector<int> SortedOrder(const ItemList& list) {
    std::vector<Keyed> keyed(static_cast<size_t>(list.count()));
    // A long list has its keys made and its sort done on two threads.
    constexpr size_t kTwoThreadsFrom = 100000;
    const bool two = keyed.size() >= kTwoThreadsFrom && std::thread::hardware_concurrency() > 1;
    const auto makeKeys = [&](size_t from, size_t to) {
        std::string made;
        for (size_t i = from; i < to; ++i)
            keyed[i].set(SortKey(list.start(int(i), made), 0, Keyed::kBytes), int(i));
    };
    const auto sortSide = [&](size_t from, size_t to) {
        std::string made;
        SortByKeys(list, keyed, from, to, 0, made);
    };
    if (two) {
        std::thread second(makeKeys, keyed.size() / 2, keyed.size());
        makeKeys(0, keyed.size() / 2);
        second.join();
        // Split at the median of a sample of keys: the items with lower keys go first, each
        // side is sorted on its own thread, and the two follow each other as they stand.
        std::vector<quint64> sample;
        for (size_t i = 0; i < 255; ++i)
            sample.push_back(keyed[i * keyed.size() / 255].key());
        std::nth_element(sample.begin(), sample.begin() + 127, sample.end());
        const quint64 middle = sample[127];
        const size_t lower = size_t(
            std::partition(keyed.begin(), keyed.end(),
                           [&](const Keyed& k) { return k.key() < middle; }) -
            keyed.begin());
        std::thread upper(sortSide, lower, keyed.size());
        sortSide(0, lower);
        upper.join();
    } else {
        makeKeys(0, keyed.size());
        sortSide(0, keyed.size());
    }
    std::vector<int> order(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k)
        order[k] = keyed[k].index();
    return order;
}

} // namespace

std::vector<int> ItemList::listOrder() const {
    return count() < PackedKeyed::kMaxItems ? SortedOrder<PackedKeyed>(*this)
                                            : SortedOrder<WideKeyed>(*this);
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
