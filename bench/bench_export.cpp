// stockaro-bench-export [--carte N] [--cartella DIR]
//
// Times the export window on a generated archive: filling the preview grid (what the user
// waits for when the window opens), encoding the spreadsheet file in memory, and writing
// it to disk as the export does (temporary file, flush, rename). Reports the memory of the
// grid and of each step. It reports and does not judge: the exit code is 0 whatever the
// figures, and 1 only when there is no archive to measure.

#include "ArchiveMaker.h"

#include "app/Application.h"
#include "archive/ArchiveFile.h"
#include "export/ExportWriter.h"
#include "export/TfrmExpMagazzino.h"
#include "ui/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

// Nobody to answer and nothing to print: the steps measured here ask nothing, and a
// message would mean a failure, so they are kept and shown at the end.
class SilentDesktop : public ui::Desktop {
public:
    void message(const QString& text) override { messages.push_back(text); }
    bool confirm(const QString&) override { return false; }
    void open(const QString&) override {}
    std::optional<QString> openFile(const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> prompt(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<int> printDialog(int) override { return std::nullopt; }
    ui::Canvas& printer() override { throw std::logic_error("no printer in the benchmark"); }
    void showModal(ui::Form& form) override {
        form.show();
        if (form.visible()) form.close();
    }
    void terminate() override {}

    std::vector<QString> messages;
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}
long ResidentKb() {
    return StatusKb("VmRSS");
}
long PeakKb() {
    return StatusKb("VmHWM");
}
// Restarts the process's own peak count (VmHWM), where the kernel allows it.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}
long MaxRssKb() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the archive once so that every fill finds it in the page cache: the figures
// measure the work on the data, not the disk.
long long WarmPageCache(const QString& path) {
    long long bytes = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> buffer(8 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        bytes += n;
    }
    ::close(fd);
    return bytes;
}

// What the grid's cells take: each QString, and once each heap block they share (header,
// UTF-16 characters, malloc's own overhead, roughly). Null strings have no block.
long long GridBytes(const ui::StringGrid& grid, long long* blocks) {
    std::unordered_set<const void*> seen;
    long long bytes = 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const QString* row = grid.row(r);
        for (int c = 0; c < grid.colCount(); ++c) {
            bytes += sizeof(QString);
            if (!row[c].isNull() && seen.insert(row[c].constData()).second)
                bytes += 32 + 2LL * row[c].capacity();
        }
    }
    *blocks = static_cast<long long>(seen.size());
    return bytes;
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

int Usage() {
    std::fprintf(stderr, "uso: stockaro-bench-export [--carte N] [--cartella DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long long cards = bench::kDefaultCards;
    QString folder = QStringLiteral("bench-data");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--carte" && i + 1 < argc) {
            char* end = nullptr;
            cards = std::strtoll(argv[++i], &end, 10);
            if (*end != '\0' || cards < 0) return Usage();
        } else if (arg == "--cartella" && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else {
            return Usage();
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "stockaro-bench-export: impossibile creare la cartella %s\n",
                     qPrintable(folder));
        return 1;
    }
    const QString path = archive::ArchiveFile::pathIn(folder);
    if (bench::CardsIn(path) == cards) {
        std::printf("Archivio esistente: %s (%lld schede)\n", qPrintable(path), cards);
    } else {
        std::printf("Creazione archivio di %lld schede in %s...\n", cards, qPrintable(path));
        QString error;
        if (!bench::MakeArchive(path, cards, bench::kDefaultSeed, &error)) {
            std::fprintf(stderr, "stockaro-bench-export: %s\n", qPrintable(error));
            return 1;
        }
    }
    const long long archiveBytes = WarmPageCache(path);

    SilentDesktop desktop;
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

    // The file's bytes without the disk: the encoding alone.
    long long encoded = 0;
    steps.push_back(Measure(
        "codifica in memoria (a fette)", [] {},
        [&] {
            exporting::ExportEncoder encoder;
            encoded = 0;
            for (int r = 0; r < grid.rowCount(); ++r) {
                encoder.addRow(std::span<const QString>(grid.row(r) + 1, exporting::kDataColumns));
                if (encoder.pending() >= (1 << 20)) encoded += encoder.take().size();
            }
            encoder.finish();
            encoded += encoder.take().size();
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

    // Counted last: the count's own bookkeeping must not weigh on the steps' memory.
    long long blocks = 0;
    const long long gridBytes = GridBytes(grid, &blocks);
    steps.front().detail = std::to_string(grid.rowCount()) + " righe, celle " +
                           std::to_string(gridBytes / 1048576) + " MB circa (" +
                           std::to_string(blocks) + " testi distinti in memoria)";

    std::printf("\nArchivio: %lld schede, %.1f MB; migliore di %d esecuzioni\n", cards,
                archiveBytes / 1e6, kRuns);
    std::printf("File esportato: %.1f MB (%s)\n\n", fileBytes / 1e6,
                written ? qPrintable(target) : "non scritto");
    std::printf("%-40s %10s %10s %10s %10s\n", "passo", "tempo ms", "MB/s", "picco MB",
                "cresc. MB");
    for (const Step& s : steps) {
        const double mb = s.name.rfind("anteprima", 0) == 0  ? archiveBytes / 1e6
                          : s.name.rfind("codifica", 0) == 0 ? encoded / 1e6
                                                             : fileBytes / 1e6;
        char growth[16] = "n/d";
        if (s.growthKb >= 0) std::snprintf(growth, sizeof growth, "%.1f", s.growthKb / 1024.0);
        char peak[16] = "n/d";
        if (s.peakKb >= 0) std::snprintf(peak, sizeof peak, "%.1f", s.peakKb / 1024.0);
        std::printf("%-40s %10.1f %10.1f %10s %10s\n", s.name.c_str(), s.bestMs,
                    s.bestMs > 0 ? mb / (s.bestMs / 1000.0) : 0.0, peak, growth);
    }
    std::printf("\n");
    for (const Step& s : steps)
        if (!s.detail.empty()) std::printf("%s: %s\n", s.name.c_str(), s.detail.c_str());
    std::printf("(MB/s: archivio letto per l'anteprima, byte del file per codifica e scrittura)\n");
    std::printf("RSS di picco del processo (ru_maxrss): %.1f MB (%.1f MB prima dei passi)\n",
                peakKb / 1024.0, startKb / 1024.0);
    if (!peakResettable)
        std::printf("(crescita per passo non disponibile: il sistema non azzera VmHWM)\n");
    if (!desktop.messages.empty()) {
        std::printf("Messaggi mostrati dalla finestra: %zu\n", desktop.messages.size());
        for (const QString& m : desktop.messages)
            std::printf("  %s\n", qPrintable(m));
    }
    return 0;
}
