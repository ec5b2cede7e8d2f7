/*
 * Prints the help text, put together from the usage lines of the commands in AllCommands(), so a
 * command added to that list appears without a change here. The text goes to standard output as
 * UTF-8, and the exit code is 0 whatever the arguments.
 */
#include "cli/Commands.h"

#include <cstdio>

namespace cli {

namespace {

// "aiuto" (also --help and -h): the help text.
class Aiuto : public Command {
public:
    QString name() const override { return QStringLiteral("aiuto"); }
    // The dashed forms are accepted only here; name() stays "aiuto", so HelpText() lists the
    // command among the plain ones.
    bool answersTo(const QString& word) const override {
        return word == name() || word == QLatin1String("--help") || word == QLatin1String("-h");
    }
    QString usage() const override {
        return QStringLiteral("  aiuto             mostra questo testo\n");
    }
    // Neither run() nor HelpText() reads the data folder, so help does not depend on an archive.
    bool usesDataFolder() const override { return false; }

    int run(const QString&, const QStringList&) override {
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return 0;
    }
};

} // namespace

// The commands' own lines, then the options that look like one ("--version") after a blank
// line, then what holds for all of them.
QString HelpText() {
    QString commands;
    QString options;
    // A name such as "--version" sends its usage to the options, any other to the commands, each
    // group keeping the order of AllCommands(). Nothing is put between the pieces, so every
    // usage() must end with its own line break.
    for (const std::unique_ptr<Command>& c : AllCommands())
        (c->name().startsWith(QLatin1String("--")) ? options : commands) += c->usage();
    return QStringLiteral("Uso: stockaro-cli [--cartella CARTELLA] COMANDO\n"
                          "\n"
                          "Comandi:\n") +
           commands + QLatin1Char('\n') + options +
           QStringLiteral(
               "\n"
               "--cartella sceglie la cartella dei dati, che contiene l'archivio\n"
               "Magazzino.pro. Senza, vale la cartella dell'eseguibile se contiene già\n"
               "Magazzino.pro (una copia portatile), altrimenti la cartella dei dati\n"
               "dell'utente, $XDG_DATA_HOME/Stockaro (di solito ~/.local/share/Stockaro),\n"
               "creata al primo uso.\n"
               "\n"
               "Codici di uscita: 0 riuscito, 1 archivio non accessibile, scheda inesistente\n"
               "o riga del file scartata, 2 uso errato (per importa: file illeggibile o\n"
               "intestazioni errate, e nulla viene inserito).\n");
}

std::unique_ptr<Command> MakeAiuto() {
    return std::make_unique<Aiuto>();
}

} // namespace cli
