#include "cli/MovementsReport.h"

#include "archive/Days.h"
#include "archive/JournalFormat.h"
#include "archive/JournalRead.h"
#include "archive/Numbers.h"

namespace cli {

using archive::DayNumber;
using archive::JournalColumns;

void ForEachMovementRow(const QString& archivePath, const MovementFilter& filter,
                        const std::function<void(QByteArrayView line, int worker)>& row,
                        const std::function<void(int worker)>& done) {
    const QByteArray code = archive::Trim(filter.code).toUtf8();
    const int from = filter.from ? DayNumber(*filter.from) : 0;
    const int to = filter.to ? DayNumber(*filter.to) : 99999999;
    // The columns' views are made once per piece: a line only overwrites those it reaches.
    const auto take = [&](QByteArrayView line, JournalColumns& col, int worker) {
        // The day first, the first column of ten bytes: a row out of the period costs no
        // more than that.
        if (line.size() <= 10 || line[10] != ';') return; // the heading has no date
        const int d = DayNumber(line.first(10));
        if (d < 0 || d < from || d > to) return;
        // A row has Prima and Dopo after the eight columns printed: the reason ends before
        // the end of the line.
        if (archive::SplitJournalColumns(line, col, archive::kColCausale + 1) <
                archive::kColCausale + 1 ||
            col[archive::kColCausale].end() == line.end())
            return;
        if (!code.isEmpty()) {
            const QByteArrayView c = col[archive::kColCodice];
            if (c.startsWith('"') ? archive::UnquoteColumn(c).toUtf8() != code : c != code) return;
        }
        // The first eight columns, as they stand: up to the separator before Prima.
        const QByteArrayView causale = col[archive::kColCausale];
        row(line.first(causale.data() + causale.size() - line.data()), worker);
    };
    archive::ForEachJournalPiece(
        archivePath,
        [&](QByteArrayView lines, int worker) {
            JournalColumns col;
            archive::ForEachLine(lines, [&](QByteArrayView line) { take(line, col, worker); });
        },
        done);
}

QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter) {
    QByteArray csv = QByteArray(kMovementsHeading) + '\n';
    struct alignas(64) Part {
        QByteArray text;
    } made[2];
    ForEachMovementRow(
        archivePath, filter,
        [&](QByteArrayView line, int worker) {
            made[worker].text.append(line);
            made[worker].text.append('\n');
        },
        [&](int worker) {
            csv.append(made[worker].text);
            made[worker].text.clear();
        });
    return csv;
}

} // namespace cli
