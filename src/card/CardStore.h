#pragma once

#include "archive/ArchiveFile.h"
#include "archive/Journal.h"
#include "archive/JournalWrite.h"
#include "archive/Record.h"
#include "card/Card.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Program;

// Where the cards are kept, behind one port: every path that reads one card or changes one
// (the card window, the import, the stock moves at the counter, the movements window and
// its undo, the command line) goes through it, and each call says what it came to as a
// value. A card and its row in the stock book are written as one change.
namespace card {

// What a call came to when it did not get through: the system's reason (an errno, 0 when
// it was not the system's), or the user calling a long read off.
struct StoreFailure {
    int systemError = 0;
    bool cancelled = false;
};

// A value, or the failure that kept it from being had.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(StoreFailure failure) : failure_(failure) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    bool cancelled() const { return failure_.cancelled; }
    int systemError() const { return failure_.systemError; }

private:
    std::optional<T> value_;
    StoreFailure failure_;
};

// One stored card and its slot (1 for the first card).
struct StoredCard {
    archive::recordtype record;
    qint64 slot = 0;
};

// What a write did.
struct Written {
    qint64 slot = 0;
    bool inserted = false; // the card was added as a new slot
    // The slot no longer held the card the caller had read: another seat changed it, and
    // nothing was written.
    bool changedElsewhere = false;
};

// One card of a batch (CardStore::writeMany): over `slot` while it still holds `expected`
// (when given), or a new card when there is no slot. The archive's own kind, so a batch goes
// to the file without a copy of its cards.
using CardWrite = archive::CardChange;

// What a stock movement did: the card as now stored, or why the stored card was left alone.
struct Moved {
    StoredCard card;
    std::optional<Refusal> refused; // a number of the stored card that cannot be read
};

class CardStore {
public:
    virtual ~CardStore() = default;

    // How many slots the archive holds.
    virtual Result<qint64> count() = 0;
    // The card in one slot; nothing when the slot is past the last card (or not a slot).
    virtual Result<std::optional<StoredCard>> load(qint64 slot) = 0;
    // Writes `record` over `slot`, or as a new card when there is no slot, with its row in
    // the stock book. With `expected`, an overwrite goes ahead only while the slot still
    // holds it (changedElsewhere otherwise). Intent says which row: a save, a deletion.
    virtual Result<Written> write(std::optional<qint64> slot, const archive::recordtype& record,
                                  const archive::recordtype* expected, archive::Intent intent,
                                  const QString& causale) = 0;
    // The cards in several slots, read in one go, in the order asked; nothing for a slot
    // past the last card.
    virtual Result<std::vector<std::optional<StoredCard>>> loadMany(
        const std::vector<qint64>& wanted) = 0;
    // Several saves as one change, each with its row, all under one lock: each as write()
    // would make it, in order (a later write of a slot goes over an earlier one, and its
    // `expected` is the slot as the earlier left it). Either all are made, or, should the
    // store fail, none; a write whose slot another seat changed is left out alone
    // (changedElsewhere). A database makes it one transaction.
    virtual Result<std::vector<Written>> writeMany(const std::vector<CardWrite>& writes,
                                                   const QString& causale) = 0;
    // The last slot whose card has exactly this code (trimmed); nothing when none has it.
    virtual Result<std::optional<StoredCard>> lastWithCode(const QString& code,
                                                           const archive::ReadProgress& progress = {}) = 0;
    // The last slot of every code, for the import's updates by code.
    virtual Result<QHash<QString, qint64>> codeSlots(const archive::ReadProgress& progress = {}) = 0;
    // Goods in or out (`quantity` negative) of the card in `slot`, with `causale`: read,
    // moved and written under one lock, so a change another seat saved meanwhile is kept.
    virtual Result<Moved> moveStock(qint64 slot, qint64 quantity, const QString& causale) = 0;
    // The card back to its content before its last change, as an Annullamento; nothing
    // when it has no change recorded.
    virtual Result<std::optional<StoredCard>> undo(qint64 slot, const QString& causale = {}) = 0;
    // The stock book of one slot, oldest first.
    virtual Result<std::vector<archive::JournalRow>> movementsOf(
        qint64 slot, const archive::ReadProgress& progress = {}) = 0;
    // The day from which every change is recorded; nothing when no change is.
    virtual Result<std::optional<QDate>> recordedSince() = 0;
};

// The cards of a data folder's "Magazzino.pro", with "Movimenti.csv" beside it.
class ArchiveStore : public CardStore {
public:
    // `port` (not owned) carries every write; none means the system's own.
    explicit ArchiveStore(QString archivePath, archive::WritePort* port = nullptr);

    Result<qint64> count() override;
    Result<std::optional<StoredCard>> load(qint64 slot) override;
    Result<Written> write(std::optional<qint64> slot, const archive::recordtype& record,
                          const archive::recordtype* expected, archive::Intent intent,
                          const QString& causale) override;
    Result<std::vector<std::optional<StoredCard>>> loadMany(
        const std::vector<qint64>& wanted) override;
    Result<std::vector<Written>> writeMany(const std::vector<CardWrite>& writes,
                                           const QString& causale) override;
    Result<std::optional<StoredCard>> lastWithCode(const QString& code,
                                                   const archive::ReadProgress& progress) override;
    Result<QHash<QString, qint64>> codeSlots(const archive::ReadProgress& progress) override;
    Result<Moved> moveStock(qint64 slot, qint64 quantity, const QString& causale) override;
    Result<std::optional<StoredCard>> undo(qint64 slot, const QString& causale) override;
    Result<std::vector<archive::JournalRow>> movementsOf(
        qint64 slot, const archive::ReadProgress& progress) override;
    Result<std::optional<QDate>> recordedSince() override;

private:
    QString path_;
    archive::WritePort* port_;
};

// The store of a program's data folder.
std::unique_ptr<CardStore> StoreOf(const Program& program);

// What Save came to, for every path that saves a card from its texts.
struct SaveResult {
    enum class Kind { Inserted, Saved, Refused, ChangedElsewhere, Failed };
    Kind kind = Kind::Failed;
    qint64 slot = 0;
    // The card as written (normalised and completed), or as refused.
    Card card;
    std::optional<Refusal> refusal;
    int systemError = 0;
};

// Save by the card's rules: refused (nothing written), or normalised, completed and
// written over `slot` (while it holds `expected`, when given) or as a new card.
SaveResult SaveCard(CardStore& store, Card card, std::optional<qint64> slot,
                    const archive::recordtype* expected, const QString& causale);

} // namespace card
