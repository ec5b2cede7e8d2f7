/*
 * Writes the whole archive to a spreadsheet file without asking anything. The export window is
 * created just to supply the default path; a path given with --file replaces it after passing its
 * checks. ExportArchive then takes the records from the archive to the file and returns how many
 * there were. Its failures arrive as exceptions, and the handlers here turn each kind into its own
 * message and exit code 1, while a wrong command line ends in usageError before anything is
 * written.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "app/DataFiles.h"
#include "archive/ErrorLog.h"
#include "export/ArchiveExport.h"
#include "export/ExportWriter.h"
#include "export/SheetForms.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"
#include "window/Messages.h"

namespace cli {

namespace {

// "esporta [--file FILE]": the export window's file, with no question asked.
class Esporta : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("esporta"); }
    QString usage() const override {
        return QStringLiteral(
            "  esporta [--file FILE]\n"
            "                    scrive tutte le schede nel foglio di calcolo FILE (senza,\n"
            "                    Magazzino.xls nella cartella del programma), come il\n"
            "                    pulsante Esporta archivio; l'estensione sceglie il formato:\n"
            "                    .xls (le colonne di sempre), .xlsx o .csv (tutti i campi\n"
            "                    della scheda); esce con 1 se l'archivio non è accessibile\n"
            "                    o il file non può essere scritto\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        const Options o = ParseOptions(args, {QStringLiteral("file")});
        if (!o.error.isEmpty()) return usageError(o.error);
        TfrmExpMagazzino window(app);
        QString path = window.exportPath();
        if (const std::optional<QString> chosen = o.value(QStringLiteral("file"))) {
            // An option present but empty is an error. It does not fall back to the default path,
            // which is for a missing option.
            if (chosen->isEmpty()) return usageError(QStringLiteral("Manca il nome del file."));
            path = *chosen;
            // These checks concern a path chosen by the user; the window's default path does not
            // pass through them.
            if (const std::optional<QString> refused = RefuseOutputPath(app.folder(), path))
                return usageError(*refused);
            if (!exporting::FormatOf(path))
                return usageError(QStringLiteral("Il file \"%1\" deve terminare con .xls, .xlsx "
                                                 "o .csv, che scelgono il formato.")
                                      .arg(path));
        }
        // Straight from the records to the file: the window's preview would hold every card.
        qint64 records = 0;
        // The path's ending decides the format. A chosen path without a known one was refused
        // above, so the Xls fallback can matter only for the default path.
        try {
            records = exporting::ExportArchive(
                app.archivePath(), path,
                exporting::FormatOf(path).value_or(exporting::ExportFormat::Xls));
        } catch (const archive::ArchiveError& e) {
            archive::LogCaught("esporta", e);
            app.desktop().message(kAccessMessage);
            return 1;
        } catch (const exporting::TooManyRowsError&) {
            printErr(exporting::kTooManyRowsMessage);
            return 1;
        } catch (const exporting::OldFileLostError& e) {
            // Here the file that was there before is gone from its place, so the message needs
            // e.copy() as well as the path.
            printErr(exporting::OldFileLostMessage(path, e.copy()));
            return 1;
        } catch (const exporting::ExportError&) {
            // This text promises that an existing file is unchanged. A failure that breaks the
            // promise needs a handler of its own, as OldFileLostError has.
            printErr(QStringLiteral("Impossibile scrivere il file \"%1\": l'esportazione non è "
                                    "avvenuta e un file già presente resta com'era.")
                         .arg(path));
            return 1;
        }
        printOut(Plural(records, QStringLiteral("scheda esportata"),
                        QStringLiteral("schede esportate")) +
                 QStringLiteral(" in ") + path);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeEsporta() {
    return std::make_unique<Esporta>();
}

} // namespace cli
