#include "archive/ArchiveAsOf.h"

#include "archive/Days.h"
#include "archive/JournalFormat.h"
#include "archive/JournalRead.h"
#include "archive/JournalWrite.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace archive {

bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress) {
    // The journal and the cards are read under one lock, so that no change falls between
    // the two reads.
    ArchiveFile file(archivePath);
    OpenArchive(file);
    ArchiveFile::ExclusiveScope scope(file);
    const int limit = DayNumber(day);
    // Taking back the changes after the day, newest first, leaves each field with the text
    // it had before the oldest of them that touched it: only that text is kept, so a
    // journal of a million rows costs one pass and a little memory per card.
    struct TakeBack {
        bool absent = false; // a change after the day appended the card
        quint32 seen = 0;    // the fields whose earlier text is already known
        std::vector<std::pair<Field, QString>> before;
    };
    static_assert(kFieldCount <= 32, "one bit per field");
    std::unordered_map<qint64, TakeBack> bySlot;
    {
        const QByteArray bytes = ReadJournalBytes(archivePath);
        std::vector<std::pair<Field, QByteArrayView>> before;
        ForEachLine(bytes, [&](QByteArrayView line) {
            const int d = DayNumber(line.first(std::min<qsizetype>(10, line.size())));
            if (d <= limit) return;
            JournalColumns col;
            if (SplitJournalColumns(line, col, kJournalColumns) != kJournalColumns) return;
            bool ok = false;
            const qint64 slot = col[kColScheda].toLongLong(&ok);
            if (!ok || slot < 1) return;
            TakeBack& t = bySlot[slot];
            if (t.absent) return;
            // A list with a ";" or a quote in it stands quoted in the file.
            const QByteArrayView column = col[kColPrima];
            QByteArray unquoted;
            if (column.startsWith('"')) unquoted = UnquoteColumn(column).toUtf8();
            if (!SplitFieldList(column.startsWith('"') ? QByteArrayView(unquoted) : column, before))
                return;
            if (before.empty()) {
                t.absent = true;
                return;
            }
            for (const auto& [field, raw] : before) {
                const quint32 bit = 1u << static_cast<int>(field);
                if (t.seen & bit) continue;
                t.seen |= bit;
                t.before.emplace_back(field, UnescapeItem(raw));
            }
        });
    }
    const qint64 total = progress ? file.count() : 0;
    if (progress && !progress(0, total)) return false;
    std::vector<recordtype> block;
    qint64 slot = 0;
    while (file.readMany(block, 1024) > 0) {
        for (recordtype& card : block) {
            ++slot;
            const auto found = bySlot.find(slot);
            if (found != bySlot.end()) {
                if (found->second.absent) continue;
                for (const auto& [field, text] : found->second.before)
                    card.set(field, text);
            }
            visit(card, slot);
        }
        if (progress && !progress(slot, total)) return false;
    }
    return true;
}

} // namespace archive
