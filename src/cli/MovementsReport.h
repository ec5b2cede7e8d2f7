#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace cli {

// Which rows of the stock book the movements command prints: `code` empty means every
// card; a day left out does not bound the period on its side.
struct MovementFilter {
    QString code;
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// The movements command's output: the heading and the first eight columns of the rows that
// match, as they stand in the file, each line ending with a line feed. Throws
// archive::ArchiveError when the stock book cannot be read.
QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter);

} // namespace cli
