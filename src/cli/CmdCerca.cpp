/*
 * Runs a card search by driving the search window from code: option texts go into its criterion
 * boxes, its search button is pressed, and the list and count label it fills are printed.
 * SearchOptions and RunSearch are also used by the label and print commands, so the same options
 * select the same cards there. A window has to go through RunSearch before its list is read.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "archive/Record.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "root/Application.h"

namespace cli {

// Entry i is the option of the window's criterion i, and RunSearch relies on that shared index.
// The list is built on the first call and kept, so the returned reference stays valid.
const QStringList& SearchOptions() {
    static const QStringList options = [] {
        QStringList out;
        for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i)
            out << QString::fromUtf8(archive::Info(TfrmTrovaMagazzino::CriterionField(i)).option);
        return out;
    }();
    return options;
}

bool RunSearch(TfrmTrovaMagazzino& window, const Options& criteria) {
    window.show();
    // An option that was not given leaves its box untouched, while one given with an empty text
    // still sets it.
    for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i)
        if (const std::optional<QString> text = criteria.value(SearchOptions()[i]))
            window.criterion(i).setText(*text);
    // The boxes must be filled before the press. A false return means the search did not complete,
    // and callers then give up with 1 without reading the list.
    window.btnCerca.mouseDown();
    return window.search().complete();
}

namespace {

// "cerca [criteri]": the cards holding every text given, each in its field, then how many.
class Cerca : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("cerca"); }
    QString usage() const override {
        return QStringLiteral(
            "  cerca [--codice T] [--tipologia T] [--marca T] [--modello T] [--descrizione T]\n"
            "        [--accessori T] [--fornitore T] [--documento T] [--collocazione T]\n"
            "        [--note T]\n"
            "                    elenca le schede che contengono tutti i testi indicati,\n"
            "                    ciascuno nel suo campo, poi il numero delle schede trovate\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        const Options o = ParseOptions(args, SearchOptions());
        if (!o.error.isEmpty()) return usageError(o.error);
        TfrmTrovaMagazzino window(app);
        if (!RunSearch(window, o)) return 1;
        printItems(window.lstRecords);
        printLine(window.lblTrovate.text());
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeCerca() {
    return std::make_unique<Cerca>();
}

} // namespace cli
