#pragma once

#include "archive/ArchiveFile.h"
#include "archive/Record.h"

#include <QDate>
#include <QString>

#include <functional>

namespace archive {

// The archive as it stood at the end of `day`: every card read, then the changes the stock
// book records after that day taken back from the newest. A card appended after it is left
// out. visit gets the cards in slot order; `progress`, when given, hears how far the pass
// has got. Returns false when `progress` called the pass off. Throws ArchiveError.
bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress = {});

} // namespace archive
