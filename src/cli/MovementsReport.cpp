#include "cli/MovementsReport.h"

#include "archive/Days.h"
#include "archive/JournalFormat.h"
#include "archive/JournalRead.h"
#include "archive/Numbers.h"

namespace cli {

using archive::DayNumber;
using archive::JournalColumns;

void ForEachMovementLine(const QString& archivePath, const MovementFilter& filter,
                         const std::function<void(QByteArrayView line)>& out) {
    const QByteArray code = archive::Trim(filter.code).toUtf8();
    const int from = filter.from ? DayNumber(*filter.from) : 0;
    const int to = filter.to ? DayNumber(*filter.to) : 99999999;
    out("Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale");
    archive::ForEachJournalLine(archivePath, [&](QByteArrayView line) {
        // The day first, the first column of ten bytes: a row out of the period costs no
        // more than that.
        if (line.size() <= 10 || line[10] != ';') return; // the heading has no date
        const int d = DayNumber(line.first(10));
        if (d < 0 || d < from || d > to) return;
        // A row has Prima and Dopo after the eight columns printed: the reason ends before
        // the end of the line.
        JournalColumns col;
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
        out(line.first(causale.data() + causale.size() - line.data()));
    });
}

QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter) {
    QByteArray csv;
    ForEachMovementLine(archivePath, filter, [&](QByteArrayView line) {
        csv.append(line);
        csv.append('\n');
    });
    return csv;
}

} // namespace cli
