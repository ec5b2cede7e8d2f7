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

int DayNumber(QByteArrayView text) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return -1;
    int v[8];
    const int at[8] = {6, 7, 8, 9, 3, 4, 0, 1};
    for (int i = 0; i < 8; ++i) {
        const char c = text[at[i]];
        if (c < '0' || c > '9') return -1;
        v[i] = c - '0';
    }
    int n = 0;
    for (int d : v)
        n = n * 10 + d;
    return n;
}

int DayNumber(const QDate& day) {
    return day.year() * 10000 + day.month() * 100 + day.day();
}

} // namespace archive
