/*
 * Prints how many cards the archive holds as a bare number on a line, which a script can read
 * without parsing, and refuses extra arguments before the card store is opened.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "card/CardStore.h"
#include "root/Application.h"
#include "window/Messages.h"

namespace cli {

namespace {

// "conta": the number of cards in the archive.
class Conta : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("conta"); }
    QString usage() const override {
        return QStringLiteral("  conta             stampa il numero di schede dell'archivio\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        if (!args.isEmpty())
            return usageError(QStringLiteral("Il comando conta non vuole argomenti."));
        const card::Result<qint64> cards = card::StoreOf(app)->count();
        // This tests whether the count could be read, not its value: an empty archive prints 0 and
        // exits with 0.
        if (!cards) {
            app.desktop().message(kAccessMessage);
            return 1;
        }
        printOut(QString::number(*cards));
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeConta() {
    return std::make_unique<Conta>();
}

} // namespace cli
