#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace cli {

// Which rows of the stock book the movements command prints: `code` empty means every
// card; a day left out does not bound the period on its side.
struct MovementFilter {
    QString code;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// The movements command's first line.
inline constexpr char kMovementsHeading[] = "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale";

// The rest of the movements command's output, a line at a time, made on two threads: the
// first eight columns of the rows that match, as they stand in the file, each without its
// line break. The book is read in pieces, two at a time: row(line, worker) runs on either
// thread (worker 0 or 1) for the rows of its piece, in their order, and done(worker) on the
// calling thread once each piece is through, in the book's order. A line is good only for the length of the call. Throws archive::ArchiveError
// when the stock book cannot be read.
void ForEachMovementRow(const QString& archivePath, const MovementFilter& filter,
                        const std::function<void(QByteArrayView line, int worker)>& row,
                        const std::function<void(int worker)>& done);

// The same output as one text, each line ending with a line feed.
QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter);

} // namespace cli
