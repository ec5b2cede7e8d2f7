#include "archive/Numbers.h"

#include "archive/Cp1252.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <locale.h>

namespace archive {

namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// strtold with a fixed "C" locale: the digits handed to it always use a point, whatever
// locale the application has installed for the process.
long double ParseCLocale(const std::string& text) {
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return ::strtold_l(text.c_str(), nullptr, cLocale);
}

} // namespace

QString Trim(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

namespace {

// 10^0 ... 10^19, each exact in a long double (its 64-bit significand holds 5^19).
constexpr std::array<long double, 20> kPowersOfTen = [] {
    std::array<long double, 20> p{};
    long double v = 1;
    for (long double& x : p) {
        x = v;
        v *= 10;
    }
    return p;
}();

// A number written plainly: an optional sign, up to 19 digits and at most one comma among
// them. Those digits and their power of ten are exact in a long double, and one division
// rounds once: that is the long double the text reader gets from the C library, and from it
// the same double. Nothing for anything else (blanks, exponents, letters, more digits),
// which goes through the text reader itself.
std::optional<double> PlainDecimal(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned long long digits = 0;
    int count = 0;
    int decimals = 0;
    bool comma = false;
    for (; i < s.size() && count <= 19; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            ++count;
            if (comma) ++decimals;
        } else if (c == ',' && !comma) {
            comma = true;
        } else {
            break;
        }
    }
    if (i == s.size() && count > 0 && count <= 19) {
        const long double magnitude =
            static_cast<long double>(digits) / kPowersOfTen[size_t(decimals)];
        return static_cast<double>(negative ? -magnitude : magnitude);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ParseDecimal(const QString& text) {
    // Most numbers are short and plain, read without the text reader.
    if (text.size() <= 24) {
        char plain[24];
        qsizetype n = 0;
        for (; n < text.size() && text.at(n).unicode() < 0x80; ++n)
            plain[n] = char(text.at(n).unicode());
        if (n == text.size())
            if (const std::optional<double> value = PlainDecimal({plain, size_t(n)})) return value;
    }
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        // Only the blank itself: a tab or other control character is not a number.
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
    };

    skipBlanks();
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    std::string whole;
    while (i < n && IsDigit(text.at(i)))
        whole += char(text.at(i++).unicode());
    bool comma = false;
    std::string decimals;
    if (i < n && text.at(i) == QLatin1Char(',')) {
        comma = true;
        ++i;
        while (i < n && IsDigit(text.at(i)))
            decimals += char(text.at(i++).unicode());
    }
    // A comma on its own is enough: "," reads as 0, ",5" as 0.5, "5," as 5.
    if (whole.empty() && !comma) return std::nullopt;

    int exponent = 0;
    if (i < n && (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            negativeExponent = text.at(i) == QLatin1Char('-');
            ++i;
        }
        // Digits stop being taken once the exponent reaches 500: no double gets anywhere
        // near it, and a digit left over makes the text fail below.
        while (i < n && IsDigit(text.at(i)) && exponent < 500)
            exponent = exponent * 10 + (text.at(i++).unicode() - '0');
        if (negativeExponent) exponent = -exponent;
    }
    skipBlanks();
    if (i < n) return std::nullopt;

    std::string c = negative ? "-" : "";
    c += whole.empty() ? "0" : whole;
    if (!decimals.empty()) c += "." + decimals;
    c += "e" + std::to_string(exponent);
    // Read in extended precision; what a double cannot hold is not a number for us.
    const long double extended = ParseCLocale(c);
    const double value = static_cast<double>(extended);
    if (std::isinf(value) || std::isnan(value)) return std::nullopt;
    return value;
}

double RequireDecimal(const QString& text) {
    if (const auto value = ParseDecimal(text)) return *value;
    throw ConversionError("'" + text.toStdString() + "' is not a valid number");
}

std::optional<double> ParseDecimalBytes(std::string_view s) {
    if (const std::optional<double> plain = PlainDecimal(s)) return plain;
    return ParseDecimal(DecodeCp1252(s.data(), qsizetype(s.size())));
}

double RequireDecimalBytes(std::string_view bytes) {
    if (const auto value = ParseDecimalBytes(bytes)) return *value;
    return RequireDecimal(DecodeCp1252(bytes.data(), qsizetype(bytes.size())));
}

QString FormatDecimal(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0) return QStringLiteral("0"); // negative zero as well
    // A whole number of up to 15 digits is all significant digits: written as it is.
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]x.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, 14);
    const std::string scientific(buffer, result.ptr);
    const auto e = scientific.find('e');
    std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
    const int exponent = std::stoi(scientific.substr(e + 1)); // of the first digit
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const std::size_t wholeDigits = std::size_t(exponent) + 1;
            if (digits.size() <= wholeDigits) {
                out += digits + std::string(wholeDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, wholeDigits) + "," + digits.substr(wholeDigits);
            }
        } else {
            out += "0," + std::string(std::size_t(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "," + digits.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return QString::fromLatin1(out);
}

double Rounder(const double& value, int decimals) {
    long double factor = 1;
    for (int i = 0; i < decimals; ++i)
        factor *= 10;
    const long double scaled = std::floor(static_cast<long double>(value) * factor + 0.5L);
    return static_cast<double>(scaled / factor);
}

QString LeftStr(const QString& text, quint16 count) {
    return text.left(count);
}

QString RightStr(const QString& text, quint16 count) {
    return text.right(count);
}

bool IsStrANumber(const QString& text) {
    for (QChar c : text)
        if (!IsDigit(c)) return false;
    return true;
}

QString CompleteDecimals(const QString& text) {
    if (!text.contains(QLatin1Char(','))) return text + QStringLiteral(",00");
    const qsizetype n = text.size();
    if (n >= 2 && text.at(n - 2) == QLatin1Char(',') && IsDigit(text.at(n - 1)))
        return text + QLatin1Char('0');
    return text;
}

QString NormalizeMoneyText(const QString& text) {
    const QString cut = LeftStr(text, 15);
    if (Trim(cut).isEmpty()) return QStringLiteral("0,00");
    const auto value = ParseDecimal(cut);
    if (!value) return QStringLiteral("0,00");
    return CompleteDecimals(FormatDecimal(Rounder(*value, 4)));
}

QString NormalizeWholeText(const QString& text, int width) {
    const QString cut = text.left(width);
    if (Trim(cut).isEmpty()) return QStringLiteral("0");
    const auto value = ParseDecimal(cut);
    if (!value) return QStringLiteral("0");
    return FormatDecimal(Rounder(*value, 0));
}

QString TwoDecimalText(double value) {
    // Going through the text first drops the binary noise past the 15th digit, so that an
    // amount such as 0.1 + 0.2 rounds as the 0,3 it is shown as.
    const double shown = RequireDecimal(FormatDecimal(value));
    return CompleteDecimals(FormatDecimal(Rounder(shown, 2)));
}

QString AsciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return out;
}

QString AsciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return out;
}

} // namespace archive
