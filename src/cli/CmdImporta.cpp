#include "cli/Commands.h"
#include "cli/Output.h"

#include "card/CardStore.h"
#include "card/Importer.h"
#include "root/Application.h"
#include "ui/UnattendedDesktop.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

// "importa [--aggiorna] [--prova] FILE": every row of the file goes through the card's
// rules as if typed and saved by hand (or, with --aggiorna, typed over the card with the
// same code). The file is read and every row checked before the archive is touched, so a
// refused row leaves nothing behind.
class Importa : public Command {
public:
    QString name() const override { return QStringLiteral("importa"); }
    QString usage() const override {
        return QStringLiteral(
            "  importa [--aggiorna] [--prova] FILE\n"
            "                    inserisce in archivio una nuova scheda per ogni riga del\n"
            "                    primo foglio di FILE (.csv, .xlsx o .ods; nella prima riga\n"
            "                    le intestazioni delle colonne, come \"Codice articolo\");\n"
            "                    con --aggiorna una riga con il codice di una scheda già in\n"
            "                    archivio aggiorna quella scheda, nelle sole colonne del file;\n"
            "                    con --prova controlla ogni riga e dice cosa farebbe, senza\n"
            "                    scrivere nulla\n");
    }

    int run(const QString& folder, const QStringList& args) override {
        card::ImportOptions options;
        QStringList files;
        for (const QString& a : args) {
            if (a == QLatin1String("--aggiorna"))
                options.update = true;
            else if (a == QLatin1String("--prova"))
                options.dryRun = true;
            else if (a.startsWith(QLatin1String("--")))
                return usageError(QStringLiteral("Opzione sconosciuta: \"%1\".").arg(a));
            else
                files << a;
        }
        if (files.size() != 1)
            return usageError(QStringLiteral("Il comando importa vuole il nome del file (.csv, "
                                             ".xlsx o .ods)."));
        card::ImportPlan plan;
        if (const int failed = readPlan(files.first(), plan)) return failed;
        if (!plan.columnsWarning.isEmpty()) printErr(plan.columnsWarning);

        ui::UnattendedDesktop desktop;
        Application app(desktop, folder);
        const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
        ProgressLine progress(plan.rowCount);
        const card::ImportResult result =
            card::RunImport(*store, plan, options, [&](const card::RowReport& row, qsizetype done) {
                if (!row.messages.isEmpty() || options.dryRun) progress.clear();
                if (options.dryRun) printPlanned(row);
                for (const QString& m : row.messages)
                    printErr(m.startsWith(QLatin1String("Riga "))
                                 ? m
                                 : QStringLiteral("Riga %1: ").arg(row.line) + m);
                progress.show(done);
            });
        progress.clear();
        if (result.stopped) {
            printErr(card::ImportStoppedMessage(result));
            return 1;
        }
        if (options.dryRun) printOut(QStringLiteral("Prova: nulla è stato scritto in archivio."));
        printOut(card::ImportSummary(result.inserted, result.updated, result.refused));
        return result.refused == 0 ? 0 : 1;
    }

private:
    // Reads the file and checks its rows. Returns 0 and the plan, otherwise the exit code,
    // its message already given.
    static int readPlan(const QString& path, card::ImportPlan& plan) {
        const std::optional<sheets::SheetFormat> format = sheets::SheetFormatOf(path);
        if (!format) {
            if (const std::optional<QString> unread = sheets::UnreadSpreadsheetMessage(path)) {
                printErr(QStringLiteral("Il file \"%1\" non può essere importato.").arg(path));
                printErr(*unread);
                return 2;
            }
            return usageError(
                QStringLiteral("Il file \"%1\" deve terminare con .csv, .xlsx o .ods.").arg(path));
        }
        const QFileInfo info(path);
        QFile file(path);
        if (info.isDir() || !file.open(QIODevice::ReadOnly))
            return usageError(QStringLiteral("Impossibile leggere il file \"%1\".").arg(path));
        file.close();
        try {
            // Read a piece at a time, here to check it and later again to import it.
            plan = *card::PrepareImportFile(path, *format);
            plan.causale = card::ImportCausale(path);
        } catch (const sheets::ImportError& e) {
            printErr(QStringLiteral("Il file \"%1\" non può essere importato.").arg(path));
            printErr(e.message());
            return 2;
        }
        return 0;
    }

    // What a trial run would do with the row.
    static void printPlanned(const card::RowReport& row) {
        if (row.action == card::RowAction::Inserted)
            printOut(QStringLiteral("Riga %1: nuova scheda").arg(row.line));
        else if (row.action == card::RowAction::Updated)
            printOut(
                row.slot > 0
                    ? QStringLiteral("Riga %1: aggiorna la scheda %2").arg(row.line).arg(row.slot)
                    : QStringLiteral("Riga %1: aggiorna la scheda di una riga precedente")
                          .arg(row.line));
    }
};

} // namespace

std::unique_ptr<Command> MakeImporta() {
    return std::make_unique<Importa>();
}

} // namespace cli
