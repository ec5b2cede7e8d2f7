#include "cli/Command.h"

#include "cli/Commands.h"

// The list of commands lives apart from the base class, so the base never includes the
// commands built on it.
namespace cli {

std::vector<std::unique_ptr<Command>> AllCommands() {
    std::vector<std::unique_ptr<Command>> all;
    all.push_back(MakeConta());
    all.push_back(MakeScheda());
    all.push_back(MakeImporta());
    all.push_back(MakeCerca());
    all.push_back(MakeSottoscorta());
    all.push_back(MakeInventario());
    all.push_back(MakeCarico());
    all.push_back(MakeScarico());
    all.push_back(MakeMovimenti());
    all.push_back(MakeAnnulla());
    all.push_back(MakeEsporta());
    all.push_back(MakeStampa());
    all.push_back(MakeEtichette());
    all.push_back(MakeBackup());
    all.push_back(MakeRipristina());
    all.push_back(MakeAiuto());
    all.push_back(MakeVersione());
    return all;
}

} // namespace cli
