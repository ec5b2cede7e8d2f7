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

// The movements command's output, a line at a time as the book is read: the heading, then
// the first eight columns of the rows that match, as they stand in the file, each without
// its line break. A line is good only for the length of the call. Throws
// archive::ArchiveError when the stock book cannot be read.
void ForEachMovementLine(const QString& archivePath, const MovementFilter& filter,
                         const std::function<void(QByteArrayView line)>& out);

// The same output as one text, each line ending with a line feed.
QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter);

} // namespace cli
