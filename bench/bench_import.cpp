// stockaro-bench-import [--carte N] [--cartella DIR]
//
// Times the command-line import of a whole archive's cards against the export of the same
// cards, measured in the same run. The archive's cards are exported once to .csv and to
// .xlsx; then, for each file, runs alternate: the export of the archive to that form, the
// import of the file into an empty folder, and the import with --aggiorna over a copy of
// the archive (every row then updates its card). Each is a process of its own; the medians
// are reported with the import's ratio to the export and each one's peak memory (wait4).
// It reports and does not judge: the exit code is 0 whatever the figures, 1 only when
// there is no archive to measure.

#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Paired runs of each step; the medians are reported.
constexpr int kRuns = 3;

struct Series {
    std::vector<double> times;
    long peakKb = 0;
    bool failed = false;

    void add(const bench::ChildRun& run, const char* what) {
        if (run.exitCode != 0) {
            std::fprintf(stderr, "%s: uscita %d\n", what, run.exitCode);
            failed = true;
            return;
        }
        times.push_back(run.ms);
        peakKb = std::max(peakKb, run.peakKb);
    }
};

bench::ChildRun Cli(const QString& folder, std::vector<std::string> args) {
    std::vector<std::string> argv{STOCKARO_CLI, "--cartella", folder.toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    return bench::RunChild(argv);
}

// A folder emptied of the program's data files, or holding a copy of the archive's. The copy
// is flushed to the disk before the import is timed: left in the cache, the import's first
// flush of the archive would write the whole copy, half a gigabyte at 100,000 cards, and
// time the copying instead.
bool Fresh(const QString& folder, const QString& copyOf = {}) {
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) return false;
    if (copyOf.isEmpty()) return true;
    for (const QString& name : {QStringLiteral("Magazzino.pro"), QStringLiteral("Movimenti.csv")}) {
        const QString from = QDir(copyOf).filePath(name);
        if (!QFileInfo::exists(from)) continue;
        QFile to(QDir(folder).filePath(name));
        if (!QFile::copy(from, to.fileName()) || !to.open(QIODevice::ReadWrite) ||
            ::fsync(to.handle()) != 0)
            return false;
    }
    return true;
}

void Report(const char* what, const Series& s, double exportMs) {
    if (s.failed || s.times.empty()) {
        std::printf("%-28s %12s\n", what, "non riuscita");
        return;
    }
    const double ms = bench::Median(s.times);
    std::printf("%-28s %12.1f %10.2f %10.1f\n", what, ms, exportMs > 0 ? ms / exportMs : 0.0,
                double(s.peakKb) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kProgram = "stockaro-bench-import";
    const std::optional<bench::Options> options = bench::ParseOptions(argc, argv, kProgram);
    if (!options) return bench::kExitUsage;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::optional<QString> path = bench::PrepareArchive(*options, kProgram, false);
    if (!path) return bench::kExitNoArchive;
    const QString& folder = options->folder;
    const QString work = QDir(folder).filePath(QStringLiteral("importazione"));

    std::printf("\nImportazione da riga di comando (stockaro-cli importa) di %lld schede "
                "contro l'esportazione delle stesse, mediana di %d esecuzioni alternate\n",
                options->cards, kRuns);
    std::printf("%-28s %12s %10s %10s\n", "", "tempo ms", "x esport.", "picco MB");
    for (const char* extension : {".csv", ".xlsx"}) {
        const std::string file =
            QDir(folder).filePath(QStringLiteral("importa") + QLatin1String(extension)).toStdString();
        const std::string exported =
            QDir(folder).filePath(QStringLiteral("esporta") + QLatin1String(extension)).toStdString();
        if (Cli(folder, {"esporta", "--file", file}).exitCode != 0) {
            std::fprintf(stderr, "esporta %s non riuscita\n", extension);
            continue;
        }
        Series exports, intoEmpty, updating;
        for (int run = 0; run < kRuns; ++run) {
            exports.add(Cli(folder, {"esporta", "--file", exported}), "esporta");
            if (!Fresh(work)) break;
            intoEmpty.add(Cli(work, {"importa", file}), "importa");
            exports.add(Cli(folder, {"esporta", "--file", exported}), "esporta");
            if (!Fresh(work, folder)) break;
            updating.add(Cli(work, {"importa", "--aggiorna", file}), "importa --aggiorna");
        }
        const double exportMs = exports.times.empty() ? 0 : bench::Median(exports.times);
        std::printf("%s (file di %.1f MB)\n", extension,
                    double(QFileInfo(QString::fromStdString(file)).size()) / 1e6);
        Report("  esportazione", exports, exportMs);
        Report("  importazione, cartella vuota", intoEmpty, exportMs);
        Report("  importazione --aggiorna", updating, exportMs);
        QFile::remove(QString::fromStdString(file));
        QFile::remove(QString::fromStdString(exported));
    }
    QDir(work).removeRecursively();
    std::printf("(x esport.: la mediana dell'importazione sulla mediana dell'esportazione dello "
                "stesso formato; picco: il massimo di ru_maxrss delle esecuzioni)\n");
    return 0;
}
