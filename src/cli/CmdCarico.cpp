/*
 * Adds to or takes from the stock of a card found by its code, as two commands served by one
 * class. The flag given at construction chooses the name and the sign of the quantity. run()
 * checks all the arguments before it opens the application, leaves the movement itself to
 * card::MoveStock(), and turns the outcome into a message and an exit code.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "card/CardStore.h"
#include "card/StockMoves.h"
#include "root/Application.h"
#include "ui/UnattendedDesktop.h"
#include "window/Messages.h"

#include <QRegularExpression>

namespace cli {

namespace {

// What a movement that failed leaves: nothing, and the user is told so, that a second try
// is safe.
const QString kMoveNotSavedMessage =
    QStringLiteral("Il movimento non è stato registrato: la scheda e il registro dei movimenti "
                   "restano com'erano.");

// "carico/scarico CODICE QUANTITÀ [--causale T]": the card window's stock dialog and Save,
// without the window. The two differ only in the sign of the quantity.
class Movimento : public Command {
public:
    explicit Movimento(bool in) : in_(in) {}

    QString name() const override {
        return in_ ? QStringLiteral("carico") : QStringLiteral("scarico");
    }
    // The two share one description, after the second's line.
    QString usage() const override {
        if (in_) return QStringLiteral("  carico CODICE QUANTITÀ [--causale T]\n");
        return QStringLiteral(
            "  scarico CODICE QUANTITÀ [--causale T]\n"
            "                    aggiunge o toglie la quantità (un intero positivo) alla\n"
            "                    giacenza dell'ultima scheda con quel codice e la salva\n");
    }

    int run(const QString& folder, const QStringList& args) override {
        if (args.size() < 2)
            return usageError(
                QStringLiteral("Il comando %1 vuole il codice e la quantità.").arg(name()));
        // Options are looked for only after the code and the quantity: in "carico A1 5 --causale
        // reso" the parser gets the last two words.
        const Options o = ParseOptions(args.mid(2), {QStringLiteral("causale")});
        if (!o.error.isEmpty()) return usageError(o.error);
        // No sign is accepted, so a negative number cannot turn one command into the other. With
        // at most 15 digits the value fits in a qint64 and can be negated without overflow; "0"
        // passes the pattern and is refused by the test for less than 1.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
        if (!digits.match(args[1]).hasMatch() || args[1].toLongLong() < 1)
            return usageError(
                QStringLiteral("La quantità deve essere un numero intero positivo: \"%1\".")
                    .arg(args[1]));
        const qint64 quantity = args[1].toLongLong();

        // Declared before the application built on it, so it is destroyed after it.
        ui::UnattendedDesktop desktop;
        Application app(desktop, folder);
        const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
        // A quantity of 7 goes in as 7 for "carico" and as -7 for "scarico". Without --causale the
        // reason is an empty text.
        const card::StockMove move =
            card::MoveStock(*store, args[0], in_ ? quantity : -quantity,
                            o.value(QStringLiteral("causale")).value_or(QString()));
        // Only Saved leaves the switch; the other outcomes return 1 from inside it. The refusal is
        // read only for Refused and the system error only for Failed.
        switch (move.outcome) {
        case card::StockMove::Outcome::NoCard:
            printErr(QStringLiteral("Nessuna scheda ha il codice \"%1\".").arg(args[0]));
            return 1;
        case card::StockMove::Outcome::Refused:
            printErr(move.refusal->message);
            printErr(kMoveNotSavedMessage);
            return 1;
        case card::StockMove::Outcome::Failed:
            printErr(AccessMessageFor(move.systemError, app.folder()));
            printErr(kMoveNotSavedMessage);
            return 1;
        case card::StockMove::Outcome::Saved:
            break;
        }
        // The quantity is printed as given, without a minus, since the command's name already
        // tells the direction: "scarico di 7".
        printOut(QStringLiteral("Scheda %1: %2 di %3, giacenza %4.")
                     .arg(move.slot)
                     .arg(name())
                     .arg(quantity)
                     .arg(move.stock));
        return 0;
    }

private:
    bool in_;
};

} // namespace

// This factory and the next differ only in the flag, which fixes the direction for the life of the
// object.
std::unique_ptr<Command> MakeCarico() {
    return std::make_unique<Movimento>(true);
}

std::unique_ptr<Command> MakeScarico() {
    return std::make_unique<Movimento>(false);
}

} // namespace cli
