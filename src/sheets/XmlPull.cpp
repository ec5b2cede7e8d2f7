#include "sheets/XmlPull.h"

#include "sheets/XmlBytes.h"

#include <cstring>
#include <optional>

namespace sheets {

namespace {

// What one read from the member asks for: large enough that the bookkeeping of a piece
// costs nothing beside its parsing, small enough to stay in the cache.
constexpr qsizetype kPiece = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names as spreadsheets write them: ASCII letters, digits and marks, and any character past
// ASCII (whose bytes are all 0x80 or more), the colon of a prefix apart.
bool IsNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference starting at `p` (on its '&') and ending before `end`: the character it
// stands for and the bytes it takes, or nothing for one XML does not know without a DTD.
struct Reference {
    char32_t character = 0;
    qsizetype size = 0;
};

Reference ReadReference(const char* p, const char* end) {
    const char* semicolon = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
    if (!semicolon) return {};
    const qsizetype size = semicolon - p + 1;
    const QByteArrayView body(p + 1, size - 2);
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x';
        const QByteArrayView digits = body.sliced(hex ? 2 : 1);
        if (digits.isEmpty()) return {};
        char32_t value = 0;
        for (char d : digits) {
            int digit;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                digit = d - 'A' + 10;
            else
                return {};
            value = value * (hex ? 16 : 10) + char32_t(digit);
            if (value > 0x10FFFF) return {};
        }
        if (!IsXmlChar(value)) return {};
        return {value, size};
    }
    static const struct {
        const char* name;
        char character;
    } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& e : kPredefined)
        if (body == QByteArrayView(e.name)) return {char32_t(e.character), size};
    return {};
}

void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

XmlPull::XmlPull(Read read, int maxDepth, qsizetype maxRun)
    : read_(std::move(read)), maxDepth_(maxDepth), maxRun_(maxRun) {
    buffer_.resize(size_t(2 * kPiece));
}

void XmlPull::Malformed() {
    throw XmlPullError{XmlPullError::Malformed};
}

std::pair<qsizetype, qsizetype> XmlPull::QuotedValue(const char* b, qsizetype at, qsizetype to) {
    while (at < to && IsBlank(b[at]))
        ++at;
    if (at >= to || b[at] != '=') Malformed();
    ++at;
    while (at < to && IsBlank(b[at]))
        ++at;
    if (at >= to || (b[at] != '"' && b[at] != '\'')) Malformed();
    const auto* end = static_cast<const char*>(std::memchr(b + at + 1, b[at], size_t(to - at - 1)));
    if (!end) Malformed();
    return {at + 1, end - b};
}

// Reads another piece behind what is not yet parsed, dropping what is. False at the end.
bool XmlPull::fill() {
    if (eof_) return false;
    // What was parsed never goes past the bytes found to be UTF-8 (each step that moves on
    // checks it); the bytes kept are counted from there.
    if (pos_ > checked_) Malformed();
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, size_t(end_ - pos_));
        end_ -= pos_;
        checked_ -= pos_;
        pos_ = 0;
    }
    // What is kept is one piece of text or markup that the bytes read so far do not finish.
    if (end_ > maxRun_) throw XmlPullError{XmlPullError::TooLong};
    if (qsizetype(buffer_.size()) - end_ < kPiece) buffer_.resize(size_t(end_ + kPiece));
    const qsizetype got = read_(buffer_.data() + end_, kPiece);
    if (got <= 0)
        eof_ = true;
    else
        end_ += got;
    checkUtf8();
    return got > 0;
}

// Every byte read must be UTF-8, and each character one XML allows: no control characters
// but tab and line breaks, no U+FFFE or U+FFFF. A character cut by the end of a piece is
// looked at with the next one.
void XmlPull::checkUtf8() {
    if (bad_) return;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
    qsizetype i = checked_;
    while (i < end_) {
        // Eight plain ASCII bytes at a time, none of them a control character.
        if (end_ - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, b + i, 8);
            constexpr std::uint64_t high = 0x8080808080808080ull;
            const std::uint64_t below20 = (word - 0x2020202020202020ull) & ~word & high;
            if (((word & high) | below20) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            ++i;
            continue;
        }
        const Utf8Lead lead = LeadOf(c);
        const int length = lead.length;
        const unsigned char low = lead.low, high = lead.high;
        if (length == 0) break;
        if (i + length > end_) {
            // Cut by the end of the piece: looked at again with the next one.
            if (!eof_) {
                checked_ = i;
                return;
            }
            break;
        }
        bool valid = b[i + 1] >= low && b[i + 1] <= high;
        for (int k = 2; valid && k < length; ++k)
            valid = (b[i + k] & 0xC0) == 0x80;
        if (!valid ||
            (c == 0xEF && b[i + 1] == 0xBF && (b[i + 2] == 0xBE || b[i + 2] == 0xBF)))
            break;
        i += length;
    }
    // At `i` stands a byte that is no character of the XML, unless all were read.
    checked_ = i;
    bad_ = i < end_;
}

qsizetype XmlPull::find(qsizetype from, char c) const {
    if (from >= end_) return -1;
    const void* at = std::memchr(buffer_.data() + from, c, size_t(end_ - from));
    return at ? static_cast<const char*>(at) - buffer_.data() : -1;
}

qsizetype XmlPull::find(qsizetype from, const char* text) const {
    if (from >= end_) return -1;
    return QByteArrayView(buffer_.data(), end_).indexOf(QByteArrayView(text), from);
}

// The end of the name starting at `from` (before `to`), or `from` when none starts there;
// `colon` is set to where its prefix ends, or -1.
qsizetype XmlPull::nameEnd(qsizetype from, qsizetype to, qsizetype* colon) const {
    *colon = -1;
    const char* b = buffer_.data();
    qsizetype i = from;
    if (i >= to || !IsNameStart(static_cast<unsigned char>(b[i]))) return from;
    ++i;
    while (i < to) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c == ':') {
            // One prefix, and a local name after it.
            if (*colon >= 0 || i + 1 >= to || !IsNameStart(static_cast<unsigned char>(b[i + 1])))
                Malformed();
            *colon = i;
        } else if (!IsNameChar(c)) {
            break;
        }
        ++i;
    }
    return i;
}

// Text (or an attribute's value) holds references XML knows, no "]]>" (text) and no '<'
// (a value); `plain` says whether it reads as its bytes, with nothing to resolve.
void XmlPull::checkText(qsizetype from, qsizetype to, bool attribute, bool& plain) const {
    const char* b = buffer_.data();
    plain = true;
    for (qsizetype i = from; i < to; ++i) {
        switch (b[i]) {
        case '&': {
            const Reference r = ReadReference(b + i, b + to);
            if (r.size == 0) Malformed();
            i += r.size - 1;
            plain = false;
            break;
        }
        case '\r':
            plain = false;
            break;
        case '\t':
        case '\n':
            if (attribute) plain = false;
            break;
        case '<':
            if (attribute) Malformed();
            break;
        case ']':
            if (!attribute && to - i >= 3 && b[i + 1] == ']' && b[i + 2] == '>') Malformed();
            break;
        default:
            break;
        }
    }
}

XmlPull::Token XmlPull::readNext() {
    if (popPending_) pop();
    attributes_.clear();
    if (token_ == EndDocument) return token_;
    if (closePending_) {
        closePending_ = false;
        popPending_ = true;
        return token_ = EndElement; // name_ still names it
    }
    for (;;) {
        if (pos_ >= end_ && !fill()) {
            if (!rootDone_ || bad_) Malformed();
            name_ = {};
            return token_ = EndDocument;
        }
        if (!started_) {
            // A byte-order mark, UTF-8's only, then perhaps the declaration, which stands
            // first or nowhere.
            if (end_ - pos_ < 7 && fill()) continue;
            const QByteArrayView rest(buffer_.data() + pos_, end_ - pos_);
            const qsizetype mark = rest.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            const QByteArrayView head = rest.sliced(mark);
            if (head.startsWith("<?xml") && head.size() > 5 &&
                (IsBlank(head[5]) || head[5] == '?')) {
                const qsizetype close = find(pos_ + mark + 5, "?>");
                if (close < 0) {
                    if (!fill()) Malformed();
                    continue;
                }
                if (close + 2 > checked_) Malformed();
                declaration(pos_ + mark + 5, close);
                pos_ = close + 2;
            } else {
                pos_ += mark;
            }
            started_ = true;
            continue;
        }
        const char* b = buffer_.data();
        if (b[pos_] != '<') {
            const qsizetype open = find(pos_, '<');
            if (open < 0 && !eof_) {
                fill();
                continue;
            }
            const qsizetype stop = open < 0 ? end_ : open;
            if (open_.empty()) {
                // Outside the root only blanks.
                if (stop > checked_) Malformed();
                for (qsizetype i = pos_; i < stop; ++i)
                    if (!IsBlank(b[i])) Malformed();
                pos_ = stop;
                continue;
            }
            if (stop > checked_) Malformed();
            checkText(pos_, stop, false, textPlain_);
            textAt_ = pos_;
            textSize_ = stop - pos_;
            cdata_ = false;
            pos_ = stop;
            name_ = {};
            return token_ = Characters;
        }
        if (end_ - pos_ < 2 && fill()) continue;
        if (end_ - pos_ < 2) Malformed();
        Token out = NoToken;
        bool done;
        switch (b[pos_ + 1]) {
        case '/':
            done = endTag(out);
            break;
        case '!':
        case '?':
            done = special(out);
            break;
        default:
            done = startTag(out);
            break;
        }
        if (!done) {
            fill(); // at the end, the markup is parsed again and refused
            continue;
        }
        // The markup is past the first byte that is not UTF-8.
        if (pos_ > checked_) Malformed();
        if (out != NoToken) return token_ = out;
    }
}

// The declaration between `from` and `to`: its version (1.0), then perhaps its encoding,
// which must be UTF-8, and whether it stands alone, in that order.
void XmlPull::declaration(qsizetype from, qsizetype to) {
    const char* b = buffer_.data();
    qsizetype i = from;
    // The next pseudo-attribute, if it is the one named: its value.
    const auto next = [&](QByteArrayView name) -> std::optional<QByteArrayView> {
        qsizetype at = i;
        if (at >= to || !IsBlank(b[at])) return std::nullopt;
        while (at < to && IsBlank(b[at]))
            ++at;
        if (!QByteArrayView(b + at, to - at).startsWith(name)) return std::nullopt;
        const auto [value, close] = QuotedValue(b, at + name.size(), to);
        i = close + 1;
        return QByteArrayView(b + value, close - value);
    };
    const std::optional<QByteArrayView> version = next("version");
    if (!version || *version != QByteArrayView("1.0")) Malformed();
    if (const std::optional<QByteArrayView> encoding = next("encoding")) {
        if (encoding->compare("UTF-8", Qt::CaseInsensitive) != 0 &&
            encoding->compare("UTF8", Qt::CaseInsensitive) != 0)
            Malformed();
    }
    if (const std::optional<QByteArrayView> standalone = next("standalone")) {
        if (*standalone != QByteArrayView("yes") && *standalone != QByteArrayView("no"))
            Malformed();
    }
    while (i < to && IsBlank(b[i]))
        ++i;
    if (i != to) Malformed();
}

// Comments, CDATA sections, processing instructions and the DTD, at pos_ ("<!" or "<?").
bool XmlPull::more() const {
    if (eof_) Malformed();
    return false;
}

bool XmlPull::special(Token& out) {
    const char* b = buffer_.data();
    const QByteArrayView rest(b + pos_, end_ - pos_);
    if (b[pos_ + 1] == '?') {
        const qsizetype close = find(pos_ + 2, "?>");
        if (close < 0) return more();
        qsizetype colon;
        const qsizetype target = nameEnd(pos_ + 2, close, &colon);
        if (target == pos_ + 2 || (target < close && !IsBlank(b[target]))) Malformed();
        // "xml" in any case is the declaration's, and that stands first or nowhere.
        if (QByteArrayView(b + pos_ + 2, target - pos_ - 2).compare("xml", Qt::CaseInsensitive) ==
            0)
            Malformed();
        pos_ = close + 2;
        return true;
    }
    if (rest.size() < 9 && !eof_) return more();
    if (rest.startsWith("<!--")) {
        const qsizetype dashes = find(pos_ + 4, "--");
        if (dashes < 0 || dashes + 2 >= end_) return more();
        if (b[dashes + 2] != '>') Malformed();
        pos_ = dashes + 3;
        return true;
    }
    if (rest.startsWith("<![CDATA[")) {
        if (open_.empty()) Malformed();
        const qsizetype close = find(pos_ + 9, "]]>");
        if (close < 0) return more();
        textAt_ = pos_ + 9;
        textSize_ = close - textAt_;
        textPlain_ = find(textAt_, '\r') < 0 || find(textAt_, '\r') >= close;
        cdata_ = true;
        pos_ = close + 3;
        name_ = {};
        out = Characters;
        return true;
    }
    // Before the root, where a DTD stands, or anywhere else.
    if (rest.startsWith("<!DOCTYPE")) throw XmlPullError{XmlPullError::Dtd};
    Malformed();
}

bool XmlPull::endTag(Token& out) {
    const qsizetype close = find(pos_ + 2, '>');
    if (close < 0) return more();
    qsizetype colon;
    const qsizetype stop = nameEnd(pos_ + 2, close, &colon);
    for (qsizetype i = stop; i < close; ++i)
        if (!IsBlank(buffer_[size_t(i)])) Malformed();
    if (open_.empty()) Malformed();
    const Open& top = open_.back();
    const qsizetype size = stop - pos_ - 2;
    if (size != qsizetype(names_.size()) - top.name ||
        std::memcmp(buffer_.data() + pos_ + 2, names_.data() + top.name, size_t(size)) != 0)
        Malformed();
    name_ = QByteArrayView(names_.data() + top.local, qsizetype(names_.size()) - top.local);
    popPending_ = true;
    pos_ = close + 1;
    out = EndElement;
    return true;
}

void XmlPull::pop() {
    popPending_ = false;
    const Open top = open_.back();
    open_.pop_back();
    names_.resize(size_t(top.name));
    const int depth = int(open_.size());
    while (!prefixes_.empty() && prefixes_.back().second > depth)
        prefixes_.pop_back();
    if (open_.empty()) rootDone_ = true;
}

bool XmlPull::declared(QByteArrayView prefix) const {
    if (prefix == QByteArrayView("xml")) return true;
    for (const auto& [p, depth] : prefixes_)
        if (QByteArrayView(p.data(), qsizetype(p.size())) == prefix) return true;
    return false;
}

bool XmlPull::startTag(Token& out) {
    const char* b = buffer_.data();
    // The tag runs to the first '>' outside its quoted values.
    const qsizetype close = TagEnd(b, pos_ + 1, end_);
    if (close >= end_) return more();
    if (rootDone_) Malformed();
    qsizetype colon;
    const qsizetype nameStop = nameEnd(pos_ + 1, close, &colon);
    if (nameStop == pos_ + 1) Malformed();
    bool selfClosing = false;
    qsizetype i = nameStop;
    for (;;) {
        const qsizetype before = i;
        while (i < close && IsBlank(b[i]))
            ++i;
        if (i == close) break;
        if (b[i] == '/') {
            if (i + 1 != close) Malformed();
            selfClosing = true;
            break;
        }
        if (i == before) Malformed(); // attributes stand apart
        qsizetype attributeColon;
        const qsizetype attributeStop = nameEnd(i, close, &attributeColon);
        if (attributeStop == i) Malformed();
        Attribute a{i, attributeStop - i, 0, 0, true};
        const auto [value, valueEnd] = QuotedValue(b, attributeStop, close);
        a.value = value;
        a.valueSize = valueEnd - value;
        checkText(a.value, a.value + a.valueSize, true, a.plain);
        i = a.value + a.valueSize + 1;
        const QByteArrayView name(b + a.name, a.nameSize);
        for (const Attribute& other : attributes_)
            if (QByteArrayView(b + other.name, other.nameSize) == name) Malformed();
        attributes_.push_back(a);
    }

    if (int(open_.size()) >= maxDepth_) throw XmlPullError{XmlPullError::TooDeep};
    const int depth = int(open_.size()) + 1;
    for (const Attribute& a : attributes_) {
        if (a.nameSize > 6 && std::memcmp(b + a.name, "xmlns:", 6) == 0) {
            if (a.valueSize == 0) Malformed();
            prefixes_.emplace_back(std::string(b + a.name + 6, size_t(a.nameSize - 6)), depth);
        }
    }
    const auto checkPrefix = [&](qsizetype from, qsizetype prefixEnd) {
        const QByteArrayView prefix(b + from, prefixEnd - from);
        if (prefix != QByteArrayView("xmlns") && !declared(prefix)) Malformed();
    };
    if (colon >= 0) checkPrefix(pos_ + 1, colon);
    for (const Attribute& a : attributes_) {
        const char* c = static_cast<const char*>(std::memchr(b + a.name, ':', size_t(a.nameSize)));
        if (c) checkPrefix(a.name, c - b);
    }

    const qsizetype at = qsizetype(names_.size());
    names_.append(b + pos_ + 1, size_t(nameStop - pos_ - 1));
    const qsizetype local = colon >= 0 ? at + (colon + 1 - (pos_ + 1)) : at;
    open_.push_back({at, local});
    name_ = QByteArrayView(names_.data() + local, qsizetype(names_.size()) - local);
    rootSeen_ = true;
    closePending_ = selfClosing;
    pos_ = close + 1;
    out = StartElement;
    return true;
}

// The bytes of the text just read, references resolved and line breaks made "\n".
void XmlPull::appendText(QByteArray& out) const {
    const char* b = buffer_.data() + textAt_;
    if (textPlain_) {
        out.append(b, textSize_);
        return;
    }
    const char* end = b + textSize_;
    for (const char* p = b; p < end; ++p) {
        if (*p == '\r') {
            if (p + 1 < end && p[1] == '\n') continue; // the '\n' stands for both
            out += '\n';
        } else if (*p == '&' && !cdata_) {
            const Reference r = ReadReference(p, end);
            AppendUtf8(out, r.character);
            p += r.size - 1;
        } else {
            out += *p;
        }
    }
}

void XmlPull::appendAttribute(const Attribute& a, QByteArray& out) const {
    const char* b = buffer_.data() + a.value;
    if (a.plain) {
        out.append(b, a.valueSize);
        return;
    }
    const char* end = b + a.valueSize;
    for (const char* p = b; p < end; ++p) {
        if (*p == '\r' && p + 1 < end && p[1] == '\n') continue;
        if (IsBlank(*p)) {
            out += ' ';
        } else if (*p == '&') {
            const Reference r = ReadReference(p, end);
            AppendUtf8(out, r.character);
            p += r.size - 1;
        } else {
            out += *p;
        }
    }
}

bool XmlPull::attribute(QByteArrayView qualifiedName, QByteArray& value) const {
    value.resize(0); // keeps its room for the next value
    for (const Attribute& a : attributes_) {
        if (a.nameSize != qualifiedName.size() ||
            buffer_[size_t(a.name)] != qualifiedName.front() ||
            std::memcmp(buffer_.data() + a.name, qualifiedName.data(), size_t(a.nameSize)) != 0)
            continue;
        appendAttribute(a, value);
        return true;
    }
    return false;
}

QString XmlPull::readElementText(bool children) {
    return QString::fromUtf8(readElementBytes(children));
}

QByteArrayView XmlPull::readElementBytes(bool children) {
    text_.resize(0);
    int depth = 1;
    for (;;) {
        switch (readNext()) {
        case Characters:
            appendText(text_);
            break;
        case StartElement:
            if (!children) Malformed();
            ++depth;
            break;
        case EndElement:
            if (--depth == 0) return text_;
            break;
        case EndDocument:
        case NoToken:
            Malformed();
        }
    }
}

void XmlPull::skipCurrentElement() {
    int depth = 1;
    while (depth > 0) {
        switch (readNext()) {
        case StartElement:
            ++depth;
            break;
        case EndElement:
            --depth;
            break;
        case EndDocument:
        case NoToken:
            Malformed();
        case Characters:
            break;
        }
    }
}

} // namespace sheets
