#pragma once

#include <QString>

#include <vector>

class TfrmMagazzino;

// Goods in and out by code, as the shopkeeper does it at the counter: the card is found,
// its stock moved in the card window and saved there, so that the window's own rules and
// the stock book decide what is stored and recorded. The quantity is added to the card as
// it stands under the archive's lock (TfrmMagazzino::moveStock): copies moving the same
// goods at once each get their movement in, none asked about the others'.
namespace card {

// The slot of the last card whose code, trimmed, is `code`; 0 when no card has it.
// Throws archive::ArchiveError when the archive cannot be read.
qint64 LastSlotWithCode(const QString& archivePath, const QString& code);

struct StockMove {
    enum class Outcome { Saved, NoCard, Failed };
    Outcome outcome = Outcome::Failed;
    qint64 slot = 0;
    QString stock; // the card's stock after the save
};

// Adds `quantity` (negative to take away) to the stock of the last card with `code` and
// saves it with `causale`: a Carico or a Scarico in the stock book. What the window says on
// the way goes to its desktop.
StockMove MoveStock(TfrmMagazzino& window, const QString& code, qint64 quantity,
                    const QString& causale);

} // namespace card
