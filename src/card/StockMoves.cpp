/*
 * Runs one stock movement in two store calls, lookup then change, and turns each way it can end
 * into a StockMove outcome.
 */
#include "card/StockMoves.h"

#include "archive/Numbers.h"

namespace card {

StockMove MoveStock(CardStore& store, const QString& code, qint64 quantity,
                    const QString& causale) {
    // The outcome starts as Failed, so both early returns on a system error only fill in the
    // reason.
    StockMove move;
    const Result<std::optional<StoredCard>> found = store.lastWithCode(code);
    if (!found) {
        move.systemError = found.systemError();
        return move;
    }
    if (!*found) {
        move.outcome = StockMove::Outcome::NoCard;
        return move;
    }
    move.slot = (*found)->slot;
    const Result<Moved> moved = store.moveStock(move.slot, quantity, causale);
    if (!moved) {
        move.systemError = moved.systemError();
        return move;
    }
    if (moved->refused) {
        move.outcome = StockMove::Outcome::Refused;
        move.refusal = moved->refused;
        return move;
    }
    move.outcome = StockMove::Outcome::Saved;
    // Read from the card moveStock returned, since the one found earlier predates the movement.
    move.stock = archive::Trim(moved->card.record.get(archive::Field::varGiacenza));
    return move;
}

} // namespace card
