/*
 * Prints one card as a JSON object and provides LoadCard, which the print command uses too.
 * LoadCard turns the number typed by the user into a slot, reads that slot from the card store and
 * gives the message itself when something fails. The command then converts the stored record to a
 * Card and writes its texts under their control names.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "archive/Record.h"
#include "card/Card.h"
#include "card/CardStore.h"
#include "root/Application.h"
#include "window/Messages.h"

#include <QRegularExpression>

namespace cli {

// Returns 0 with out filled, or the exit code with the message already given and out left as it
// was.
int LoadCard(Application& app, const QString& number, card::StoredCard& out) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Leading zeros are dropped but one digit is kept: "007" becomes "7" and "000" becomes "0",
    // which is refused below. Doing this before the length check lets a long number padded with
    // zeros still name its card.
    QString significant = number;
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    // The pattern is tried on the text as typed, so a sign, as in "+5" or "-5", is refused.
    if (!digits.match(number).hasMatch() || significant == QLatin1String("0"))
        return usageError(
            QStringLiteral("Il numero della scheda deve essere un intero positivo: \"%1\".")
                .arg(number));
    // A number too long for any archive names a card that is not there, like any other
    // number past the last card.
    if (significant.size() > 18) {
        printErr(QStringLiteral("La scheda %1 non esiste nell'archivio.").arg(significant));
        return 1;
    }
    // At most 18 digits get here, and a qint64 holds any such number, so the conversion cannot
    // overflow.
    const qint64 slot = significant.toLongLong();
    const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
    const card::Result<std::optional<card::StoredCard>> read = store->load(slot);
    // The result has two levels: a false read means the archive could not be read, and an empty
    // *read means it was read but has no such card.
    if (!read) {
        app.desktop().message(kAccessMessage);
        return 1;
    }
    if (!*read) {
        printErr(QStringLiteral("La scheda %1 non esiste nell'archivio.").arg(slot));
        return 1;
    }
    out = **read;
    return 0;
}

namespace {

// "scheda N": every box of the card, by the name of its control, as one JSON object.
class Scheda : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("scheda"); }
    QString usage() const override {
        return QStringLiteral("  scheda N          stampa la scheda numero N (1 = la prima) come "
                              "oggetto JSON\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        if (args.size() != 1)
            return usageError(QStringLiteral("Il comando scheda vuole il numero della scheda."));
        card::StoredCard stored;
        if (const int failed = LoadCard(app, args.first(), stored)) return failed;
        const card::Card shown = card::Card::FromRecord(stored.record);
        QStringList members;
        for (const archive::FieldInfo& f : archive::Fields())
            members << jsonString(card::ControlName(f.field)) + QStringLiteral(": ") +
                           jsonString(shown.text(f.field));
        // The position is the card's slot, not a field of its record, so the loop above does not
        // give it. It is written as a JSON string, like the other members.
        members << jsonString(QStringLiteral("lblPosizione")) + QStringLiteral(": ") +
                       jsonString(QString::number(stored.slot));
        printOut(QStringLiteral("{\n  ") + members.join(QStringLiteral(",\n  ")) +
                 QStringLiteral("\n}"));
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeScheda() {
    return std::make_unique<Scheda>();
}

} // namespace cli
