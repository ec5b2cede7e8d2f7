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

} // namespace

static_assert(kFieldCount < 31, "one bit per field, and one for a card appended");

ChangesAfter::ChangesAfter(const QString& archivePath, const QDate& day, qint64 cards)
    : state_(size_t(std::max<qint64>(cards, 0))), first_(state_.size()) {
    const int limit = DayNumber(day);
    ForEachJournalLine(archivePath, [&](QByteArrayView line) { take(line, limit); });
}

void ChangesAfter::take(QByteArrayView line, int limit) {
    const int d = DayNumber(line.first(std::min<qsizetype>(10, line.size())));
    if (d <= limit) return;
    // The columns up to Prima; Dopo after it is not needed, only there.
    JournalColumns col;
    if (SplitJournalColumns(line, col, kColPrima + 1) != kColPrima + 1) return;
    const QByteArrayView column = col[kColPrima];
    if (column.data() + column.size() == line.data() + line.size()) return; // no Dopo
    const qint64 slot = SlotOf(col[kColScheda]);
    // A card past the end of the archive read is not among those taken back.
    if (slot < 1 || slot > qint64(state_.size())) return;
    std::uint32_t& state = state_[size_t(slot - 1)];
    if (state & kAppended) return;
    // A list with a ";" or a quote in it stands quoted in the file.
    QByteArray unquoted;
    if (column.startsWith('"')) unquoted = UnquoteColumn(column).toUtf8();
    thread_local std::vector<std::pair<Field, QByteArrayView>> before;
    if (!SplitFieldList(column.startsWith('"') ? QByteArrayView(unquoted) : column, before)) return;
    if (before.empty()) {
        state |= kAppended;
        return;
    }
    for (const auto& [field, raw] : before) {
        const std::uint32_t bit = 1u << static_cast<int>(field);
        if (state & bit) continue;
        state |= bit;
        const std::uint64_t next = first_[size_t(slot - 1)];
        first_[size_t(slot - 1)] = texts_.size() + 1;
        const auto length = static_cast<std::uint32_t>(raw.size());
        texts_.append(reinterpret_cast<const char*>(&next), sizeof next);
        texts_.push_back(static_cast<char>(field));
        texts_.append(reinterpret_cast<const char*>(&length), sizeof length);
        texts_.append(raw.data(), size_t(raw.size()));
    }
}

bool ChangesAfter::takeBack(recordtype& card, qint64 slot) const {
    if (slot < 1 || slot > qint64(state_.size())) return true;
    if (state_[size_t(slot - 1)] & kAppended) return false;
    for (std::uint64_t at = first_[size_t(slot - 1)]; at != 0;) {
        const char* entry = texts_.data() + (at - 1);
        std::uint32_t length = 0;
        std::memcpy(&at, entry, sizeof at);
        std::memcpy(&length, entry + 9, sizeof length);
        card.set(static_cast<Field>(entry[8]), UnescapeItem(QByteArrayView(entry + 13, length)));
    }
    return true;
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
