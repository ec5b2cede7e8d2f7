#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <string>
#include <string_view>

namespace archive {

// The archive stores one byte per character in the Windows-1252 code page, as the files
// written by earlier copies of the program do. A character the code page cannot hold is
// written as "?". The five bytes Windows leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// decode to the control characters of the same number, as Windows does, so that any byte
// read from a damaged file still becomes some character.
QByteArray EncodeCp1252(const QString& text);
QString DecodeCp1252(const char* bytes, qsizetype count);
// The UTF-8 form of each byte's character: one to three bytes, the ASCII ones themselves.
struct Utf8Forms {
    std::array<std::array<char, 4>, 256> text{};
    std::array<unsigned char, 256> length{};
};
const Utf8Forms& Utf8OfCp1252();
// Appends the bytes' characters to `out` in UTF-8.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

inline QString DecodeCp1252(const QByteArray& bytes) {
    return DecodeCp1252(bytes.constData(), bytes.size());
}

} // namespace archive
