/*
 * Undoes the last recorded change of one card from the command line. The card number is checked
 * for form, then against the number of cards in the archive, and only then does the store undo the
 * change. A malformed number ends as a usage error; an unknown card, a card with nothing to undo
 * and a failed access each end with code 1 and their own message.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "card/CardStore.h"
#include "root/Application.h"
#include "window/Messages.h"

#include <QRegularExpression>

namespace cli {

namespace {

// What an undo that failed leaves: nothing, and the user is told so, that a second try is
// safe.
const QString kUndoNotSavedMessage =
    QStringLiteral("L'annullamento non è stato registrato: la scheda e il registro dei movimenti "
                   "restano com'erano.");

// "annulla N": card N back as it was before its last recorded change.
class Annulla : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("annulla"); }
    QString usage() const override {
        return QStringLiteral(
            "  annulla N         riporta la scheda N com'era prima della sua ultima modifica\n"
            "                    registrata (una scheda cancellata torna com'era)\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        // Eighteen digits always fit in a qint64, so toLongLong() cannot overflow. The pattern
        // lets "0" through, which the test for less than 1 refuses; "007" is read as card 7.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
        if (args.size() != 1 || !digits.match(args[0]).hasMatch() || args[0].toLongLong() < 1)
            return usageError(QStringLiteral("Il comando annulla vuole il numero della scheda."));
        const qint64 slot = args[0].toLongLong();
        const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
        // Shared by both store calls: the access message gives the cause, the second line tells
        // what state the data is in.
        const auto failed = [&](int systemError) {
            app.desktop().message(AccessMessageFor(systemError, app.folder()));
            printErr(kUndoNotSavedMessage);
            return 1;
        };
        const card::Result<qint64> count = store->count();
        if (!count) return failed(count.systemError());
        // Cards are numbered from 1, so with 40 cards number 40 goes on and 41 is refused.
        if (slot > *count) {
            printErr(QStringLiteral("La scheda %1 non esiste nell'archivio.").arg(slot));
            return 1;
        }
        const card::Result<std::optional<card::StoredCard>> undone = store->undo(slot);
        if (!undone) return failed(undone.systemError());
        // The outer result tells whether the archive could be used, the inner one whether there
        // was a change to undo.
        if (!*undone) {
            printErr(
                QStringLiteral("La scheda %1 non ha modifiche registrate da annullare.").arg(slot));
            return 1;
        }
        printOut(QStringLiteral("Scheda %1 riportata com'era prima della sua ultima modifica.")
                     .arg(slot));
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeAnnulla() {
    return std::make_unique<Annulla>();
}

} // namespace cli
