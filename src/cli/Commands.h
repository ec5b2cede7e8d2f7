#pragma once

#include "cli/Command.h"
#include "cli/Options.h"

#include <memory>

class Application;
class TfrmRiepilogo;
class TfrmSottoscorta;
class TfrmTrovaMagazzino;

namespace card {
struct StoredCard;
}

// The makers of the commands, one file each, and the steps "stampa" and "etichette" take
// from the commands whose windows they print.
namespace cli {

std::unique_ptr<Command> MakeConta();
std::unique_ptr<Command> MakeScheda();
std::unique_ptr<Command> MakeImporta();
std::unique_ptr<Command> MakeCerca();
std::unique_ptr<Command> MakeSottoscorta();
std::unique_ptr<Command> MakeInventario();
std::unique_ptr<Command> MakeCarico();
std::unique_ptr<Command> MakeScarico();
std::unique_ptr<Command> MakeMovimenti();
std::unique_ptr<Command> MakeAnnulla();
std::unique_ptr<Command> MakeEsporta();
std::unique_ptr<Command> MakeStampa();
std::unique_ptr<Command> MakeEtichette();
std::unique_ptr<Command> MakeBackup();
std::unique_ptr<Command> MakeRipristina();
std::unique_ptr<Command> MakeAiuto();
std::unique_ptr<Command> MakeVersione();

// CmdScheda.cpp: reads card number N. Returns 0 and the card when it is there, otherwise
// the exit code, its message already given.
int LoadCard(Application& app, const QString& number, card::StoredCard& out);

// CmdCerca.cpp: the search options, in the order of the window's criteria boxes, as the
// field table names them.
const QStringList& SearchOptions();
// Types the criteria into the search window and runs its search, as "Cerca" does. False
// when the archive could not be read to the end (the window has said so).
bool RunSearch(TfrmTrovaMagazzino& window, const Options& criteria);

// CmdSottoscorta.cpp: builds the low-stock list. False, after the access message, when the
// archive could not be read to the end: the window itself lists what it found without a
// word.
bool OpenLowStock(Application& app, TfrmSottoscorta& window);

// CmdInventario.cpp: the inventory's options (--tipologia, --al), the day checked; `error`
// set on a fault.
Options ParseInventoryOptions(const QStringList& args);
// Types the category and the day (if any) into the selection window and builds the
// inventory. False when it is incomplete (the window has said so).
bool OpenInventory(Application& app, const Options& options, TfrmRiepilogo& window);

} // namespace cli
