#include "cli/Commands.h"
#include "cli/MovementsReport.h"
#include "cli/Output.h"

#include "archive/ErrorLog.h"
#include "archive/Journal.h"
#include "root/Application.h"
#include "window/Messages.h"

namespace cli {

namespace {

// "movimenti [--codice C] [--dal GG/MM/AAAA] [--al GG/MM/AAAA]": the stock book's rows, as
// CSV.
class Movimenti : public WindowCommand {
public:
    QString name() const override { return QStringLiteral("movimenti"); }
    QString usage() const override {
        return QStringLiteral(
            "  movimenti [--codice C] [--dal GG/MM/AAAA] [--al GG/MM/AAAA]\n"
            "                    elenca i movimenti di magazzino (Movimenti.csv) in CSV\n");
    }

protected:
    int work(Application& app, const QStringList& args) override {
        const Options o = ParseOptions(
            args, {QStringLiteral("codice"), QStringLiteral("dal"), QStringLiteral("al")});
        if (!o.error.isEmpty()) return usageError(o.error);
        MovementFilter filter;
        QString error;
        filter.from = o.day(QStringLiteral("dal"), error);
        filter.to = o.day(QStringLiteral("al"), error);
        if (!error.isEmpty()) return usageError(error);
        filter.code = o.value(QStringLiteral("codice")).value_or(QString());
        try {
            // Opening the archive first finishes a change a crash may have cut short.
            archive::ArchiveFile file(app.archivePath());
            archive::OpenArchive(file);
            // The book's texts came from the cards and the imports: they are made as safe
            // for a terminal as everything else. A long book goes out as it is read.
            // The book's rows are made into text on two threads, each piece after the
            // heading's line.
            LineWriter out;
            out.line(kMovementsHeading);
            LineMaker parts[2] = {LineMaker(true), LineMaker(true)};
            ForEachMovementRow(
                app.archivePath(), filter,
                [&](QByteArrayView line, int worker) { parts[worker].line(line); },
                [&](int worker) { out.take(parts[worker]); });
            out.finish();
        } catch (const archive::ArchiveError& e) {
            archive::LogCaught("movimenti", e);
            app.desktop().message(kAccessMessage);
            return 1;
        }
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeMovimenti() {
    return std::make_unique<Movimenti>();
}

} // namespace cli
