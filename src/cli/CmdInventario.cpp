#include "cli/Commands.h"
#include "cli/Output.h"

#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "root/Application.h"

namespace cli {

Options ParseInventoryOptions(const QStringList& args) {
    Options o = ParseOptions(args, {QStringLiteral("tipologia"), QStringLiteral("al")});
    if (o.error.isEmpty()) o.day(QStringLiteral("al"), o.error);
    return o;
}

bool OpenInventory(Application& app, const Options& options, TfrmRiepilogo& window) {
    app.frmMenuRiepilogo().txtTipologia.setText(
        options.value(QStringLiteral("tipologia")).value_or(QString()));
    app.frmMenuRiepilogo().txtData.setText(options.value(QStringLiteral("al")).value_or(QString()));
    const lists::ListResult list = window.fillList();
    // Where the stock comes from the journal, the window says since when it is recorded.
    if (!window.lblMovimenti.text().isEmpty()) printErr(window.lblMovimenti.text());
    return list.complete();
}

namespace {

// "inventario [--tipologia T] [--al GG/MM/AAAA]": the inventory window's list, its total
// and its count.
class Inventario : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("inventario"); }
    QString usage() const override {
        return QStringLiteral(
            "  inventario [--tipologia T] [--al GG/MM/AAAA]\n"
            "                    elenca le schede (tutte, o quelle della tipologia indicata),\n"
            "                    poi il valore totale e il numero degli articoli; con --al,\n"
            "                    come erano alla fine di quel giorno secondo i movimenti\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        const Options o = ParseInventoryOptions(args);
        if (!o.error.isEmpty()) return usageError(o.error);
        TfrmRiepilogo window(app, app.frmMenuRiepilogo().choice());
        // An incomplete inventory prints nothing on standard output: a total and a count
        // that are not the stock's would read as true to a script.
        if (!OpenInventory(app, o, window)) return 1; // the window has said why
        printItems(window.lstRecords);
        printLine(window.lblTotale.text());
        printLine(window.panInfo.text());
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeInventario() {
    return std::make_unique<Inventario>();
}

} // namespace cli
