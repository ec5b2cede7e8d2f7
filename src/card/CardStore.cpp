/*
 * Reads and writes cards in the archive file and hands back results instead of exceptions when the
 * archive fails. The store keeps only the path and the port: each operation opens the archive
 * afresh or passes the path to a scan or journal reader. Slots count from 1 while file positions
 * count from 0, hence the seeks to slot - 1. write and writeMany apply no card rules themselves;
 * SaveCard prepares a card before calling write, and moveStock checks and completes the one it
 * changes.
 */
#include "card/CardStore.h"

#include "archive/ErrorLog.h"
#include "archive/Numbers.h"
#include "lists/ListCore.h"
#include "window/Program.h"

#include <QDateTime>

namespace card {

using archive::ArchiveFile;
using archive::Field;

namespace {

// Runs one call against the archive: an ArchiveError becomes the failure it reports.
template <typename Work> auto Guarded(const char* where, Work work) -> decltype(work()) {
    // Only an ArchiveError is turned into a failure here; another exception type goes on to the
    // caller. The return type is that of the work, so each lambda names its Result type and both a
    // value and a StoreFailure can be returned through it.
    try {
        return work();
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught(where, e);
        return StoreFailure{e.systemError()};
    }
}

// With 5 cards, slots 1 to 5 pass and 0 or 6 throw. Called inside Guarded, so the caller sees the
// throw as a StoreFailure.
void RequireCard(const ArchiveFile& file, qint64 slot) {
    // Only a slot that holds a card can be written over: a damaged slot number must never
    // leave a gap of empty records in the file.
    if (slot < 1 || slot > file.count()) throw archive::ArchiveError("the slot number names no card");
}

} // namespace

ArchiveStore::ArchiveStore(QString archivePath, archive::WritePort* port)
    : path_(std::move(archivePath)), port_(port) {}

Result<qint64> ArchiveStore::count() {
    return Guarded("CardStore::count", [&]() -> Result<qint64> {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        return file.count();
    });
}

Result<std::optional<StoredCard>> ArchiveStore::load(qint64 slot) {
    using Out = Result<std::optional<StoredCard>>;
    return Guarded("CardStore::load", [&]() -> Out {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        // A slot outside the file is a successful answer with no card in it, so callers must test
        // both the result and the optional inside.
        if (slot < 1 || slot > file.count()) return std::optional<StoredCard>();
        StoredCard card;
        file.seek(slot - 1);
        file.read(card.record);
        card.slot = slot;
        return std::optional<StoredCard>(std::move(card));
    });
}

Result<Written> ArchiveStore::write(std::optional<qint64> slot, const archive::recordtype& record,
                                    const archive::recordtype* expected, archive::Intent intent,
                                    const QString& causale) {
    return Guarded("CardStore::write", [&]() -> Result<Written> {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        // No slot means a new card is appended, so there is nothing to check; a slot that is given
        // must already hold a card.
        if (slot) RequireCard(file, *slot);
        // The end of the file is found under the write lock, so two seats saving new cards
        // at once get two different slots.
        const archive::WriteResult done = archive::WriteCard(
            file, slot, record, intent, causale, QDateTime::currentDateTime(), expected);
        // The inserted flag says only that the caller named no slot, not that a card was stored:
        // look at changedElsewhere first, as SaveCard does.
        return Written{done.slot, !slot, done.changedElsewhere};
    });
}

// The answer has one entry for each wanted slot, in the same order and with repeats kept, so
// callers can match the two by index. A slot outside the file gives an empty entry.
Result<std::vector<std::optional<StoredCard>>> ArchiveStore::loadMany(
    const std::vector<qint64>& wanted) {
    using Out = Result<std::vector<std::optional<StoredCard>>>;
    return Guarded("CardStore::loadMany", [&]() -> Out {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        const qint64 count = file.count();
        std::vector<std::optional<StoredCard>> cards;
        cards.reserve(wanted.size());
        // Slots that follow one another (an import updating the cards in their order) are
        // read in one go, up to a few hundred at a time.
        constexpr int kRun = 256;
        std::vector<archive::recordtype> run;
        for (size_t i = 0; i < wanted.size();) {
            const qint64 slot = wanted[i];
            if (slot < 1 || slot > count) {
                cards.emplace_back();
                ++i;
                continue;
            }
            // The run grows while the next wanted slot is exactly one higher. With 10 cards and 3,
            // 4, 5, 9, 12 wanted, it reads 3 to 5 together from position 2, then 9 alone, and 12
            // is left empty. A repeated slot starts a run of its own.
            size_t n = 1;
            while (i + n < wanted.size() && n < size_t(kRun) &&
                   wanted[i + n] == slot + qint64(n) && wanted[i + n] <= count)
                ++n;
            file.seek(slot - 1);
            const int got = file.readMany(run, int(n));
            for (size_t k = 0; k < n; ++k) {
                if (k < size_t(got))
                    cards.emplace_back(StoredCard{run[k], slot + qint64(k)});
                else
                    cards.emplace_back(); // cut short since the count was taken
            }
            i += n;
        }
        return cards;
    });
}

Result<std::vector<Written>> ArchiveStore::writeMany(const std::vector<CardWrite>& writes,
                                                     const QString& causale) {
    using Out = Result<std::vector<Written>>;
    return Guarded("CardStore::writeMany", [&]() -> Out {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        // A slot past the last card (one appended earlier in the batch aside) is refused
        // there, before anything is written.
        const std::vector<archive::WriteResult> done =
            archive::WriteCards(file, writes, causale, QDateTime::currentDateTime());
        std::vector<Written> out;
        out.reserve(done.size());
        // Results are paired with the writes by index, so this relies on WriteCards answering in
        // the order of the batch.
        for (size_t i = 0; i < done.size(); ++i)
            out.push_back({done[i].slot, !writes[i].slot, done[i].changedElsewhere});
        return out;
    });
}

Result<std::optional<StoredCard>> ArchiveStore::lastWithCode(const QString& code,
                                                            const archive::ReadProgress& progress) {
    using Out = Result<std::optional<StoredCard>>;
    return Guarded("CardStore::lastWithCode", [&]() -> Out {
        const QString wanted = archive::Trim(code);
        std::optional<StoredCard> found;
        // A blank code would match every card without one, so it finds nothing and the scan is
        // skipped.
        if (wanted.isEmpty()) return found;
        const bool read = lists::ScanArchive(
            path_,
            [&](const archive::recordtype& r, qint64 slot) {
                // Each match replaces the one before and the scan goes on, so the last match
                // stays. The comparison is exact, upper and lower case included.
                if (archive::Trim(r.get(Field::varCodice)) == wanted) found = StoredCard{r, slot};
                return true;
            },
            progress);
        // A scan that did not go through is reported as a failure with system error 0, so that a
        // match found so far is not taken for the last one.
        if (!read) return StoreFailure{0, true};
        return found;
    });
}

Result<QHash<QString, qint64>> ArchiveStore::codeSlots(const archive::ReadProgress& progress) {
    using Out = Result<QHash<QString, qint64>>;
    return Guarded("CardStore::codeSlots", [&]() -> Out {
        QHash<QString, qint64> last;
        const bool read = lists::ScanArchive(
            path_,
            [&](const archive::recordtype& r, qint64 slot) {
                // Inserting an existing key replaces its slot, which gives the same last-one-wins
                // rule as lastWithCode. Cards without a code are not skipped here: they share the
                // empty key. Look codes up trimmed.
                last.insert(archive::Trim(r.get(Field::varCodice)), slot);
                return true;
            },
            progress);
        if (!read) return StoreFailure{0, true};
        return last;
    });
}

Result<Moved> ArchiveStore::moveStock(qint64 slot, qint64 quantity, const QString& causale) {
    return Guarded("CardStore::moveStock", [&]() -> Result<Moved> {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        // Read, moved and written under one lock: no other seat writes the card in between,
        // so nothing it saved is lost and there is nothing to ask about.
        ArchiveFile::ExclusiveScope scope(file);
        // Unlike load and undo, a slot that names no card is a failure here, not an empty answer.
        RequireCard(file, slot);
        Moved moved;
        moved.card.slot = slot;
        file.seek(slot - 1);
        file.read(moved.card.record);
        Card card = Card::FromRecord(moved.card.record);
        // A stored number that cannot be read would turn into zero on the way.
        if ((moved.refused = NumberRefusal(card))) return moved;
        // The quantity is signed: a stock of 12 moved by -3 becomes 9.
        card.setText(Field::varGiacenza,
                     QString::number(archive::StockOf(card.text(Field::varGiacenza)) + quantity));
        // The value depends on the stock and must follow it: at a cost of 2,50, going from 12 to 9
        // takes the value from 30,00 to 22,50. The refusal check above has made sure the numbers
        // can be read, which this call requires.
        card.completeForSave();
        moved.card.record = card.record();
        archive::WriteCard(file, slot, moved.card.record, archive::Intent::Save, causale,
                           QDateTime::currentDateTime());
        return moved;
    });
}

Result<std::optional<StoredCard>> ArchiveStore::undo(qint64 slot, const QString& causale) {
    using Out = Result<std::optional<StoredCard>>;
    return Guarded("CardStore::undo", [&]() -> Out {
        ArchiveFile file(path_, port_);
        archive::OpenArchive(file);
        if (slot < 1 || slot > file.count()) return std::optional<StoredCard>();
        // Nothing to undo gives the same empty answer as a slot without a card.
        if (!archive::UndoLastChange(file, slot, QDateTime::currentDateTime(), causale))
            return std::optional<StoredCard>();
        // Read back after the undo, so the caller gets the card as the file now holds it.
        StoredCard card;
        file.seek(slot - 1);
        file.read(card.record);
        card.slot = slot;
        return std::optional<StoredCard>(std::move(card));
    });
}

Result<std::vector<archive::JournalRow>> ArchiveStore::movementsOf(
    qint64 slot, const archive::ReadProgress& progress) {
    using Out = Result<std::vector<archive::JournalRow>>;
    return Guarded("CardStore::movementsOf", [&]() -> Out {
        std::optional<std::vector<archive::JournalRow>> rows =
            archive::JournalRowsOf(path_, slot, progress);
        // Missing rows mean the read did not go through; an empty list is a valid answer.
        if (!rows) return StoreFailure{0, true};
        return std::move(*rows);
    });
}

Result<std::optional<QDate>> ArchiveStore::recordedSince() {
    return Guarded("CardStore::recordedSince", [&]() -> Result<std::optional<QDate>> {
        return archive::JournalStart(path_);
    });
}

std::unique_ptr<CardStore> StoreOf(const Program& program) {
    // The path is taken once, so the store does not follow a later change of the program's archive
    // path.
    return std::make_unique<ArchiveStore>(program.archivePath());
}

SaveResult SaveCard(CardStore& store, Card card, std::optional<qint64> slot,
                    const archive::recordtype* expected, const QString& causale) {
    SaveResult result;
    result.refusal = PrepareForSave(card);
    // Set before the refusal is looked at: a refused card comes back as it was given, an accepted
    // one as tidied for the archive.
    result.card = card;
    if (result.refusal) {
        result.kind = SaveResult::Kind::Refused;
        return result;
    }
    const Result<Written> written =
        store.write(slot, card.record(), expected, archive::Intent::Save, causale);
    if (!written) {
        // The kind is left at its initial value here, and only the system error is filled in.
        result.systemError = written.systemError();
        return result;
    }
    // Tested before the slot and the inserted flag are used, so a card changed by another seat is
    // never reported as saved.
    if (written->changedElsewhere) {
        result.kind = SaveResult::Kind::ChangedElsewhere;
        return result;
    }
    result.slot = written->slot;
    result.kind = written->inserted ? SaveResult::Kind::Inserted : SaveResult::Kind::Saved;
    return result;
}

} // namespace card
