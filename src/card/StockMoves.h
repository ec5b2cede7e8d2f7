#pragma once

#include "card/Card.h"
#include "card/CardStore.h"

#include <QString>

#include <optional>

// Goods in and out by code, as the shopkeeper does it at the counter: the last card with the
// code is found and the quantity added to it as it stands under the store's lock, so seats
// moving the same goods at once each get their movement in, none asked about the others'.
namespace card {

struct StockMove {
    enum class Outcome { Saved, NoCard, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    qint64 slot = 0;
    QString stock; // the card's stock after the save
    // Refused: a number of the stored card that cannot be read.
    std::optional<Refusal> refusal;
    int systemError = 0; // Failed: the system's reason, 0 when not the system's
};

// Adds `quantity` (negative to take away) to the stock of the last card with `code` and
// saves it with `causale`: a Carico or a Scarico in the stock book.
StockMove MoveStock(CardStore& store, const QString& code, qint64 quantity,
                    const QString& causale);

} // namespace card
