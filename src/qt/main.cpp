#include "app/Application.h"
#include "app/ProgramFolder.h"
#include "qt/QtDesktop.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

int main(int argc, char** argv) {
    // The windows draw with the software renderer, as on machines without a usable
    // graphics driver.
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stockaro"));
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

    qtview::QtDesktop desktop;
    Application app(desktop, choice.folder);
    desktop.attach(app);
    app.start();
    const int code = QApplication::exec();
    return code;
}
