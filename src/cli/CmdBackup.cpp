/*
 * Makes a backup copy at once and prints the folder it went to. The data folder goes straight to
 * backup::MakeNow() with the current time, and no Application is opened for it.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "app/Backup.h"

#include <QDateTime>

namespace cli {

namespace {

// "backup": a copy of the data files, made now.
class Backup : public Command {
public:
    QString name() const override { return QStringLiteral("backup"); }
    QString usage() const override {
        return QStringLiteral(
            "  backup            copia subito l'archivio, la password e il registro dei\n"
            "                    movimenti nella cartella Backup/AAAA-MM-GG_hhmmss\n");
    }

    int run(const QString& folder, const QStringList& args) override {
        // Refused before anything is copied, so a mistyped command leaves no backup behind.
        if (!args.isEmpty())
            return usageError(QStringLiteral("Il comando backup non vuole argomenti."));
        // A BackupError becomes its own message and exit code 1; any other exception passes on to
        // the caller.
        try {
            const QString made = backup::MakeNow(folder, QDateTime::currentDateTime());
            printOut(QStringLiteral("Copia di sicurezza creata nella cartella \"%1\".").arg(made));
            return 0;
        } catch (const backup::BackupError& e) {
            printErr(e.message());
            return 1;
        }
    }
};

} // namespace

std::unique_ptr<Command> MakeBackup() {
    return std::make_unique<Backup>();
}

} // namespace cli
