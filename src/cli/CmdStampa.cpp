/*
 * Prints a card or one of three lists into a PDF file. Stampa::work finds the function for the
 * document named first, takes out and checks the output path, and hands over the remaining
 * arguments. Each function parses its own arguments and loads its data with the helper that the
 * matching text command uses, so paper and terminal agree on the contents. They all end in
 * PrintToPdf, the lists by way of PrintList, and its result becomes the exit code.
 */
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "cli/Output.h"

#include "app/DataFiles.h"
#include "archive/ErrorLog.h"
#include "card/Card.h"
#include "card/CardStore.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "print/Printing.h"
#include "qt/DrawModule.h"
#include "root/Application.h"

#include <QDateTime>

#include <functional>

namespace cli {

namespace {

// One copy of a document straight into a PDF file, drawn by the same layout as a print
// from the window. The file is only replaced once the whole document is on the disk.
int PrintToPdf(const QString& file,
               const std::function<void(ui::Canvas&, const QDateTime&)>& drawCopy) {
    // Creating the canvas and drawing on it are both inside the try, so a PrintError from either
    // is logged and answered with the same message and 1.
    try {
        const std::unique_ptr<ui::Canvas> canvas = MakePdfCanvas(file);
        print::PrintCopies(*canvas, 1, drawCopy);
    } catch (const ui::PrintError& e) {
        archive::LogCaught("stampa", e);
        printErr(drawmodule::PdfFailure(file));
        return 1;
    }
    printOut(QStringLiteral("Stampa salvata nel file \"%1\".").arg(file));
    return 0;
}

// A list prints as its window prints it; an empty one is refused as the window refuses it.
int PrintList(Application& app, const ListWindow& window, const QString& file) {
    if (window.lstRecords.count() == 0) {
        app.desktop().message(print::kEmptyListMessage);
        return 1;
    }
    // The document is taken from the window before the PDF is begun. The lambda refers to it by
    // reference, so drawing has to end before this function returns.
    const print::ListDocument document = window.printDocument();
    return PrintToPdf(file, [&](ui::Canvas& canvas, const QDateTime& now) {
        print::DrawList(canvas, document, now);
    });
}

int PrintCard(Application& app, const QStringList& args, const QString& file) {
    if (args.size() != 1)
        return usageError(QStringLiteral("Il comando stampa scheda vuole il numero della "
                                         "scheda."));
    card::StoredCard stored;
    // LoadCard has already given its message, so its exit code is passed on as it is.
    if (const int failed = LoadCard(app, args.first(), stored)) return failed;
    const std::vector<print::LabelledValue> fields =
        card::PrintedFields(card::Card::FromRecord(stored.record));
    return PrintToPdf(file, [&](ui::Canvas& canvas, const QDateTime& now) {
        print::DrawCard(canvas, fields, now);
    });
}

int PrintSearch(Application& app, const QStringList& args, const QString& file) {
    // The output option has been removed by now, so what is left must be search criteria, under
    // the same names as in the search command.
    const Options o = ParseOptions(args, SearchOptions());
    if (!o.error.isEmpty()) return usageError(o.error);
    TfrmTrovaMagazzino window(app);
    if (!RunSearch(window, o)) return 1;
    return PrintList(app, window, file);
}

int PrintLowStock(Application& app, const QStringList& args, const QString& file) {
    // Whatever remains after the output option is taken out is an error, since this list has no
    // criteria.
    if (!args.isEmpty())
        return usageError(QStringLiteral("Il comando stampa sottoscorta vuole solo --pdf."));
    TfrmSottoscorta window(app);
    if (!OpenLowStock(app, window)) return 1;
    return PrintList(app, window, file);
}

int PrintInventory(Application& app, const QStringList& args, const QString& file) {
    const Options o = ParseInventoryOptions(args);
    if (!o.error.isEmpty()) return usageError(o.error);
    // The window is built on the menu window's choice. OpenInventory then sets the menu's boxes
    // from the options, emptying the box of a missing one, before it fills the list.
    TfrmRiepilogo window(app, app.frmMenuRiepilogo().choice());
    // An incomplete inventory would print a total that is not the stock's value.
    if (!OpenInventory(app, o, window)) return 1; // the window has said why
    return PrintList(app, window, file);
}

// "stampa DOCUMENTO [opzioni] --pdf FILE": one copy, no question and no dialog.
class Stampa : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("stampa"); }
    QString usage() const override {
        return QStringLiteral(
            "  stampa scheda N --pdf FILE\n"
            "  stampa cerca [criteri come per cerca] --pdf FILE\n"
            "  stampa sottoscorta --pdf FILE\n"
            "  stampa inventario [--tipologia T] [--al GG/MM/AAAA] --pdf FILE\n"
            "                    stampa una copia della scheda o dell'elenco, come il pulsante\n"
            "                    Stampa, nel file PDF indicato (pagine A4); esce con 1 se\n"
            "                    l'archivio non è accessibile, la scheda non esiste, l'elenco\n"
            "                    è vuoto o il file non può essere scritto\n");
    }
    bool draws() const override { return true; }

protected:
    int work(Application& app, const QStringList& args) override {
        using Printer = int (*)(Application&, const QStringList&, const QString&);
        // A new document needs a function of this signature and an entry here. The names are also
        // written out by hand in the usage text and in the error message below, which must be kept
        // in step.
        static const std::map<QString, Printer> documents{
            {QStringLiteral("scheda"), PrintCard},
            {QStringLiteral("cerca"), PrintSearch},
            {QStringLiteral("sottoscorta"), PrintLowStock},
            {QStringLiteral("inventario"), PrintInventory}};
        // No argument at all and an unknown name both give end(), and so the same message. The
        // document has to come first: with "--pdf" in front, that word would be looked up as a
        // document and refused.
        const auto document = args.isEmpty() ? documents.end() : documents.find(args.first());
        if (document == documents.end())
            return usageError(QStringLiteral("Il comando stampa vuole il documento da stampare: "
                                             "scheda, cerca, sottoscorta o inventario."));
        // mid(1) drops the document's name, so the chosen function sees only its own arguments.
        const PdfArgument pdf = TakePdfOption(args.mid(1));
        if (!pdf.error.isEmpty()) return usageError(pdf.error);
        if (pdf.file.isEmpty())
            return usageError(
                QStringLiteral("Il comando stampa vuole il file da scrivere: --pdf FILE."));
        // The path is checked here once for the four documents, before the archive is read for any
        // of them.
        if (const std::optional<QString> refused = RefuseOutputPath(app.folder(), pdf.file))
            return usageError(*refused);
        return document->second(app, pdf.rest, pdf.file);
    }
};

} // namespace

std::unique_ptr<Command> MakeStampa() {
    return std::make_unique<Stampa>();
}

} // namespace cli
