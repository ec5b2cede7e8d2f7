#pragma once

#include "archive/ArchiveFile.h"
#include "archive/Record.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive {

// The changes the stock book records after a day, ready to be taken back from the cards of
// the archive. Taking them back from the newest leaves each field with the text it had
// before the oldest of them that touched it: only that text is kept, as the bytes the book
// holds, all in one buffer, so a book of millions of rows costs one pass over it and a few
// bytes per card.
class ChangesAfter {
public:
    // Reads the book beside the archive, for its first `cards` cards (those read with it
    // under one lock). Throws ArchiveError when the book cannot be read.
    ChangesAfter(const QString& archivePath, const QDate& day, qint64 cards);

    // Puts the card at `slot` back as it stood at the end of the day. False when a change
    // after the day appended the card: it was not there yet. Safe from several threads.
    bool takeBack(recordtype& card, qint64 slot) const;
    // Whether a change after the day touched the card. The cards are asked in slot order:
    // the texts of one a little further on are fetched from memory meanwhile.
    bool touches(qint64 slot) const {
        if (slot < 1 || slot > qint64(halves_[0].state.size())) return false;
        halves_[0].prefetch(size_t(slot - 1) + kAhead);
        halves_[1].prefetch(size_t(slot - 1) + kAhead);
        return (halves_[0].state[size_t(slot - 1)] | halves_[1].state[size_t(slot - 1)]) != 0;
    }

private:
    static constexpr std::uint32_t kAppended = 1u << 31;
    static constexpr size_t kAhead = 8; // cards
    // What the lines of a stretch of the book leave, read from its oldest line on. Each on
    // cache lines of its own: the two are filled at once, on two threads.
    struct alignas(64) Kept {
        std::vector<std::uint32_t> state; // per card: kAppended, or the fields already taken
        std::vector<std::uint64_t> first; // per card: where its first text starts, plus one
        // Per text: the next of the card's (8 bytes, plus one), its field (1 byte), the
        // length (4 bytes) and the text as the book holds it, escaped.
        std::string texts;

        explicit Kept(size_t cards) : state(cards), first(cards) {}
        // A field's text from before a change (kept unless an older one was), or, with
        // `field` past the last, the mark of a change that appended the card.
        void take(qint64 slot, int field, QByteArrayView raw);
        // Asks for the first text of the card at `index`, if any, ahead of its use: the
        // texts lie in the order of the book, not of the cards.
        void prefetch(size_t index) const {
            if (index < first.size() && first[index] != 0)
                __builtin_prefetch(texts.data() + (first[index] - 1));
        }
        // Puts the card's fields back to the texts kept, but for those in `skip`.
        void putBack(recordtype& card, size_t index, std::uint32_t skip) const;
    };
    // What one line of the book leaves, when it is of a day after `limit`.
    static void read(QByteArrayView line, int limit, Kept& kept);

    // The earlier half of the book and the later: a field the earlier half kept a text for
    // takes that text, the others the later half's.
    Kept halves_[2];
};

// The archive as it stood at the end of `day`: every card read, then the changes the stock
// book records after that day taken back from the newest. A card appended after it is left
// out. visit gets the cards in slot order; `progress`, when given, hears how far the pass
// has got. Returns false when `progress` called the pass off. Throws ArchiveError.
bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress = {});

} // namespace archive
