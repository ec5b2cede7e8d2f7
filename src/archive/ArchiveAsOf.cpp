#include "archive/ArchiveAsOf.h"

#include "archive/Days.h"
#include "archive/JournalFormat.h"
#include "archive/JournalRead.h"
#include "archive/JournalWrite.h"

#include <cstring>
#include <utility>

namespace archive {

namespace {

// The slot column as a number, 0 when it is none. The plain digits the program writes are
// read on the spot; anything else as a number is read in full.
qint64 SlotOf(QByteArrayView column) {
    if (column.isEmpty() || column.size() > 18) return 0;
    qint64 n = 0;
    for (const char c : column) {
        if (c < '0' || c > '9') {
            bool ok = false;
            n = column.toLongLong(&ok);
            return ok ? n : 0;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// Whether a text of the book is the same once unescaped, trimmed and encoded: printable
// ASCII without a backslash nor a blank at either end.
bool StoredAsItIs(QByteArrayView raw) {
    if (!raw.isEmpty() && (raw.front() == ' ' || raw.back() == ' ')) return false;
    for (const char c : raw)
        if (c < 0x20 || c > 0x7E || c == '\\') return false;
    return true;
}

size_t CountOf(qint64 cards) {
    return size_t(std::max<qint64>(cards, 0));
}

} // namespace

static_assert(kFieldCount < 31, "one bit per field, and one for a card appended");

ChangesAfter::ChangesAfter(const QString& archivePath, const QDate& day, qint64 cards)
    : halves_{Kept(CountOf(cards)), Kept(CountOf(cards))} {
    const int limit = DayNumber(day);
    // The two halves of the book are read at once, each keeping its own; a card is put
    // back from both, the earlier's texts first, as one pass from the first line would.
    ForEachJournalHalf(
        archivePath,
        [&](QByteArrayView lines, int half) {
            ForEachLine(lines, [&](QByteArrayView line) { read(line, limit, halves_[half]); });
        },
        limit);
}

void ChangesAfter::read(QByteArrayView line, int limit, Kept& kept) {
    const int d = DayNumber(line.first(std::min<qsizetype>(10, line.size())));
    if (d <= limit) return;
    // The columns up to Prima; Dopo after it is not needed, only there. The views are made
    // once per thread: a line only overwrites those it reaches.
    thread_local JournalColumns col;
    if (SplitJournalColumns(line, col, kColPrima + 1) != kColPrima + 1) return;
    QByteArrayView column = col[kColPrima];
    if (column.data() + column.size() == line.data() + line.size()) return; // no Dopo
    const qint64 slot = SlotOf(col[kColScheda]);
    // A card past the end of the archive read is not among those taken back.
    if (slot < 1 || slot > qint64(kept.state.size())) return;
    if (kept.state[size_t(slot - 1)] & kAppended) return;
    // A list with a ";" or a quote in it stands quoted in the file.
    QByteArray unquoted;
    if (column.startsWith('"')) {
        unquoted = UnquoteColumn(column).toUtf8();
        column = unquoted;
    }
    thread_local std::vector<std::pair<Field, QByteArrayView>> before;
    if (!SplitFieldList(column, before)) return;
    if (before.empty()) kept.take(slot, kFieldCount, {});
    for (const auto& [field, raw] : before)
        kept.take(slot, static_cast<int>(field), raw);
}

void ChangesAfter::Kept::take(qint64 slot, int field, QByteArrayView raw) {
    std::uint32_t& s = state[size_t(slot - 1)];
    if (s & kAppended) return;
    if (field == kFieldCount) {
        s |= kAppended;
        return;
    }
    const std::uint32_t bit = 1u << field;
    if (s & bit) return;
    s |= bit;
    const std::uint64_t next = first[size_t(slot - 1)];
    first[size_t(slot - 1)] = texts.size() + 1;
    const auto length = static_cast<std::uint32_t>(raw.size());
    texts.append(reinterpret_cast<const char*>(&next), sizeof next);
    texts.push_back(static_cast<char>(field));
    texts.append(reinterpret_cast<const char*>(&length), sizeof length);
    texts.append(raw.data(), size_t(raw.size()));
}

bool ChangesAfter::takeBack(recordtype& card, qint64 slot) const {
    if (slot < 1 || slot > qint64(halves_[0].state.size())) return true;
    const size_t index = size_t(slot - 1);
    const std::uint32_t earlier = halves_[0].state[index];
    if ((earlier | halves_[1].state[index]) & kAppended) return false;
    halves_[0].putBack(card, index, 0);
    halves_[1].putBack(card, index, earlier);
    return true;
}

void ChangesAfter::Kept::putBack(recordtype& card, size_t index, std::uint32_t skip) const {
    for (std::uint64_t at = first[index]; at != 0;) {
        const char* entry = texts.data() + (at - 1);
        std::uint32_t length = 0;
        std::memcpy(&at, entry, sizeof at);
        std::memcpy(&length, entry + 9, sizeof length);
        const auto field = static_cast<Field>(entry[8]);
        if (skip & (1u << static_cast<int>(field))) continue;
        const QByteArrayView raw(entry + 13, length);
        // Most texts the book keeps are numbers: printable ASCII, nothing escaped, stored as
        // they stand.
        if (StoredAsItIs(raw))
            card.setStored(field, std::string_view(raw.data(), length));
        else
            card.set(field, UnescapeItem(raw));
    }
}

bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress) {
    // The journal and the cards are read under one lock, so that no change falls between
    // the two reads.
    ArchiveFile file(archivePath);
    OpenArchive(file);
    ArchiveFile::ExclusiveScope scope(file);
    const qint64 total = file.count();
    const ChangesAfter changes(archivePath, day, total);
    if (progress && !progress(0, total)) return false;
    std::vector<recordtype> block;
    qint64 slot = 0;
    while (file.readMany(block, 1024) > 0) {
        for (recordtype& card : block)
            if (changes.takeBack(card, ++slot)) visit(card, slot);
        if (progress && !progress(slot, total)) return false;
    }
    return true;
}

} // namespace archive
