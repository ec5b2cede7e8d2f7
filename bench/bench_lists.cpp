// stockaro-bench-lists [--carte N] [--cartella DIR]
//
// Times the three passes over the whole archive as the windows run them (the search, the
// low-stock list, the inventory) against grep reading the same file, and reports their
// memory. It reports and does not judge: the exit code is 0 whatever the figures, and 1
// only when there is no archive to measure.

#include "ArchiveMaker.h"

#include "app/Application.h"
#include "archive/ArchiveFile.h"
#include "archive/Record.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "ui/Canvas.h"
#include "ui/Desktop.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

// The search: two criteria, as a user would type them. "cavi" takes two categories of
// forty, "magazzino" about one note in six: some hundreds of cards on 100000.
const QString kCategoryCriterion = QStringLiteral("cavi");
const QString kNoteCriterion = QStringLiteral("magazzino");

// A printer that draws nothing; the passes never print, but the desktop must offer one.
class NullCanvas : public ui::Canvas {
public:
    void beginDoc() override {}
    void newPage() override {}
    void endDoc() override {}
    int pageWidth() const override { return 9917; } // A4 at 1200 dots per inch
    int pageHeight() const override { return 14033; }
    void setFillBlack() override {}
    void setFont(const QString&, int, int) override {}
    double textHeight(const QString&) override { return 100; }
    void drawText(const ui::RectF&, const QString&, bool) override {}
};

// Nothing on the screen and nobody to answer: the passes must not ask anything, and a
// message would mean that a pass failed, so they are counted and shown at the end.
class SilentDesktop : public ui::Desktop {
public:
    void message(const QString& text) override { messages.push_back(text); }
    bool confirm(const QString&) override { return true; }
    void open(const QString&) override {}
    std::optional<QString> openFile(const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> prompt(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<int> printDialog(int) override { return std::nullopt; }
    ui::Canvas& printer() override { return canvas_; }
    void showModal(ui::Form& form) override {
        form.show();
        if (form.visible()) form.close();
    }
    void terminate() override {}

    std::vector<QString> messages;

private:
    NullCanvas canvas_;
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Memory as the kernel sees it, in kB: the resident set now, and its peak since the last
// ResetPeak (or since the start).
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
// Linux lets a process restart its own peak count (VmHWM); ru_maxrss keeps the peak of the
// whole run. Returns false where the kernel does not allow it.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}
// User and system time, for the figures on a busy machine: the wall clock counts the time
// spent waiting for the processor, this does not.
double CpuMs(int who) {
    struct rusage usage = {};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
long MaxRssKb() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the whole file once so every pass, and grep, finds it in the page cache: the
// figures compare work done on the data, not the disk.
double WarmPageCache(const QString& path, long long& bytes) {
    const auto start = Clock::now();
    bytes = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> buffer(8 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        bytes += n;
    }
    ::close(fd);
    return Milliseconds(Clock::now() - start);
}

std::string ShellQuoted(const QString& text) {
    std::string out = "'";
    for (char c : text.toLocal8Bit().toStdString()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct GrepResult {
    bool ran = false;
    double bestMs = 0;
    double bestCpuMs = 0;
    long long count = 0;
};

// grep -c -i -F, in the C locale: the archive holds Windows-1252 bytes and the lists fold
// A-Z only, which is what grep does there. Best of kRuns, like the passes.
GrepResult TimeGrep(const QString& needle, const QString& path) {
    const std::string command = "LC_ALL=C grep -c -i -F -e " + ShellQuoted(needle) + " -- " +
                                ShellQuoted(path) + " 2>/dev/null";
    GrepResult result;
    for (int run = 0; run < kRuns; ++run) {
        const double cpuStart = CpuMs(RUSAGE_CHILDREN);
        const auto start = Clock::now();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return result;
        char line[64] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        const int status = ::pclose(pipe);
        const double ms = Milliseconds(Clock::now() - start);
        // The shell and grep, both waited for by pclose.
        const double cpu = CpuMs(RUSAGE_CHILDREN) - cpuStart;
        // 0: lines found, 1: none found; anything else means grep did not run.
        if (!read || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return result;
        result.count = std::atoll(line);
        result.bestMs = run == 0 ? ms : std::min(result.bestMs, ms);
        result.bestCpuMs = run == 0 ? cpu : std::min(result.bestCpuMs, cpu);
    }
    result.ran = true;
    return result;
}

// What the listed items take: each QString in the vector and its heap block (header,
// UTF-16 characters, malloc's own overhead, roughly).
long long ItemsBytes(const ui::ListBox& list) {
    long long bytes = 0;
    for (const QString& item : list.items())
        bytes += sizeof(QString) + 32 + 2LL * item.capacity();
    return bytes;
}

struct PassResult {
    std::string name;
    int items = 0;
    double bestMs = 0;
    double bestCpuMs = 0;
    long peakKb = -1;   // peak resident set of the process during the pass
    long growthKb = -1; // that peak over the resident set just before the pass
    long long itemsBytes = 0;
    std::string detail;
};

// Runs a pass kRuns times and keeps the best time. `before` puts the window back as the
// user finds it (closed, its list freed) and is not timed; `pass` is what the user waits for.
PassResult Measure(const std::string& name, ui::ListBox& list, const std::function<void()>& before,
                   const std::function<void()>& pass, bool peakResettable) {
    PassResult result;
    result.name = name;
    for (int run = 0; run < kRuns; ++run) {
        before();
        if (peakResettable) ResetPeak();
        const long baseline = ResidentKb();
        const double cpuStart = CpuMs(RUSAGE_SELF);
        const auto start = Clock::now();
        pass();
        const double ms = Milliseconds(Clock::now() - start);
        const double cpu = CpuMs(RUSAGE_SELF) - cpuStart;
        if (peakResettable && baseline >= 0) {
            const long peak = PeakKb();
            result.peakKb = std::max(result.peakKb, peak);
            result.growthKb = std::max(result.growthKb, peak - baseline);
        }
        result.bestMs = run == 0 ? ms : std::min(result.bestMs, ms);
        result.bestCpuMs = run == 0 ? cpu : std::min(result.bestCpuMs, cpu);
        result.items = list.count();
        result.itemsBytes = ItemsBytes(list);
    }
    return result;
}

int Usage() {
    std::fprintf(stderr, "uso: stockaro-bench-lists [--carte N] [--cartella DIR]\n");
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

    // Output goes to a terminal or a build log line by line, as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "stockaro-bench-lists: impossibile creare la cartella %s\n",
                     qPrintable(folder));
        return 1;
    }
    const QString path = archive::ArchiveFile::pathIn(folder);
    if (bench::CardsIn(path) == cards) {
        std::printf("Archivio esistente: %s (%lld schede)\n", qPrintable(path), cards);
    } else {
        std::printf("Creazione archivio di %lld schede in %s...\n", cards, qPrintable(path));
        const auto start = Clock::now();
        QString error;
        if (!bench::MakeArchive(path, cards, bench::kDefaultSeed, &error)) {
            std::fprintf(stderr, "stockaro-bench-lists: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("  fatto in %.0f ms\n", Milliseconds(Clock::now() - start));
    }

    long long bytes = 0;
    const double warmMs = WarmPageCache(path, bytes);
    std::printf("Lettura preliminare (cache del sistema): %.1f MB in %.0f ms\n", bytes / 1e6,
                warmMs);

    const GrepResult grep = TimeGrep(kCategoryCriterion, path);
    if (grep.ran)
        std::printf("grep -c -i -F \"%s\" (LC_ALL=C): %.1f ms (cpu %.1f ms), %lld righe\n",
                    qPrintable(kCategoryCriterion), grep.bestMs, grep.bestCpuMs, grep.count);
    else
        std::printf("grep non disponibile: i rapporti non sono calcolati\n");

    SilentDesktop desktop;
    Application app(desktop, folder);
    const bool peakResettable = ResetPeak() && PeakKb() >= 0;
    const long startKb = MaxRssKb();

    std::vector<PassResult> results;

    TfrmTrovaMagazzino& search = app.frmTrovaMagazzino();
    results.push_back(Measure(
        "ricerca (Tipologia \"" + kCategoryCriterion.toStdString() + "\", Note \"" +
            kNoteCriterion.toStdString() + "\")",
        search.lstRecords,
        [&] {
            search.close();
            search.show();
            search.txtTipologia.setText(kCategoryCriterion);
            search.txtNote.setText(kNoteCriterion);
        },
        [&] {
            search.btnCercaMouseDown();
            search.btnCercaClick();
        },
        peakResettable));
    search.close();

    TfrmSottoscorta& lowStock = app.frmSottoscorta();
    results.push_back(Measure(
        "sottoscorta", lowStock.lstRecords, [&] { lowStock.close(); }, [&] { lowStock.show(); },
        peakResettable));
    results.back().detail = "schede saltate: " + std::to_string(lowStock.skipped);
    lowStock.close();

    TfrmRiepilogo& inventory = app.frmRiepilogo();
    results.push_back(Measure(
        "inventario (tutti gli articoli)", inventory.lstRecords,
        [&] {
            inventory.close();
            app.frmMenuRiepilogo().txtTipologia.setText(QString());
        },
        [&] { inventory.show(); }, peakResettable));
    results.back().detail = "totale: " + inventory.lblTotale.text().toStdString();
    inventory.close();

    const long peakKb = MaxRssKb();

    std::printf("\nArchivio: %lld schede, %.1f MB; migliore di %d esecuzioni\n", cards, bytes / 1e6,
                kRuns);
    std::printf("Obiettivo: ogni passata <= 1,5 x grep (tempo reale); memoria di picco < 100 MB + "
                "voci elencate\n");
    std::printf(
        "(cpu = tempo utente + sistema: su una macchina occupata il tempo reale conta anche "
        "l'attesa del processore)\n\n");
    std::printf("%-44s %7s %9s %8s %8s %8s %9s %8s %8s %8s %10s\n", "passata", "voci", "tempo ms",
                "grep ms", "rapporto", "cpu ms", "grep cpu", "picco MB", "cresc. MB", "voci MB",
                "obiettivo");
    for (const PassResult& r : results) {
        const double ratio = grep.ran && grep.bestMs > 0 ? r.bestMs / grep.bestMs : 0;
        char ratioText[16] = "n/d";
        if (grep.ran) std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
        char growthText[16] = "n/d";
        if (r.growthKb >= 0)
            std::snprintf(growthText, sizeof growthText, "%.1f", r.growthKb / 1024.0);
        const bool timeOk = !grep.ran || ratio <= 1.5;
        // Without a per-pass peak the whole run's peak stands for every pass.
        const long passPeakKb = r.peakKb >= 0 ? r.peakKb : peakKb;
        const bool memoryOk = passPeakKb * 1024.0 < 100.0 * 1024 * 1024 + r.itemsBytes;
        const char* verdict = timeOk && memoryOk     ? "raggiunto"
                              : !timeOk && !memoryOk ? "no (t+mem)"
                              : timeOk               ? "no (mem)"
                                                     : "no (tempo)";
        std::printf("%-44s %7d %9.1f %8.1f %8s %8.1f %9.1f %8.1f %8s %8.1f %10s\n", r.name.c_str(),
                    r.items, r.bestMs, grep.bestMs, ratioText, r.bestCpuMs, grep.bestCpuMs,
                    passPeakKb / 1024.0, growthText, r.itemsBytes / 1048576.0, verdict);
    }
    std::printf("\n");
    for (const PassResult& r : results)
        if (!r.detail.empty()) std::printf("%s: %s\n", r.name.c_str(), r.detail.c_str());
    std::printf("RSS di picco del processo (ru_maxrss): %.1f MB (%.1f MB prima delle passate)\n",
                peakKb / 1024.0, startKb / 1024.0);
    if (!peakResettable)
        std::printf("(crescita per passata non disponibile: il sistema non azzera VmHWM)\n");
    if (!desktop.messages.empty()) {
        std::printf("Messaggi mostrati dalle finestre durante le passate: %zu\n",
                    desktop.messages.size());
        for (const QString& m : desktop.messages)
            std::printf("  %s\n", qPrintable(m));
    }
    return 0;
}
