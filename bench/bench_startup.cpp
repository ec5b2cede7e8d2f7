// stockaro-bench-startup [--carte N] [--cartella DIR] [--grande FILE [--cartella-grande DIR]]
// (--grande may also come as STOCKARO_BENCH_GRANDE in the environment, as `make bench` has it)
//
// The time from starting the program to its access window on the screen: the first start
// of a day, when the day's backup is still to be made, and the later starts of the day.
// Each figure is the median of several starts of the real program, timed from the fork to
// the line its --tempo-avvio prints once the window is painted. The archive of N cards is
// the benchmarks' own; --grande adds one more archive (a copy of FILE, made once into
// --cartella-grande and reused, since a start writes the day's backup beside its archive).
// It runs on Qt's offscreen platform, so it needs no display; with DISPLAY set it also
// measures on that display. It reports and does not judge: the exit code is 0 whatever
// the figures.

#include "BenchSupport.h"

#include "app/Backup.h"
#include "archive/ArchiveFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::Milliseconds;

constexpr int kRuns = 7;
constexpr double kGoalMs = 300;

// One start: the wall time to the window on the screen, the program's own figure (from
// its process's start, in the system's ticks) and the time to its end.
struct Start {
    double windowMs = -1;
    double ownMs = -1;
    double exitMs = -1;
};

// Starts the program on `platform` for the data folder and reads its one line.
Start RunOnce(const QString& folder, const char* platform) {
    Start start;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return start;
    const std::string dir = QFile::encodeName(folder).toStdString();
    const auto t0 = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return start;
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        ::execl(STOCKARO_GUI, STOCKARO_GUI, "--cartella", dir.c_str(), "--tempo-avvio",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = ::read(out[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    if (!line.empty()) {
        start.windowMs = Milliseconds(Clock::now() - t0);
        start.ownMs = std::atof(line.c_str());
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return start;
    start.exitMs = Milliseconds(Clock::now() - t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) start.windowMs = -1;
    return start;
}

struct Figures {
    double windowMs = -1;
    double ownMs = -1;
    double exitMs = -1;
    bool ok = true;
};

// The medians of kRuns starts; before each, `prepare` sets the day's state.
template <class Prepare>
Figures Measure(const QString& folder, const char* platform, Prepare prepare) {
    std::vector<double> window, own, exit;
    Figures f;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        const Start s = RunOnce(folder, platform);
        if (s.windowMs < 0) f.ok = false;
        window.push_back(s.windowMs);
        own.push_back(s.ownMs);
        exit.push_back(s.exitMs);
    }
    f.windowMs = bench::Median(window);
    f.ownMs = bench::Median(own);
    f.exitMs = bench::Median(exit);
    return f;
}

void Report(const char* what, const Figures& f) {
    if (!f.ok) {
        std::printf("  %-34s il programma non ha mostrato la finestra\n", what);
        return;
    }
    std::printf("  %-34s %6.0f ms  (per il programma %4.0f ms, uscita a %5.0f ms)  "
                "obiettivo <= %.0f ms: %s\n",
                what, f.windowMs, f.ownMs, f.exitMs, kGoalMs,
                f.windowMs <= kGoalMs ? "raggiunto" : "NON raggiunto");
}

// Both starts of the day for the archive in `folder`, on one platform.
void MeasureFolder(const QString& folder, const QString& title, const char* platform) {
    const QString today =
        QDir(folder).filePath(backup::kBackupFolder + QLatin1Char('/') +
                              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    std::printf("%s, piattaforma %s (mediana di %d avvii)\n", qPrintable(title), platform, kRuns);
    // The first start of the day finds no copy of the day; the program calls its copy off
    // when it ends, so each run finds none again.
    Report("primo avvio del giorno",
           Measure(folder, platform, [&] { QDir(today).removeRecursively(); }));
    // A later start finds the day's copy made. Only its name counts for that.
    Report("avvii successivi", Measure(folder, platform, [&] { QDir().mkpath(today); }));
    QDir(today).removeRecursively();
}

// The data folder of the large archive: a copy of `file` (which is left alone: a start
// writes beside its archive), made once and reused while it has the same size.
std::optional<QString> PrepareLarge(const QString& file, const QString& folder) {
    const QFileInfo source(file);
    if (!source.isFile()) {
        std::fprintf(stderr, "stockaro-bench-startup: %s non è un archivio\n", qPrintable(file));
        return std::nullopt;
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "stockaro-bench-startup: impossibile creare la cartella %s\n",
                     qPrintable(folder));
        return std::nullopt;
    }
    const QString copy = archive::ArchiveFile::pathIn(folder);
    if (QFileInfo(copy).size() == source.size()) {
        std::printf("Archivio grande esistente: %s\n", qPrintable(copy));
        return folder;
    }
    std::printf("Copia di %s in %s...\n", qPrintable(file), qPrintable(copy));
    std::fflush(stdout);
    QFile::remove(copy);
    const auto t0 = Clock::now();
    if (!QFile::copy(file, copy)) {
        std::fprintf(stderr, "stockaro-bench-startup: impossibile copiare %s\n", qPrintable(file));
        return std::nullopt;
    }
    std::printf("  fatta in %.1f s\n", Milliseconds(Clock::now() - t0) / 1000);
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    // The options of this benchmark only; the rest are those of every benchmark.
    QString large;
    QString largeFolder;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--grande") == 0 && i + 1 < argc)
            large = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--cartella-grande") == 0 && i + 1 < argc)
            largeFolder = QString::fromLocal8Bit(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    if (large.isEmpty()) large = qEnvironmentVariable("STOCKARO_BENCH_GRANDE");
    const auto options =
        bench::ParseOptions(int(rest.size()), rest.data(), "stockaro-bench-startup");
    if (!options) return bench::kExitUsage;
    const QString folder = QDir(options->folder).filePath(QStringLiteral("avvio"));
    const auto archive =
        bench::PrepareArchive({options->cards, folder}, "stockaro-bench-startup", false);
    if (!archive) return bench::kExitNoArchive;

    std::vector<std::pair<QString, QString>> folders{
        {folder, QStringLiteral("%1 schede").arg(options->cards)}};
    if (!large.isEmpty()) {
        const auto big = PrepareLarge(
            large, largeFolder.isEmpty() ? QDir(options->folder).filePath(QStringLiteral("grande"))
                                         : largeFolder);
        if (!big) return bench::kExitNoArchive;
        const qint64 cards = QFileInfo(large).size() / archive::kRecordSize;
        folders.emplace_back(*big, QStringLiteral("%1 schede (%2)").arg(cards).arg(large));
    }

    std::printf("\nDall'avvio alla finestra di accesso sullo schermo\n");
    std::vector<const char*> platforms{"offscreen"};
    if (std::getenv("DISPLAY")) platforms.push_back("xcb");
    for (const char* platform : platforms)
        for (const auto& [dir, title] : folders)
            MeasureFolder(dir, title, platform);
    return 0;
}
