/*
 * Puts the files of a backup folder back in place of the current data files. It derives from
 * Command directly and works on the data folder without creating an Application. The steps run
 * from harmless to final: the arguments, the folder's existence, the backup check, the question,
 * then backup::Restore. A stop at any step before the last leaves the data files as they were.
 */
#include "cli/Commands.h"
#include "cli/Output.h"

#include "app/Backup.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

namespace cli {

namespace {

// "ripristina CARTELLA [--si]": the question is asked on the terminal; anything but a yes
// (or no terminal to answer) leaves everything as it is.
class Ripristina : public Command {
public:
    QString name() const override { return QStringLiteral("ripristina"); }
    QString usage() const override {
        return QStringLiteral(
            "  ripristina CARTELLA [--si]\n"
            "                    rimette al loro posto i file della copia di sicurezza\n"
            "                    CARTELLA, dopo averne chiesto conferma (--si: senza\n"
            "                    chiedere) e dopo una copia di sicurezza dei file attuali\n");
    }

    int run(const QString& folder, const QStringList& args) override {
        QStringList rest = args;
        // Each --si is removed wherever it stands, so its position does not matter and repeating
        // it does no harm; what remains must be the folder alone.
        const bool yes = rest.removeAll(QStringLiteral("--si")) > 0;
        // An argument starting with two dashes is taken for an unknown option, so a folder with
        // such a name has to be written with a path in front, as in ./--copia.
        if (rest.size() != 1 || rest.first().isEmpty() ||
            rest.first().startsWith(QLatin1String("--")))
            return usageError(QStringLiteral(
                "Il comando ripristina vuole la cartella della copia di sicurezza."));
        const QString from = rest.first();
        if (!QFileInfo(from).isDir())
            return usageError(QStringLiteral("La cartella \"%1\" non esiste.").arg(from));
        // A folder that is not a backup of this program's is refused before the question.
        if (const std::optional<QString> refused = backup::CheckBackupFolder(from)) {
            printErr(*refused);
            return 1;
        }
        // With --si the question is skipped altogether and standard input is not read.
        if (!yes && !confirmed(from)) {
            printErr(QStringLiteral("Ripristino annullato: nessun file è stato modificato."));
            return 1;
        }
        try {
            // Restore returns the folder where the replaced files were saved, which the message
            // passes on so that the user can go back to them.
            const QString saved = backup::Restore(folder, from, QDateTime::currentDateTime());
            printOut(QStringLiteral("Copia \"%1\" ripristinata. I file sostituiti sono nella "
                                    "cartella \"%2\".")
                         .arg(from, saved));
            return 0;
        } catch (const backup::BackupError& e) {
            printErr(e.message());
            return 1;
        }
    }

private:
    static bool confirmed(const QString& from) {
        printErr(QStringLiteral("I file dei dati saranno sostituiti con quelli della copia \"%1\"; "
                                "quelli attuali saranno prima copiati nella cartella %2.\n"
                                "Procedere con il ripristino? [s/N] ")
                     .arg(from, backup::kBackupFolder));
        // Only the first character counts: "s", "S" and "si" agree, while an empty line or a
        // leading space refuses. At end of input fgets returns null, which also refuses.
        char answer[16] = {};
        return std::fgets(answer, sizeof answer, stdin) && (answer[0] == 's' || answer[0] == 'S');
    }
};

} // namespace

std::unique_ptr<Command> MakeRipristina() {
    return std::make_unique<Ripristina>();
}

} // namespace cli
