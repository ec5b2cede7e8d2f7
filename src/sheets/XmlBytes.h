#pragma once

#include <QtGlobal>

// Small looks at the raw bytes of a sheet, shared by the readers that go through them before
// (or instead of) a parser.
namespace sheets {

// What a byte says of the UTF-8 character it starts: how many bytes the character takes (0
// when the byte cannot start one of more than a byte) and the range its second byte must fall
// in, which leaves out overlong forms, surrogates and code points past U+10FFFF.
struct Utf8Lead {
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

constexpr Utf8Lead LeadOf(unsigned char c) {
    Utf8Lead lead;
    if (c >= 0xC2 && c <= 0xDF) {
        lead.length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        lead.length = 3;
        if (c == 0xE0) lead.low = 0xA0;
        if (c == 0xED) lead.high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        lead.length = 4;
        if (c == 0xF0) lead.low = 0x90;
        if (c == 0xF4) lead.high = 0x8F;
    }
    return lead;
}

// The end of a tag whose name starts at `from`: the first '>' outside its quoted attribute
// values, or `end` when the bytes up to `end` hold none.
inline qsizetype TagEnd(const char* bytes, qsizetype from, qsizetype end) {
    char quote = 0;
    for (qsizetype i = from; i < end; ++i) {
        const char c = bytes[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return end;
}

} // namespace sheets
