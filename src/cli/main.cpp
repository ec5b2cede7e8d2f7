// stockaro-cli: the windows' own logic driven from the command line, for scripts and
// checks. It shows no window: messages go to standard error. This file only picks the
// command; each command lives in a file of its own (Cmd*.cpp).

#include "app/ProgramFolder.h"
#include "cli/Command.h"
#include "cli/Drawing.h"
#include "cli/Output.h"

#include <QCoreApplication>

#include <memory>
#include <stdexcept>

namespace {

int run(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const FolderChoice choice = ChooseProgramFolder(args);

    std::unique_ptr<cli::Command> command;
    if (choice.error.isEmpty() && !choice.remaining.isEmpty())
        for (std::unique_ptr<cli::Command>& c : cli::AllCommands())
            if (c->answersTo(choice.remaining.first())) {
                command = std::move(c);
                break;
            }

    const bool drawing = command && command->draws();
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error is for this tool's own messages: Qt's notes on the environment (no
    // runtime folder, font fallbacks) would read as failures to a script.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) cli::printErr(text);
    });
    std::unique_ptr<QCoreApplication> qapp;
    if (drawing) {
        if (const std::optional<QString> failed = cli::LoadDrawing()) {
            cli::printErr(*failed);
            return 1;
        }
        qapp = cli::MakeDrawingApplication(argc, argv);
    } else {
        qapp = std::make_unique<QCoreApplication>(argc, argv);
    }

    if (!choice.error.isEmpty()) return cli::usageError(choice.error);
    if (choice.remaining.isEmpty()) return cli::usageError(QStringLiteral("Manca il comando."));
    if (command && !command->usesDataFolder()) return command->run(choice.folder, {});

    // A folder used for the first time gets its first password store here as well, so the
    // first password works in the windows whichever program came first. The commands do
    // not need the password: a folder that cannot take the store is still read.
    if (PrepareDataFolder(choice.folder) == FolderState::NotCreated) {
        cli::printErr(FolderStateMessage(FolderState::NotCreated, choice.folder));
        return 1;
    }
    if (!command)
        return cli::usageError(
            QStringLiteral("Comando sconosciuto: \"%1\".").arg(choice.remaining.first()));
    return command->run(choice.folder, choice.remaining.mid(1));
}

} // namespace

// The tool's boundary: an error no command expected (a bug) ends the run with its detail
// and exit code 1, instead of aborting.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        cli::printErr(QStringLiteral("Si è verificato un errore imprevisto. L'operazione è "
                                     "stata interrotta.\nDettagli: %1")
                          .arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
}
