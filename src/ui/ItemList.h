#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The texts of a list's items in UTF-8, one after another in a single buffer. A long list
// is made of lines built from the cards, nearly all ASCII: a million of them take one byte a
// character and no allocation each, where a string per item would take two bytes a
// character and a heap block of its own.
//
// A list may keep its items in a shorter form of its own instead, and make each text from
// it only when it is asked for: the inventory's lines are mostly the blanks that line up
// their columns, and a million of them would hold over a hundred megabytes of those.
class ItemList {
public:
    // Makes the text of an item from what a compact list holds for it, appended to `text`.
    using Expand = void (*)(std::string_view stored, std::string& text);

    ItemList() = default;
    // A list whose items are added in the form `expand` reads. `prefix`, when given, makes
    // only the start of an item's text, at least its first eight bytes (all of a shorter
    // one): enough for the sort to place most items without making their whole texts.
    explicit ItemList(Expand expand, Expand prefix = nullptr)
        : expand_(expand), prefix_(prefix) {}

    int count() const { return static_cast<int>(ends_.size()); }
    bool empty() const { return ends_.empty(); }
    // The item's text. A compact list makes it in `scratch`, which the answer then points
    // into; a list of texts answers with its own bytes.
    std::string_view at(int index, std::string& scratch) const {
        const std::string_view held = stored(index);
        if (!expand_) return held;
        scratch.clear();
        expand_(held, scratch);
        return scratch;
    }
    // The start of the item's text (all of it without a `prefix`), made as at() makes it.
    std::string_view start(int index, std::string& scratch) const {
        if (!prefix_) return at(index, scratch);
        scratch.clear();
        prefix_(stored(index), scratch);
        return scratch;
    }
    // What the list holds for the item: its text, or for a compact list its short form.
    std::string_view stored(int index) const {
        size_t i = static_cast<size_t>(index);
        if (!order_.empty()) i = static_cast<size_t>(order_.at(i));
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        const size_t end = ends_.at(i);
        // An item lies whole in one piece of the buffer: the last that begins at or
        // before it.
        const size_t piece = pieces_.size() == 1
                                 ? 0
                                 : size_t(std::upper_bound(starts_.begin(), starts_.end(), begin) -
                                          starts_.begin()) -
                                       1;
        return std::string_view(pieces_[piece]).substr(begin - starts_[piece], end - begin);
    }
    // Asks for the item's bytes ahead of their use, for a pass that reads the items out of
    // the order they lie in (a sort, a sorted list printed): a hint, nothing more.
    void prefetch(int index) const {
        if (index >= 0 && index < count()) __builtin_prefetch(stored(index).data());
    }
    QString text(int index) const;

    // Room for a list whose size is known ahead (an inventory of every card): it is not
    // copied as it grows, and a buffer of megabytes is given large pages.
    void reserve(size_t items, size_t bytes);
    void add(std::string_view utf8) {
        pieces_.back().append(utf8);
        endItem();
    }
    void add(const QString& text);
    // A new item written straight into the buffer: append to bytes(), then endItem().
    std::string& bytes() { return pieces_.back(); }
    void endItem() {
        if (!order_.empty()) throw std::logic_error("items added to a list already in order");
        ends_.push_back(EndAt(starts_.back() + pieces_.back().size()));
    }
    // Gives the texts' memory back, not only the items: a list of a million lines holds
    // tens of megabytes that a closed window must not keep. The list keeps its form.
    void clear() { *this = ItemList(expand_, prefix_); }
    // The bytes held for every item together (a compact list's short forms).
    size_t byteCount() const { return starts_.back() + pieces_.back().size(); }
    // The memory the items take: what is held for them, where each ends and the order.
    size_t heldBytes() const {
        return byteCount() + ends_.size() * sizeof(End) + order_.size() * sizeof(int);
    }
    // Takes over the items of another list, after these and in the order they were added
    // there. Their texts are not copied: a list built in parts on several threads is
    // joined in no time. The two lists must keep their items in the same form.
    void append(ItemList&& other);

    // The positions of the items in list order (equal items as they came): order[k] is
    // the item that goes k-th. List order goes character by character, a-z read as A-Z, a
    // text before the longer ones it begins.
    std::vector<int> listOrder() const;
    // Puts the items in the given order (a listOrder()), without moving their texts.
    void reorder(std::vector<int> order);
    bool inListOrder() const;

private:
    // The texts one after another, in one piece or, once lists are joined, in several;
    // starts_ holds where each piece begins in the texts as a whole.
    std::vector<std::string> pieces_{1};
    std::vector<size_t> starts_{0};
    // Where each item ends in the texts, in the order added: four bytes an item, since a list
    // holds well under 4 GB of texts (a million cards' inventory holds some 60 MB).
    using End = std::uint32_t;
    static End EndAt(size_t end) {
        if (end > std::numeric_limits<End>::max())
            throw std::length_error("a list of more than 4 GB of texts");
        return static_cast<End>(end);
    }
    std::vector<End> ends_;
    std::vector<int> order_;   // empty, or the added item shown at each place
    Expand expand_ = nullptr;  // null for a list of texts
    Expand prefix_ = nullptr;
};

} // namespace ui
