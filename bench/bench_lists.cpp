// stockaro-bench-lists [--carte N] [--cartella DIR]
//
// Times the three passes over the whole archive as the windows run them (the search, the
// low-stock list, the inventory) against grep and against a plain read (dd) of the same
// file, warm and then with the archive dropped from the cache, and reports their memory. It reports
// and does not judge: the exit code is 0 whatever the figures, and 1 only when there is no archive
// to measure.

#include "BenchSupport.h"

#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "root/Application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using bench::Clock;
using bench::CpuMs;
using bench::MaxRssKb;
using bench::Milliseconds;
using bench::PeakKb;
using bench::ResetPeak;
using bench::ResidentKb;

constexpr int kRuns = 3;
// Runs of the plain read (dd); the median is the yardstick.
constexpr int kReadRuns = 5;
// How long the cold runs leave the memory to settle after dropping the archive.
constexpr int kSettleMs = 3000;

// The search: two criteria, as a user would type them. "cavi" takes two categories of
// forty, "magazzino" about one note in six: some hundreds of cards on 100000.
const QString kCategoryCriterion = QStringLiteral("cavi");
const QString kNoteCriterion = QStringLiteral("magazzino");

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

// What the listed items take: what is held for them, where each ends and its place in the
// list order.
long long ItemsBytes(const ui::ListBox& list) {
    return static_cast<long long>(list.heldBytes());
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

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kProgram = "stockaro-bench-lists";
    const std::optional<bench::Options> options = bench::ParseOptions(argc, argv, kProgram);
    if (!options) return bench::kExitUsage;
    const long long cards = options->cards;
    const QString& folder = options->folder;

    // Output goes to a terminal or a build log line by line, as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::optional<QString> archivePath = bench::PrepareArchive(*options, kProgram, true);
    if (!archivePath) return bench::kExitNoArchive;
    const QString& path = *archivePath;

    // Every pass, and grep, finds the file in the page cache.
    const auto warmStart = Clock::now();
    long long bytes = bench::WarmPageCache(path);
    double warmMs = Milliseconds(Clock::now() - warmStart);
    if (bytes < 0) {
        bytes = 0;
        warmMs = -1;
    }
    std::printf("Lettura preliminare (cache del sistema): %.1f MB in %.0f ms\n",
                double(bytes) / 1e6, warmMs);

    const GrepResult grep = TimeGrep(kCategoryCriterion, path);
    if (grep.ran)
        std::printf("grep -c -i -F \"%s\" (LC_ALL=C): %.1f ms (cpu %.1f ms), %lld righe\n",
                    qPrintable(kCategoryCriterion), grep.bestMs, grep.bestCpuMs, grep.count);
    else
        std::printf("grep non disponibile: i rapporti non sono calcolati\n");

    // The yardstick: a plain read of the same file, warm, median of kReadRuns.
    std::vector<double> reads;
    for (int i = 0; i < kReadRuns; ++i)
        if (const double ms = bench::TimeDd(path); ms >= 0) reads.push_back(ms);
    const double ddMs = reads.empty() ? -1 : bench::Median(reads);
    if (ddMs > 0)
        std::printf("dd bs=1M (lettura semplice, in cache): %.1f ms, mediana di %zu\n", ddMs,
                    reads.size());

    // A question during a pass is answered Yes.
    bench::SilentDesktop desktop(true);
    Application app(desktop, folder);
    const bool peakResettable = ResetPeak() && PeakKb() >= 0;
    const long startKb = MaxRssKb();

    std::vector<PassResult> results;

    // Each pass with the window put back as the user finds it, for the cold runs below.
    struct Pass {
        std::function<void()> before;
        std::function<void()> run;
    };
    std::vector<Pass> passes;

    TfrmTrovaMagazzino search(app);
    passes.push_back({[&] {
                          search.close();
                          search.show();
                          search.txtTipologia.setText(kCategoryCriterion);
                          search.txtNote.setText(kNoteCriterion);
                      },
                      [&] {
                          search.btnCercaMouseDown();
                          search.btnCercaClick();
                      }});
    results.push_back(Measure("ricerca (Tipologia \"" + kCategoryCriterion.toStdString() +
                                  "\", Note \"" + kNoteCriterion.toStdString() + "\")",
                              search.lstRecords, passes.back().before, passes.back().run,
                              peakResettable));
    search.close();

    TfrmSottoscorta lowStock(app);
    passes.push_back({[&] { lowStock.close(); }, [&] { lowStock.show(); }});
    results.push_back(Measure("sottoscorta", lowStock.lstRecords, passes.back().before,
                              passes.back().run, peakResettable));
    results.back().detail = "schede saltate: " + std::to_string(lowStock.skipped);
    lowStock.close();

    TfrmRiepilogo inventory(app, app.frmMenuRiepilogo().choice());
    passes.push_back({[&] {
                          inventory.close();
                          app.frmMenuRiepilogo().txtTipologia.setText(QString());
                      },
                      [&] { inventory.show(); }});
    results.push_back(Measure("inventario (tutti gli articoli)", inventory.lstRecords,
                              passes.back().before, passes.back().run, peakResettable));
    results.back().detail = "totale: " + inventory.lblTotale.text().toStdString();
    inventory.close();

    const long peakKb = MaxRssKb();

    // Cold: the archive dropped from the cache before each run. The runs go in rounds, dd
    // and then each pass, so that a drift of the machine meanwhile touches them alike.
    // Dropping the archive frees its pages, and a read straight after takes those very
    // pages again. On a virtual machine that hands free memory back to its host after a
    // moment, a read that waits first finds memory the host must supply anew, as a read
    // long after the file left the cache does: the two cases can differ several times over,
    // so both are measured, right after the drop and after kSettleMs.
    struct Cold {
        const char* name;
        int settleMs;
        double ddMs = -1;
        std::vector<double> passMs;
    };
    std::vector<Cold> colds{{"subito dopo", 0, -1, {}},
                            {"dopo una pausa di 3 s", kSettleMs, -1, {}}};
    bool evicted = true;
    for (Cold& cold : colds) {
        std::vector<double> coldReads;
        std::vector<std::vector<double>> times(passes.size());
        for (int run = 0; run < kRuns && evicted; ++run) {
            evicted = bench::EvictFromPageCache(path);
            bench::Pause(cold.settleMs);
            if (const double ms = bench::TimeDd(path); ms >= 0) coldReads.push_back(ms);
            for (size_t p = 0; p < passes.size() && evicted; ++p) {
                passes[p].before();
                evicted = bench::EvictFromPageCache(path);
                bench::Pause(cold.settleMs);
                const auto start = Clock::now();
                passes[p].run();
                times[p].push_back(Milliseconds(Clock::now() - start));
            }
        }
        if (!evicted || coldReads.empty()) break;
        cold.ddMs = bench::Median(coldReads);
        for (const std::vector<double>& t : times)
            cold.passMs.push_back(bench::Median(t));
    }
    for (const Pass& pass : passes)
        pass.before();

    std::printf("\nArchivio: %lld schede, %.1f MB; migliore di %d esecuzioni\n", cards,
                double(bytes) / 1e6, kRuns);
    std::printf("Obiettivo: ogni passata <= 1,5 x grep (tempo reale); memoria di picco < 100 MB + "
                "voci elencate\n");
    std::printf("Rispetto alla lettura semplice (dd %.1f ms, obiettivo ricerca e sottoscorta "
                "<= 2,0 x, inventario <= 2,5 x):",
                ddMs);
    const double readGoals[] = {2.0, 2.0, 2.5};
    for (size_t i = 0; i < results.size() && ddMs > 0; ++i)
        std::printf(" %s %.2f x (%s)",
                    i == 0   ? "ricerca"
                    : i == 1 ? "sottoscorta"
                             : "inventario",
                    results[i].bestMs / ddMs,
                    results[i].bestMs / ddMs <= readGoals[std::min<size_t>(i, 2)] ? "raggiunto"
                                                                                  : "no");
    std::printf("\n");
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
            std::snprintf(growthText, sizeof growthText, "%.1f", double(r.growthKb) / 1024.0);
        const bool timeOk = !grep.ran || ratio <= 1.5;
        // Without a per-pass peak the whole run's peak stands for every pass.
        const long passPeakKb = r.peakKb >= 0 ? r.peakKb : peakKb;
        const bool memoryOk =
            double(passPeakKb) * 1024.0 < 100.0 * 1024 * 1024 + double(r.itemsBytes);
        const char* verdict = timeOk && memoryOk     ? "raggiunto"
                              : !timeOk && !memoryOk ? "no (t+mem)"
                              : timeOk               ? "no (mem)"
                                                     : "no (tempo)";
        std::printf("%-44s %7d %9.1f %8.1f %8s %8.1f %9.1f %8.1f %8s %8.1f %10s\n", r.name.c_str(),
                    r.items, r.bestMs, grep.bestMs, ratioText, r.bestCpuMs, grep.bestCpuMs,
                    double(passPeakKb) / 1024.0, growthText, double(r.itemsBytes) / 1048576.0,
                    verdict);
    }
    std::printf("\n");
    for (const PassResult& r : results)
        if (!r.detail.empty()) std::printf("%s: %s\n", r.name.c_str(), r.detail.c_str());
    if (colds.front().ddMs > 0) {
        std::printf("A freddo (archivio tolto dalla cache prima di ogni esecuzione; a turno dd e "
                    "le passate; mediane di %d):\n",
                    kRuns);
        for (const Cold& cold : colds) {
            if (cold.ddMs <= 0) continue;
            std::printf(" %s: dd %.1f ms\n", cold.name, cold.ddMs);
            for (size_t p = 0; p < cold.passMs.size(); ++p)
                std::printf("  %-44s %9.1f ms  %.2f x dd  (obiettivo <= 1,3 x: %s)\n",
                            results[p].name.c_str(), cold.passMs[p], cold.passMs[p] / cold.ddMs,
                            cold.passMs[p] / cold.ddMs <= 1.3 ? "raggiunto" : "no");
        }
    } else {
        std::printf("A freddo: non misurato (il sistema non toglie l'archivio dalla cache)\n");
    }
    std::printf("RSS di picco del processo (ru_maxrss): %.1f MB (%.1f MB prima delle passate)\n",
                double(peakKb) / 1024.0, double(startKb) / 1024.0);
    if (!peakResettable)
        std::printf("(crescita per passata non disponibile: il sistema non azzera VmHWM)\n");
    if (!desktop.shown().empty()) {
        std::printf("Messaggi mostrati dalle finestre durante le passate: %zu\n",
                    desktop.shown().size());
        for (const QString& m : desktop.shown())
            std::printf("  %s\n", qPrintable(m));
    }
    return 0;
}
