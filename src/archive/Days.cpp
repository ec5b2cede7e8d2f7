/*
 * Turns days into text, QDate and a sortable integer; both DayNumber overloads build the same
 * number, so their results compare directly.
 */
#include "archive/Days.h"

#include "archive/Numbers.h"

namespace archive {

std::optional<QDate> ParseDay(const QString& text) {
    const QDate d = QDate::fromString(Trim(text), kDayFormat);
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString DayText(const QDate& day) {
    return day.toString(kDayFormat);
}

// Checks the shape only, not the calendar: "31/02/2024" gives 20240231, where ParseDay gives
// nothing.
int DayNumber(QByteArrayView text) {
    // Every row of a long book passes here: the eight digits read without a loop.
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return -1;
    const auto digit = [&](int at) { return unsigned(static_cast<unsigned char>(text[at])) - '0'; };
    const unsigned d0 = digit(0), d1 = digit(1), m0 = digit(3), m1 = digit(4), y0 = digit(6),
                   y1 = digit(7), y2 = digit(8), y3 = digit(9);
    // The digits are unsigned, so a character below '0' wraps to a huge value and fails this test
    // too.
    if ((d0 > 9) | (d1 > 9) | (m0 > 9) | (m1 > 9) | (y0 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9))
        return -1;
    // "05/03/2024" gives 20240305.
    return int((((y0 * 10 + y1) * 10 + y2) * 10 + y3) * 10000 + (m0 * 10 + m1) * 100 + d0 * 10 +
               d1);
}

int DayNumber(const QDate& day) {
    return day.year() * 10000 + day.month() * 100 + day.day();
}

} // namespace archive
