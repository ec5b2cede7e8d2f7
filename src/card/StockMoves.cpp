#include "card/StockMoves.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/Numbers.h"
#include "card/TfrmMagazzino.h"
#include "lists/ListCore.h"

#include <string>

namespace card {

qint64 LastSlotWithCode(const QString& archivePath, const QString& code) {
    const QString wanted = archive::Trim(code);
    if (wanted.isEmpty()) return 0;
    qint64 found = 0;
    lists::ScanArchive(archivePath, [&](const archive::recordtype& r, qint64 slot) {
        if (archive::Trim(r.get(archive::Field::varCodice)) == wanted) found = slot;
        return true;
    });
    return found;
}

StockMove MoveStock(TfrmMagazzino& window, const QString& code, qint64 quantity,
                    const QString& causale) {
    StockMove move;
    qint64 slot = 0;
    try {
        slot = LastSlotWithCode(window.app().archivePath(), code);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("MoveStock", e);
        return move;
    }
    if (slot == 0) {
        move.outcome = StockMove::Outcome::NoCard;
        return move;
    }
    if (window.moveStock(slot, quantity, causale).kind != TfrmMagazzino::SaveOutcome::Kind::Saved)
        return move;
    move.outcome = StockMove::Outcome::Saved;
    move.slot = slot;
    move.stock = window.txtGiacenza.text();
    return move;
}

} // namespace card
