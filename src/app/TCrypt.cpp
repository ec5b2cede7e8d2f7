/*
 * Turns a text into hexadecimal digits and back with a running 16-bit key. Encripta and
 * Desencripta start from the same key and step it with Advance by the scrambled byte, which both
 * sides know, so their keys stay equal. Each byte must use the key's high half before the key
 * moves on.
 */
#include "app/TCrypt.h"

#include "BuildConfig.h"

#include <cstdint>
#include <stdexcept>

namespace {

constexpr std::uint16_t kStartKey = buildconfig::kCryptStartKey;
constexpr std::uint16_t kMultiplier = buildconfig::kCryptMultiplier;
constexpr std::uint16_t kAddend = buildconfig::kCryptAddend;

// The product is unsigned 32-bit and may wrap; the low 16 bits, which are the ones kept, come out
// the same.
std::uint16_t Advance(std::uint16_t key, std::uint8_t cipher) {
    return static_cast<std::uint16_t>((std::uint32_t(key) + cipher) * kMultiplier + kAddend);
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

} // namespace

QString TCrypt::Encripta(const QString& S) {
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    result.reserve(S.size() * 2);
    std::uint16_t key = kStartKey;
    for (QChar ch : S) {
        // Just the low byte survives: U+20AC is scrambled as 0xAC and would come back as U+00AC.
        const std::uint8_t plain = static_cast<std::uint8_t>(ch.unicode() & 0xFF);
        const std::uint8_t cipher = plain ^ static_cast<std::uint8_t>(key >> 8);
        result += QLatin1Char(hex[cipher >> 4]);
        result += QLatin1Char(hex[cipher & 0x0F]);
        key = Advance(key, cipher);
    }
    return result;
}

QString TCrypt::Desencripta(const QString& S) {
    QString result;
    std::uint16_t key = kStartKey;
    for (qsizetype i = 0; i + 1 < S.size(); i += 2) {
        const int high = HexDigit(S[i]), low = HexDigit(S[i + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("not a hexadecimal pair");
        const std::uint8_t cipher = static_cast<std::uint8_t>(high * 16 + low);
        result += QChar(char16_t(cipher ^ static_cast<std::uint8_t>(key >> 8)));
        key = Advance(key, cipher);
    }
    return result;
}

QString FirstAccessPassword() {
    return QString::fromUtf8(buildconfig::kFirstPassword);
}
