/*
 * Prints the list of the low stock window, one that takes no criteria. OpenLowStock fills the
 * window's list and is shared with the print command, so both show the same cards; it must succeed
 * before lstRecords is read.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "lists/TfrmSottoscorta.h"
#include "root/Application.h"
#include "window/Messages.h"

namespace cli {

// On failure the message is given here, so a caller just returns 1 and must not report it again.
bool OpenLowStock(Application& app, TfrmSottoscorta& window) {
    if (!window.fillList().complete()) {
        app.desktop().message(kAccessMessage);
        return false;
    }
    return true;
}

namespace {

// "sottoscorta": the cards whose stock has come down to their threshold.
class Sottoscorta : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("sottoscorta"); }
    QString usage() const override {
        return QStringLiteral(
            "  sottoscorta       elenca le schede con giacenza pari o inferiore alla soglia\n"
            "                    di avviso sottoscorta\n");
    }

protected:
    // Arguments are refused before the window is created.
    int work(Application& app, const QStringList& args) override {
        if (!args.isEmpty())
            return usageError(QStringLiteral("Il comando sottoscorta non vuole argomenti."));
        TfrmSottoscorta window(app);
        if (!OpenLowStock(app, window)) return 1;
        printItems(window.lstRecords);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeSottoscorta() {
    return std::make_unique<Sottoscorta>();
}

} // namespace cli
