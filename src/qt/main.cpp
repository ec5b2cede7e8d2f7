#include "BuildConfig.h"
#include "app/Backup.h"
#include "app/ProgramFolder.h"
#include "qt/ProgramIdentity.h"
#include "qt/QtDesktop.h"
#include "root/Application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before any window exists, so it works from a terminal without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Stockaro %s\n", buildconfig::kVersion);
            return 0;
        }
    }

    // The windows draw with the software renderer, as on machines without a usable
    // graphics driver.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QApplication qapp(argc, argv);
    qtview::SetProgramIdentity();
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own dialogs speak Italian: "Sì"/"No", "Stampa su file (PDF)".
    QTranslator qtItalian;
    if (qtItalian.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtItalian);
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));

    // The windows name the fonts of the original design; these are their metric twins.
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const FolderChoice choice = ChooseProgramFolder(args);
    if (!choice.error.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Stockaro"), choice.error);
        return 2;
    }
    const FolderState state = PrepareDataFolder(choice.folder);
    if (state == FolderState::NotCreated) {
        QMessageBox::critical(nullptr, QStringLiteral("Stockaro"),
                              FolderStateMessage(state, choice.folder));
        return 2;
    }
    // Without a store the announced first password would be refused; the user learns why
    // before typing it.
    if (state == FolderState::StoreNotWritten)
        QMessageBox::warning(nullptr, QStringLiteral("Stockaro"),
                             FolderStateMessage(state, choice.folder));

    qtview::QtDesktop desktop;
    Application app(desktop, choice.folder);
    desktop.attach(app);
    // The first start of the day copies the data files aside before anything can change
    // them. A copy that fails is said once; the program works on regardless.
    try {
        backup::MakeDaily(choice.folder, QDate::currentDate());
    } catch (const backup::BackupError& e) {
        desktop.message(e.message());
    }
    app.start();
    const int code = QApplication::exec();
    return code;
}
