/*
 * Turns the cards found by a search into sheets of labels in a PDF file. The command line is
 * checked in full first: the output path, the search criteria, the sheet format, the copies and
 * the starting place. printLabels then runs the search window, takes the label contents from it,
 * repeats them for the copies and draws them. Wrong arguments end in usageError, and an archive or
 * writing failure gives a message and 1. The success line is printed after drawing has ended, with
 * counts that include the copies.
 */
#include "cli/Commands.h"
#include "cli/Drawing.h"
#include "cli/Output.h"

#include "app/DataFiles.h"
#include "archive/ErrorLog.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "print/Labels.h"
#include "print/Printing.h"
#include "root/Application.h"
#include "window/Messages.h"

namespace cli {

namespace {

// "etichette [criteri] [--formato F] [--copie N] [--inizio P] --pdf FILE": the label
// sheets of the cards the search finds, with no question and no dialog.
class Etichette : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("etichette"); }
    QString usage() const override {
        return QStringLiteral(
            "  etichette [criteri come per cerca] [--formato F] [--copie N] [--inizio P]\n"
            "        --pdf FILE\n"
            "                    scrive nel file PDF indicato i fogli di etichette delle\n"
            "                    schede trovate (codice a barre, codice, descrizione e\n"
            "                    prezzo con IVA), N etichette per scheda (1 se manca);\n"
            "                    F è il formato dei fogli: 3x8 (A4, 70 x 37 mm, se manca),\n"
            "                    2x7 (A4, 99,1 x 38,1 mm) o 3x7 (A4, 63,5 x 38,1 mm); P è la\n"
            "                    posizione della prima etichetta sul primo foglio, per un\n"
            "                    foglio già in parte usato (1 = in alto a sinistra)\n");
    }
    bool draws() const override { return true; }

protected:
    int work(Application& app, const QStringList& args) override {
        // The PDF option is taken out first, since the list given to ParseOptions below does not
        // name it; pdf.rest holds what is left.
        const PdfArgument pdf = TakePdfOption(args);
        if (!pdf.error.isEmpty()) return usageError(pdf.error);
        if (pdf.file.isEmpty())
            return usageError(
                QStringLiteral("Il comando etichette vuole il file da scrivere: --pdf FILE."));
        // A refused output path ends the command here, before a search is run for nothing.
        if (const std::optional<QString> refused = RefuseOutputPath(app.folder(), pdf.file))
            return usageError(*refused);
        const Options o =
            ParseOptions(pdf.rest, SearchOptions() + QStringList{QStringLiteral("formato"),
                                                                 QStringLiteral("copie"),
                                                                 QStringLiteral("inizio")});
        if (!o.error.isEmpty()) return usageError(o.error);

        // With no --formato the first entry of the table is used, so the table's order decides the
        // default. The pointer refers to an entry of that table, which must outlive this call.
        const print::LabelFormat* format = &print::LabelFormats().front();
        if (const std::optional<QString> chosen = o.value(QStringLiteral("formato"))) {
            // A null result means an unknown name. The message lists the names from the table
            // itself, so a new format appears there without a change here.
            format = print::FindLabelFormat(*chosen);
            if (!format) {
                QStringList names;
                for (const print::LabelFormat& f : print::LabelFormats())
                    names << f.name;
                return usageError(QStringLiteral("Formato di etichette sconosciuto: \"%1\" (i "
                                                 "formati sono %2).")
                                      .arg(*chosen, names.join(QStringLiteral(", "))));
            }
        }
        int copies = 1;
        if (const std::optional<QString> text = o.value(QStringLiteral("copie"))) {
            const std::optional<int> n = WholeOption(*text, 1);
            if (!n)
                return usageError(QStringLiteral("Il numero di copie deve essere un intero "
                                                 "positivo: \"%1\".")
                                      .arg(*text));
            copies = *n;
        }
        // This has to follow the choice of format, because the highest place allowed is that
        // format's perSheet(). With 24 labels to a sheet, 24 is accepted and 25 refused.
        int first = 1;
        if (const std::optional<QString> text = o.value(QStringLiteral("inizio"))) {
            const std::optional<int> n = WholeOption(*text, 1);
            if (!n || *n > format->perSheet())
                return usageError(QStringLiteral("La posizione della prima etichetta deve "
                                                 "essere un numero da 1 a %1: \"%2\".")
                                      .arg(format->perSheet())
                                      .arg(*text));
            first = *n;
        }
        return printLabels(app, o, *format, copies, first, pdf.file);
    }

private:
    // The search's cards, each `copies` times, from place `first` of the first sheet on.
    static int printLabels(Application& app, const Options& criteria,
                           const print::LabelFormat& format, int copies, int first,
                           const QString& file) {
        TfrmTrovaMagazzino window(app);
        if (!RunSearch(window, criteria)) return 1;
        // An empty search stops here with its own message. Cards that were found but give no label
        // are a separate case, handled after the contents are read.
        if (window.lstRecords.count() == 0) {
            app.desktop().message(print::kEmptyListMessage);
            return 1;
        }
        std::vector<print::LabelContent> labels;
        try {
            // Gathering the contents can still fail on the archive even though the search
            // completed, so it has its own handler.
            labels = window.labelContents().value();
        } catch (const archive::ArchiveError& e) {
            archive::LogCaught("etichette", e);
            app.desktop().message(kAccessMessage);
            return 1;
        }
        if (labels.empty()) {
            app.desktop().message(print::kNoLabelsMessage);
            return 1;
        }
        // The total is checked from the two counts before RepeatLabels builds the longer list, so
        // a huge --copie is refused without using the memory for it. The exit code is 2 here,
        // while the other failures in this method give 1.
        if (const std::optional<QString> refused =
                print::TooManyLabels(qint64(labels.size()), copies)) {
            printErr(*refused);
            return 2;
        }
        labels = print::RepeatLabels(labels, copies);
        try {
            // The canvas belongs to this block, so it is destroyed before the success line below
            // is printed.
            const std::unique_ptr<ui::Canvas> canvas = MakePdfCanvas(file);
            // The option counts places from 1 and the drawing from 0: --inizio 1 passes 0 and
            // leaves no place free.
            print::PrintLabels(*canvas, format, labels, first - 1);
        } catch (const ui::PrintError& e) {
            archive::LogCaught("etichette", e);
            printErr(QStringLiteral("Impossibile scrivere il file \"%1\".").arg(file));
            return 1;
        }
        // Places left free on the first sheet count towards the sheets used, and the division
        // rounds up. With 24 places a sheet, --inizio 23 and 5 labels, places is 22 + 5 = 27 and
        // sheets is (27 + 23) / 24 = 2. The labels have already been repeated, so their number
        // includes the copies.
        const int places = first - 1 + static_cast<int>(labels.size());
        const int sheets = (places + format.perSheet() - 1) / format.perSheet();
        printOut(QStringLiteral("%1 etichette su %2 fogli salvate nel file \"%3\".")
                     .arg(labels.size())
                     .arg(sheets)
                     .arg(file));
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeEtichette() {
    return std::make_unique<Etichette>();
}

} // namespace cli
