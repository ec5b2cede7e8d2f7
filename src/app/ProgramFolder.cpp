#include "app/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

QString ExecutableFolder() {
    // /proc/self/exe names the running binary even when it was started through a link
    // or from another working folder.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty()) return QFileInfo(target).absolutePath();
    return QDir::currentPath();
}

FolderChoice ChooseProgramFolder(const QStringList& arguments) {
    FolderChoice choice;
    QString chosen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--cartella")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                choice.error =
                    QStringLiteral("L'opzione --cartella richiede il percorso di una cartella.");
                return choice;
            }
            chosen = arguments[++i];
        } else if (a.startsWith(QLatin1String("--cartella="))) {
            chosen = a.mid(11);
            if (chosen.isEmpty()) {
                choice.error =
                    QStringLiteral("L'opzione --cartella richiede il percorso di una cartella.");
                return choice;
            }
        } else {
            choice.remaining << a;
        }
    }
    if (chosen.isEmpty()) {
        choice.folder = ExecutableFolder();
    } else {
        const QFileInfo info(chosen);
        if (!info.isDir()) {
            choice.error = QStringLiteral("La cartella \"%1\" non esiste.").arg(chosen);
            return choice;
        }
        choice.folder = info.absoluteFilePath();
    }
    choice.folder = QDir::cleanPath(choice.folder);
    return choice;
}
