#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>

namespace archive {

// The one way a day is written to the user, in the stock book and on the prints: GG/MM/AAAA.
inline const QString kDayFormat = QStringLiteral("dd/MM/yyyy");

// A date typed as GG/MM/AAAA; nothing when it is not a real day.
std::optional<QDate> ParseDay(const QString& text);
QString DayText(const QDate& day);

// A day as the number yyyymmdd, which orders as the days do: the passes over a long stock
// book compare its dates without making a QDate of each. -1 for a text that is not
// dd/mm/yyyy in digits.
int DayNumber(QByteArrayView text);
int DayNumber(const QDate& day);

} // namespace archive
