// stockaro-bench-journal [--carte N] [--righe R] [--cartella DIR]
//
// The stock book's costs: what journalling adds to a Save of the card window, and the
// movements list and the inventory at a past day on an archive of N cards with R rows of
// journal (ten per card unless told). The command-line tool's movements and inventories are
// also run as the user runs them, as processes of their own, against dd reading the same
// files in the same run; with STOCKARO_BENCH_CLI_BEFORE naming another build of the tool,
// that one is measured beside it. It reports and does not judge: the exit code is 0
// whatever the figures.

#include "BenchSupport.h"

#include "archive/ArchiveFile.h"
#include "archive/Journal.h"
#include "archive/Numbers.h"
#include "card/TfrmMagazzino.h"
#include "cli/MovementsReport.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "root/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using archive::Field;
using bench::Clock;
using bench::Milliseconds;

constexpr int kRowsPerCard = 10;
constexpr int kSaves = 60;
constexpr int kCliRuns = 5;

// A journal of `rows` stock movements spread over 2025, each row's Dopo the card's present
// stock and value, so that opening the archive finds nothing to finish.
bool MakeJournal(const QString& archivePath, long long cards, long long rows) {
    std::vector<std::pair<QString, QString>> stock(static_cast<size_t>(cards));
    std::vector<QString> codes(static_cast<size_t>(cards));
    {
        archive::ArchiveFile file(archivePath);
        archive::OpenArchive(file);
        std::vector<archive::recordtype> block;
        size_t i = 0;
        while (file.readMany(block, 1024) > 0)
            for (const archive::recordtype& r : block) {
                codes[i] = archive::Trim(r.get(Field::varCodice));
                stock[i++] = {r.get(Field::varGiacenza), r.get(Field::varValore)};
            }
    }
    const QString path = archive::JournalPathBeside(archivePath);
    QFile out(path + QStringLiteral(".tmp"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    out.write(archive::JournalHeading());
    std::mt19937_64 random(7);
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    QByteArray buffer;
    for (long long i = 0; i < rows; ++i) {
        const size_t slot = size_t(random() % cards);
        archive::JournalRow row;
        row.when = start.addSecs(qint64(double(i) / double(rows) * 364 * 86400));
        row.slot = qint64(slot) + 1;
        row.code = codes[slot];
        const int move = int(random() % 9) + 1;
        const bool in = random() % 2;
        row.kind = in ? archive::Movement::Carico : archive::Movement::Scarico;
        row.stock = archive::StockOf(stock[slot].first);
        row.variation = in ? move : -move;
        row.causale = in ? QStringLiteral("DDT %1").arg(i) : QString();
        row.changes = {
            {Field::varGiacenza, QString::number(row.stock - row.variation), stock[slot].first},
            {Field::varValore, QStringLiteral("0,00"), stock[slot].second}};
        buffer += archive::JournalLine(row);
        if (buffer.size() > (1 << 20)) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
    if (!out.flush()) return false;
    out.close();
    QFile::remove(path);
    return QFile::rename(out.fileName(), path);
}

long long LinesIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    long long n = 0;
    while (!f.atEnd()) {
        const QByteArray block = f.read(1 << 20);
        n += block.count('\n');
    }
    return n;
}

template <typename Step> double BestOf(int runs, Step step) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        step();
        best = std::min(best, Milliseconds(Clock::now() - t));
    }
    return best;
}

// Saves of a changed stock through the card window, with their journal rows, against the
// same steps written as Save wrote them before the journal: the calculations, then the
// record over its slot through the side file that keeps a crash from tearing it.
void BenchSave(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    bench::SilentDesktop desktop(true);
    Application app(desktop, folder);
    TfrmMagazzino& card = app.frmMagazzino();
    card.show();
    for (int i = 0; i < 20; ++i) {
        card.cmdNuovoClick();
        card.txtCodice.setText(QStringLiteral("ART-%1").arg(i));
        card.txtGiacenza.setText(QStringLiteral("10"));
        card.txtCosto.setText(QStringLiteral("2,50"));
        card.cmdSalvaClick();
    }
    std::vector<double> journalled, plain;
    for (int i = 0; i < kSaves; ++i) {
        const qint64 slot = 1 + i % 20;
        card.showSlot(slot);
        card.txtGiacenza.setText(QString::number(20 + i));
        auto t = Clock::now();
        card.cmdSalvaClick();
        journalled.push_back(Milliseconds(Clock::now() - t));

        card.showSlot(slot);
        card.txtGiacenza.setText(QString::number(100 + i));
        t = Clock::now();
        card.btnCalcola.click();
        card.btnValore.click();
        archive::recordtype record;
        for (const archive::FieldInfo& f : archive::Fields())
            record.set(f.field, card.fieldControl(f.field).text());
        {
            archive::ArchiveFile file(app.archivePath());
            archive::OpenArchive(file);
            file.seek(slot - 1);
            file.write(record);
        }
        desktop.message(kSavedMessage);
        plain.push_back(Milliseconds(Clock::now() - t));
    }
    std::sort(journalled.begin(), journalled.end());
    std::sort(plain.begin(), plain.end());
    const double j = journalled[journalled.size() / 2];
    const double p = plain[plain.size() / 2];
    std::printf("Salva (mediana di %d): con il giornale %.2f ms, senza %.2f ms: %+.0f%%\n", kSaves,
                j, p, (j / p - 1) * 100);
    // What reaches the disk before each is reported saved: without the book the card goes
    // to the side file and then to its slot, each flushed; with it the row is flushed, and
    // the card waits for the next change's flush.
    std::printf("  con il giornale: riga del giornale scritta su disco prima della scheda;\n"
                "  senza: scheda nel file di appoggio e poi al suo posto, ciascuna su disco\n");
    QDir(folder).removeRecursively();
}

// The time of dd reading each file once, one process per file.
double TimeDdOf(const std::vector<QString>& files) {
    double ms = 0;
    for (const QString& f : files) {
        const bench::ChildRun dd =
            bench::RunChild({"dd", "if=" + f.toStdString(), "of=/dev/null", "bs=1M"});
        if (dd.exitCode != 0) return -1;
        ms += dd.ms;
    }
    return ms;
}

// One command of the tool against dd reading the files it reads, run in turns (tool, dd,
// tool, dd...) so that a machine busy with something else weighs on both alike: the medians,
// their ratio and the tool's peak resident set.
void MeasureCommand(const char* title, const std::string& cli, const QString& folder,
                    const std::vector<std::string>& command, const std::vector<QString>& files) {
    std::vector<double> tool, read;
    long peakKb = -1;
    for (int run = 0; run < kCliRuns; ++run) {
        std::vector<std::string> argv = {cli, "--cartella", folder.toStdString()};
        argv.insert(argv.end(), command.begin(), command.end());
        const bench::ChildRun r = bench::RunChild(argv);
        if (r.exitCode != 0) {
            std::printf("%-44s uscita %d\n", title, r.exitCode);
            return;
        }
        tool.push_back(r.ms);
        peakKb = std::max(peakKb, r.peakKb);
        const double dd = TimeDdOf(files);
        if (dd >= 0) read.push_back(dd);
    }
    const double t = bench::Median(tool);
    const double d = bench::Median(read);
    std::printf("%-44s %8.0f ms %8.0f ms %6.2f x %8s MB\n", title, t, d, d > 0 ? t / d : 0.0,
                bench::PeakText(peakKb).c_str());
}

// The movements and the inventories of the tool, as processes of their own.
void MeasureCommandLine(const QString& folder, const QString& archive, const QString& journal) {
    std::vector<std::pair<std::string, std::string>> tools = {{STOCKARO_CLI, ""}};
    if (const char* before = std::getenv("STOCKARO_BENCH_CLI_BEFORE"))
        tools.emplace_back(before, " (prima)");
    std::printf("\nDa riga di comando, mediana di %d esecuzioni alternate con dd:\n"
                "%-44s %11s %11s %8s %11s\n",
                kCliRuns, "comando", "tempo", "dd", "rapporto", "picco");
    for (const auto& [cli, suffix] : tools) {
        MeasureCommand(("movimenti" + suffix).c_str(), cli, folder, {"movimenti"}, {journal});
        MeasureCommand(("inventario --al 30/06/2025" + suffix).c_str(), cli, folder,
                       {"inventario", "--al", "30/06/2025"}, {archive, journal});
        MeasureCommand(("inventario" + suffix).c_str(), cli, folder, {"inventario"}, {archive});
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    // "--righe R" is this program's own; the rest are every benchmark's.
    long long rows = -1;
    std::vector<char*> common;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--righe") == 0 && i + 1 < argc)
            rows = std::atoll(argv[++i]);
        else
            common.push_back(argv[i]);
    }
    std::optional<bench::Options> options =
        bench::ParseOptions(int(common.size()), common.data(), "stockaro-bench-journal");
    if (!options) return bench::kExitUsage;
    const QString base = options->folder;
    options->folder = base + QStringLiteral("/movimenti");
    const std::optional<QString> path =
        bench::PrepareArchive(*options, "stockaro-bench-journal", true);
    if (!path) return bench::kExitNoArchive;

    if (rows < 0) rows = options->cards * kRowsPerCard;
    const QString journal = archive::JournalPathBeside(*path);
    if (LinesIn(journal) != rows + 1) {
        std::printf("Creazione giornale di %lld movimenti...\n", rows);
        if (!MakeJournal(*path, options->cards, rows)) {
            std::fprintf(stderr, "stockaro-bench-journal: impossibile scrivere %s\n",
                         qPrintable(journal));
            return bench::kExitNoArchive;
        }
    } else {
        std::printf("Giornale esistente: %s (%lld movimenti)\n", qPrintable(journal), rows);
    }
    bench::WarmPageCache(*path);
    bench::WarmPageCache(journal);

    long long printed = 0;
    const double all = BestOf(3, [&] { printed = cli::MovementsCsv(*path, {}).count('\n'); });
    std::printf("movimenti (tutti, %lld righe): %.0f ms\n", printed - 1, all);
    // One card's movements: the code of a card from the middle of the archive.
    QString code;
    {
        archive::ArchiveFile file(*path);
        archive::OpenArchive(file);
        archive::recordtype card;
        file.seek(std::min<qint64>(options->cards, 123) - 1);
        file.read(card);
        code = archive::Trim(card.get(Field::varCodice));
    }
    const double one = BestOf(3, [&] {
        printed = cli::MovementsCsv(*path, {code, {}, {}}).count('\n');
    });
    std::printf("movimenti --codice %s (%lld righe): %.0f ms\n", qPrintable(code), printed - 1,
                one);

    bench::SilentDesktop desktop(true);
    Application app(desktop, options->folder);
    for (const char* day : {"30/06/2025", "31/12/2024", "31/12/2025"}) {
        QString total;
        const double ms = BestOf(3, [&] {
            app.frmMenuRiepilogo().txtTipologia.setText(QString());
            app.frmMenuRiepilogo().txtData.setText(QString::fromLatin1(day));
            TfrmRiepilogo view(app, app.frmMenuRiepilogo().choice());
            view.show();
            total = view.lblTotale.text();
        });
        std::printf("inventario --al %s (%s): %.0f ms\n", day, qPrintable(total), ms);
    }
    MeasureCommandLine(options->folder, *path, journal);
    BenchSave(base + QStringLiteral("/salva"));
    return 0;
}
