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
    // Whether a change after the day touched the card.
    bool touches(qint64 slot) const {
        return slot >= 1 && slot <= qint64(state_.size()) && state_[size_t(slot - 1)] != 0;
    }

private:
    void take(QByteArrayView line, int limit);

    static constexpr std::uint32_t kAppended = 1u << 31;
    std::vector<std::uint32_t> state_; // per card: kAppended, or the fields already taken
    std::vector<std::uint64_t> first_; // per card: where its first text starts, plus one
    // Per text: the next of the card's (8 bytes, plus one), its field (1 byte), the length
    // (4 bytes) and the text as the book holds it, escaped.
    std::string texts_;
};

// The archive as it stood at the end of `day`: every card read, then the changes the stock
// book records after that day taken back from the newest. A card appended after it is left
// out. visit gets the cards in slot order; `progress`, when given, hears how far the pass
// has got. Returns false when `progress` called the pass off. Throws ArchiveError.
bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress = {});

} // namespace archive
