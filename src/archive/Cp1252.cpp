#include "archive/Cp1252.h"

#include <algorithm>
#include <array>

namespace archive {

namespace {

// Bytes 0x80-0x9F are where Windows-1252 differs from Latin-1. The five holes of the code
// page keep the control character of the same number, so every byte decodes to something.
constexpr std::array<char16_t, 32> kHighRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

constexpr std::array<char16_t, 256> MakeTable() {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = (b >= 0x80 && b < 0xA0) ? kHighRange[b - 0x80] : char16_t(b);
    return table;
}

constexpr std::array<char16_t, 256> kToUnicode = MakeTable();

// The byte of a UTF-16 unit that is not part of a surrogate pair, or '?' when the code
// page has no such character.
char ByteFor(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return char(unit);
    for (int i = 0; i < int(kHighRange.size()); ++i)
        if (kHighRange[i] == unit) return char(0x80 + i);
    return '?';
}

} // namespace

QByteArray EncodeCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // One character outside the basic plane: one "?", not two.
            out.append('?');
            ++i;
            continue;
        }
        // A lone surrogate falls through to ByteFor and becomes "?" as well.
        out.append(ByteFor(c.unicode()));
    }
    return out;
}

QString DecodeCp1252(const char* bytes, qsizetype count) {
    QString out(count, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < count; ++i)
        dst[i] = QChar(kToUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

const Utf8Forms& Utf8OfCp1252() {
    static const Utf8Forms forms = [] {
        Utf8Forms f;
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 = QString(QChar(kToUnicode[size_t(b)])).toUtf8();
            std::copy(utf8.begin(), utf8.end(), f.text[size_t(b)].begin());
            f.length[size_t(b)] = static_cast<unsigned char>(utf8.size());
        }
        return f;
    }();
    return forms;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
    const Utf8Forms& forms = Utf8OfCp1252();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            out.append(forms.text[b].data(), forms.length[b]);
    }
}

} // namespace archive
