#include "cli/MovementsReport.h"

#include "archive/Days.h"
#include "archive/JournalFormat.h"
#include "archive/JournalRead.h"
#include "archive/Numbers.h"

namespace cli {

using archive::DayNumber;
using archive::JournalColumns;

QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter) {
    const QByteArray bytes = archive::ReadJournalBytes(archivePath);
    const QByteArray code = archive::Trim(filter.code).toUtf8();
    const int from = filter.from ? DayNumber(*filter.from) : 0;
    const int to = filter.to ? DayNumber(*filter.to) : 99999999;
    QByteArray out = "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale\n";
    out.reserve(bytes.size() / 2 + 64);
    archive::ForEachLine(bytes, [&](QByteArrayView line) {
        JournalColumns col;
        if (archive::SplitJournalColumns(line, col, archive::kColPrima + 1) <
            archive::kColPrima + 1)
            return;
        const int d = DayNumber(col[archive::kColData]);
        if (d < 0 || d < from || d > to) return; // the heading has no date
        if (!code.isEmpty()) {
            const QByteArrayView c = col[archive::kColCodice];
            if (c.startsWith('"') ? archive::UnquoteColumn(c).toUtf8() != code : c != code) return;
        }
        // The first eight columns, as they stand: up to the separator before Prima.
        const QByteArrayView causale = col[archive::kColCausale];
        out.append(line.first(causale.data() + causale.size() - line.data()));
        out.append('\n');
    });
    return out;
}

} // namespace cli
