#include "BuildConfig.h"
#include "app/Backup.h"
#include "app/ProgramFolder.h"
#include "qt/ProgramIdentity.h"
#include "qt/QtDesktop.h"
#include "root/Application.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include <unistd.h>

namespace {

// Milliseconds since this process was started, as the system counts it (in its clock
// ticks, a hundredth of a second here): the loading of the libraries is in it.
long MillisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold blanks; the
    // start time is the 22nd field of the line, the 20th after the name.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double started = fields[19].toDouble() / double(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::lround((double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started) * 1000.0);
}

// Calls `then` once, when the first window of the program is on the screen and painted.
class FirstExpose : public QObject {
public:
    explicit FirstExpose(std::function<void()> then) : then_(std::move(then)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(target);
            if (window && window->isExposed()) {
                qApp->removeEventFilter(this);
                // After the expose event: its handling paints the window.
                QTimer::singleShot(0, this, [this] { then_(); });
            }
        }
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

int main(int argc, char** argv) {
    // Answered before any window exists, so it works from a terminal without a display.
    // --tempo-avvio is for whoever measures the program's start (the start-up benchmark):
    // the program runs as always up to its first window on the screen, then prints the
    // milliseconds since its process started and ends.
    bool timeStart = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Stockaro %s\n", buildconfig::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--tempo-avvio") == 0) timeStart = true;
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
    // The first start of the day copies the data files aside before this program changes
    // them. The copy of a large archive takes a while, so it starts once the access window
    // is on the screen and runs on a thread of its own; a write waits for it. A copy that
    // fails is said once; the program works on regardless.
    bool backupStarted = false;
    const auto startBackup = [&] {
        if (std::exchange(backupStarted, true)) return;
        app.startDailyBackup(QDate::currentDate(),
                             [&desktop](const std::optional<QString>& failure) {
                                 if (failure) desktop.messageFromEventLoop(*failure);
                             });
    };
    FirstExpose firstWindow([&] {
        startBackup();
        if (timeStart) {
            std::printf("%ld\n", MillisecondsSinceProcessStart());
            std::fflush(stdout);
            QCoreApplication::quit();
        }
    });
    // A window the system never shows (started minimised, say) still gets its copy.
    QTimer::singleShot(3000, qApp, startBackup);
    app.start();
    const int code = QApplication::exec();
    desktop.detach();
    return code;
}
