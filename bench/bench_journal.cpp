// stockaro-bench-journal [--carte N] [--cartella DIR]
//
// The stock book's costs: what journalling adds to a Save of the card window, and the
// movements list and the inventory at a past day on an archive of N cards with ten rows of
// journal per card. It reports and does not judge: the exit code is 0 whatever the figures.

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
#include <random>
#include <vector>

namespace {

using archive::Field;
using bench::Clock;
using bench::Milliseconds;

constexpr int kRowsPerCard = 10;
constexpr int kSaves = 60;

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    std::optional<bench::Options> options =
        bench::ParseOptions(argc, argv, "stockaro-bench-journal");
    if (!options) return bench::kExitUsage;
    const QString base = options->folder;
    options->folder = base + QStringLiteral("/movimenti");
    const std::optional<QString> path =
        bench::PrepareArchive(*options, "stockaro-bench-journal", true);
    if (!path) return bench::kExitNoArchive;

    const long long rows = options->cards * kRowsPerCard;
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
    BenchSave(base + QStringLiteral("/salva"));
    return 0;
}
