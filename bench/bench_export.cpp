// stockaro-bench-export [--solo-riga-di-comando] [--carte N] [--cartella DIR]
//
// Times the export on a generated archive. First the command-line export of each form,
// run as its own process, beside a plain sequential read of the same archive (dd) in the
// same run: medians of a few runs, with each run's peak memory. Then the export window:
// opening the preview (what the user waits for when the window opens), scrolling it over
// the whole archive, and writing the file as the window does (temporary file, flush,
// rename), with the memory of each step. It reports and does not
// judge: the exit code is 0 whatever the figures, and 1 only when there is no archive to
// measure. With --solo-riga-di-comando only the command-line exports are measured: `make
// bench` runs it so on a larger archive too, where the forms' times part most.

#include "BenchSupport.h"

#include "export/ExportWriter.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::MaxRssKb;
using bench::Milliseconds;
using bench::PeakKb;
using bench::ResetPeak;
using bench::ResidentKb;

constexpr int kRuns = 3;
// Runs of each command-line export and of the plain read; the median is reported.
constexpr int kCliRuns = 3;
constexpr int kReadRuns = 5;

std::string LoadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "n/d";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string text = read ? line : "n/d";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

struct CliExport {
    std::vector<double> times;
    long peakKb = -1;
};

// kCliRuns command-line exports of the archive in `folder` to `file`.
CliExport RunCliExport(const QString& folder, const QString& file, const char* extension) {
    CliExport result;
    for (int run = 0; run < kCliRuns; ++run) {
        const bench::ChildRun cli =
            bench::RunChild({STOCKARO_CLI, "--cartella", folder.toStdString(), "esporta", "--file",
                             file.toStdString()});
        if (cli.exitCode != 0) {
            std::fprintf(stderr, "esporta %s: uscita %d\n", extension, cli.exitCode);
            break;
        }
        result.times.push_back(cli.ms);
        result.peakKb = std::max(result.peakKb, cli.peakKb);
    }
    return result;
}

// A new folder in /dev/shm when it is a memory file system with room for a file as large
// as the archive; empty otherwise.
QString MemoryFolder(long long archiveBytes) {
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) return {};
    if (static_cast<long double>(fs.f_bavail) * fs.f_bsize < 1.2L * archiveBytes) return {};
    const QString folder = QStringLiteral("/dev/shm/stockaro-bench-%1").arg(::getpid());
    return QDir().mkpath(folder) ? folder : QString();
}

// The command-line export of each form against dd reading the archive, each a process of
// its own.
void MeasureCommandLine(const QString& folder, const QString& archive, long long cards,
                        long long archiveBytes) {
    std::printf("\nEsportazione da riga di comando (stockaro-cli esporta) di %lld schede "
                "(%.1f MB), mediana di %d esecuzioni; carico del sistema: %s\n",
                cards, double(archiveBytes) / 1e6, kCliRuns, LoadAverage().c_str());
    std::vector<double> reads;
    for (int run = 0; run < kReadRuns; ++run) {
        const bench::ChildRun dd =
            bench::RunChild({"dd", "if=" + archive.toStdString(), "of=/dev/null", "bs=1M"});
        if (dd.exitCode != 0) {
            std::fprintf(stderr, "dd non eseguito\n");
            return;
        }
        reads.push_back(dd.ms);
    }
    const double readMs = bench::Median(reads);
    std::printf("%-34s %10.1f ms %8.0f MB/s (mediana di %d)\n", "lettura semplice (dd bs=1M)",
                readMs, double(archiveBytes) / 1e6 / (readMs / 1000.0), kReadRuns);
    // A folder in memory, when the system has one with room: there the export's time is
    // its own work, with no disk to wait for.
    const QString memoryFolder = MemoryFolder(archiveBytes);
    std::printf("%-10s %10s %10s %10s %10s %10s %10s %10s %12s\n", "formato", "tempo ms",
                "x lettura", "min ms", "picco MB", "file MB", "copia ms", "x copia", "in mem. ms");
    for (const char* extension : {".xls", ".csv", ".xlsx"}) {
        const QString name = QStringLiteral("esporta-cli") + QLatin1String(extension);
        const QString file = QDir(folder).filePath(name);
        const CliExport run = RunCliExport(folder, file, extension);
        if (run.times.empty()) continue;
        const double ms = bench::Median(run.times);
        // The other yardstick: the file the export wrote, copied by dd and made durable as
        // the export makes it, which is what writing that many bytes costs on this disk.
        const QString copy = file + QStringLiteral(".copia");
        std::vector<double> copies;
        for (int copyRun = 0; copyRun < kReadRuns; ++copyRun) {
            const bench::ChildRun dd =
                bench::RunChild({"dd", "if=" + file.toStdString(), "of=" + copy.toStdString(),
                                 "bs=1M", "conv=fdatasync"});
            if (dd.exitCode == 0) copies.push_back(dd.ms);
        }
        const double copyMs = copies.empty() ? -1 : bench::Median(copies);
        const qint64 fileBytes = QFileInfo(file).size();
        QFile::remove(file);
        QFile::remove(copy);
        double memoryMs = -1;
        if (!memoryFolder.isEmpty()) {
            const QString inMemory = QDir(memoryFolder).filePath(name);
            const CliExport there = RunCliExport(folder, inMemory, extension);
            if (!there.times.empty()) memoryMs = bench::Median(there.times);
            QFile::remove(inMemory);
        }
        char memoryText[32] = "n/d";
        if (memoryMs > 0)
            std::snprintf(memoryText, sizeof memoryText, "%.1f (%.1f x)", memoryMs,
                          memoryMs / readMs);
        std::printf("%-10s %10.1f %10.1f %10.1f %10s %10.1f %10.1f %10.2f %12s\n", extension, ms,
                    ms / readMs, *std::min_element(run.times.begin(), run.times.end()),
                    bench::PeakText(run.peakKb).c_str(), double(fileBytes) / 1e6, copyMs,
                    copyMs > 0 ? ms / copyMs : 0.0, memoryText);
    }
    if (!memoryFolder.isEmpty()) QDir(memoryFolder).removeRecursively();
    std::printf("(x lettura: la mediana dell'esportazione sulla mediana di dd; copia: dd del "
                "file esportato su disco con conv=fdatasync, mediana; picco: il massimo dei "
                "picchi delle esecuzioni, misurati da /usr/bin/time; in mem.: la stessa "
                "esportazione in una cartella in memoria, tmpfs, mediana e volte dd)\n"
                "carico del sistema alla fine: %s\n",
                LoadAverage().c_str());
}

struct Step {
    std::string name;
    double bestMs = 0;
    long peakKb = -1;   // peak resident set of the process during the step
    long growthKb = -1; // that peak over the resident set just before it
    std::string detail;
};

// Runs a step kRuns times and keeps the best time; `before` (not timed) sets it up.
Step Measure(const std::string& name, const std::function<void()>& before,
             const std::function<void()>& step, bool peakResettable) {
    Step result;
    result.name = name;
    for (int run = 0; run < kRuns; ++run) {
        before();
        if (peakResettable) ResetPeak();
        const long baseline = ResidentKb();
        const auto start = Clock::now();
        step();
        const double ms = Milliseconds(Clock::now() - start);
        if (peakResettable && baseline >= 0) {
            const long peak = PeakKb();
            result.peakKb = std::max(result.peakKb, peak);
            result.growthKb = std::max(result.growthKb, peak - baseline);
        }
        result.bestMs = run == 0 ? ms : std::min(result.bestMs, ms);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kProgram = "stockaro-bench-export";
    const bool commandLineOnly = argc > 1 && std::string_view(argv[1]) == "--solo-riga-di-comando";
    if (commandLineOnly) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const std::optional<bench::Options> options = bench::ParseOptions(argc, argv, kProgram);
    if (!options) return bench::kExitUsage;
    const long long cards = options->cards;
    const QString& folder = options->folder;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::optional<QString> path = bench::PrepareArchive(*options, kProgram, false);
    if (!path) return bench::kExitNoArchive;
    // Every fill finds the archive in the page cache.
    const long long archiveBytes = bench::WarmPageCache(*path);
    MeasureCommandLine(folder, *path, cards, archiveBytes);
    if (commandLineOnly) return 0;

    // A question is answered No.
    bench::SilentDesktop desktop(false);
    Application app(desktop, folder);
    const QString target = app.filePath(exporting::kExportFileName);
    const bool peakResettable = ResetPeak() && PeakKb() >= 0;
    const long startKb = MaxRssKb();

    std::vector<Step> steps;

    // Opening the window: a fresh instance each time, as the card window makes one.
    std::unique_ptr<TfrmExpMagazzino> window;
    steps.push_back(Measure(
        "anteprima (FormShow)",
        [&] {
            window.reset();
            window = std::make_unique<TfrmExpMagazzino>(app);
        },
        [&] { window->show(); }, peakResettable));
    const ui::StringGrid& grid = window->grdRecords;

    // Scrolling the preview: a screen of 40 rows at 200 places spread over the archive,
    // every cell asked for as the view paints it.
    constexpr int kScreens = 200;
    constexpr int kScreenRows = 40;
    long long shownChars = 0;
    steps.push_back(Measure(
        "scorrimento (200 schermate)", [] {},
        [&] {
            shownChars = 0;
            const int rows = grid.rowCount();
            for (int screen = 0; screen < kScreens; ++screen) {
                const int top = int(qint64(rows) * screen / kScreens);
                for (int r = top; r < std::min(rows, top + kScreenRows); ++r)
                    for (int c = 0; c < grid.colCount(); ++c)
                        shownChars += grid.cell(r, c).size();
            }
        },
        peakResettable));

    // The export as the window runs it: temporary file, flush to disk, rename.
    bool written = true;
    steps.push_back(Measure(
        "scrittura Magazzino.xls (WriteGrid)", [] {},
        [&] {
            try {
                window->WriteGrid(target);
            } catch (const std::exception& e) {
                written = false;
                std::fprintf(stderr, "scrittura non riuscita: %s\n", e.what());
            }
        },
        peakResettable));
    const long long fileBytes = QFileInfo(target).size();
    const long peakKb = MaxRssKb();

    steps.front().detail = std::to_string(grid.rowCount()) + " righe";
    steps[1].detail = std::to_string(shownChars) + " caratteri mostrati";

    std::printf("\nArchivio: %lld schede, %.1f MB; migliore di %d esecuzioni\n", cards,
                double(archiveBytes) / 1e6, kRuns);
    std::printf("File esportato: %.1f MB (%s)\n\n", double(fileBytes) / 1e6,
                written ? qPrintable(target) : "non scritto");
    std::printf("%-40s %10s %10s %10s %10s\n", "passo", "tempo ms", "MB/s", "picco MB",
                "cresc. MB");
    for (const Step& s : steps) {
        const double mb = s.name.rfind("scrittura", 0) == 0 ? double(fileBytes) / 1e6 : 0.0;
        char growth[16] = "n/d";
        if (s.growthKb >= 0)
            std::snprintf(growth, sizeof growth, "%.1f", double(s.growthKb) / 1024.0);
        char peak[16] = "n/d";
        if (s.peakKb >= 0) std::snprintf(peak, sizeof peak, "%.1f", double(s.peakKb) / 1024.0);
        std::printf("%-40s %10.1f %10.1f %10s %10s\n", s.name.c_str(), s.bestMs,
                    s.bestMs > 0 ? mb / (s.bestMs / 1000.0) : 0.0, peak, growth);
    }
    std::printf("\n");
    for (const Step& s : steps)
        if (!s.detail.empty()) std::printf("%s: %s\n", s.name.c_str(), s.detail.c_str());
    std::printf("(MB/s: byte del file scritto)\n");
    std::printf("RSS di picco del processo (ru_maxrss): %.1f MB (%.1f MB prima dei passi)\n",
                double(peakKb) / 1024.0, double(startKb) / 1024.0);
    if (!peakResettable)
        std::printf("(crescita per passo non disponibile: il sistema non azzera VmHWM)\n");
    if (!desktop.shown().empty()) {
        std::printf("Messaggi mostrati dalla finestra: %zu\n", desktop.shown().size());
        for (const QString& m : desktop.shown())
            std::printf("  %s\n", qPrintable(m));
    }
    return 0;
}
