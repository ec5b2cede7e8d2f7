#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A pull reader for the XML of a workbook's worksheet and shared texts, the bulk of an
// import: a sheet of 100,000 cards is over a hundred megabytes of it. It reads UTF-8 bytes a
// piece at a time as they are unpacked, hands over elements by their local name (a prefix, as
// in <x:row>, is checked to be declared, then set aside) and decodes a text to a QString once,
// when it is asked for. Anything that is not well-formed XML is refused; so is a DTD (no
// spreadsheet writes one, and its entities can blow a small file up to gigabytes) and any
// encoding but UTF-8.
namespace sheets {

// Why the reading stopped: the bytes are not well-formed XML (or not UTF-8), a DTD comes
// before the root element, the elements nest deeper than the reader was told to follow, or
// one text or piece of markup runs on longer than it was told to hold.
struct XmlPullError {
    enum Kind { Malformed, Dtd, TooDeep, TooLong } kind;
};

class XmlPull {
public:
    // Puts up to `room` more bytes at `into` and returns how many: 0 at the end. It may throw,
    // and the reading ends with its exception.
    using Read = std::function<qsizetype(char* into, qsizetype room)>;

    enum Token { NoToken, StartElement, EndElement, Characters, EndDocument };

    // A text, a tag or any other piece of markup of more than `maxRun` bytes is refused
    // (TooLong) before more of it is read: a file made of one endless text would otherwise
    // fill the memory.
    XmlPull(Read read, int maxDepth, qsizetype maxRun);

    // The next element start or end, or text inside the root element; comments, processing
    // instructions and blanks outside the root are stepped over. A self-closing element gives
    // its start, then its end. After the end of the document, EndDocument again. Throws
    // XmlPullError.
    Token readNext();
    Token token() const { return token_; }
    bool atEnd() const { return token_ == EndDocument; }
    bool isStartElement() const { return token_ == StartElement; }
    bool isEndElement() const { return token_ == EndElement; }
    // The local name of the element started or ended, without its prefix.
    QByteArrayView name() const { return name_; }
    bool isNamed(QByteArrayView localName) const {
        return name_.size() == localName.size() &&
               std::memcmp(name_.data(), localName.data(), size_t(name_.size())) == 0;
    }
    // The same for a name spelled out, compared without a call: the reading asks for each
    // element's name several times.
    template <std::size_t N>
    bool isNamed(const char (&localName)[N]) const {
        return name_.size() == qsizetype(N - 1) && std::memcmp(name_.data(), localName, N - 1) == 0;
    }
    // The value of the start element's attribute of this exact (prefixed or not) name into
    // `value`, its references resolved and its blanks made spaces as XML reads them; false,
    // and `value` emptied, when the element has no such attribute.
    bool attribute(QByteArrayView qualifiedName, QByteArray& value) const;
    // From a start element, the text up to its end (where the reader is then left): with
    // `children`, the text inside child elements too, otherwise a child element is an error.
    QString readElementText(bool children);
    // The same text's UTF-8 bytes, valid until the next text is read.
    QByteArrayView readElementBytes(bool children);
    // From a start element, on to its end.
    void skipCurrentElement();

private:
    struct Attribute {
        qsizetype name, nameSize, value, valueSize;
        bool plain; // no reference nor blank other than a space to resolve
    };
    struct Open {
        qsizetype name;  // where its qualified name starts in names_
        qsizetype local; // and its local name
    };

    bool fill();
    // False, so the markup is parsed again with more bytes; at the end, a refusal.
    bool more() const;
    void checkUtf8();
    [[noreturn]] static void Malformed();
    // After an attribute's name, ending at `at`: blanks, '=', blanks and a quoted value that
    // closes before `to`. Where the value begins, and where its closing quote stands.
    static std::pair<qsizetype, qsizetype> QuotedValue(const char* b, qsizetype at, qsizetype to);
    qsizetype find(qsizetype from, char c) const;
    qsizetype find(qsizetype from, const char* text) const;
    // Parse one piece of markup starting at pos_; false when more bytes are needed first.
    bool startTag(Token& out);
    bool endTag(Token& out);
    bool special(Token& out);
    void declaration(qsizetype from, qsizetype to);
    qsizetype nameEnd(qsizetype from, qsizetype to, qsizetype* colon) const;
    void checkText(qsizetype from, qsizetype to, bool attribute, bool& plain) const;
    void appendText(QByteArray& out) const;
    void appendAttribute(const Attribute& a, QByteArray& out) const;
    void pop();
    bool declared(QByteArrayView prefix) const;

    Read read_;
    int maxDepth_;
    qsizetype maxRun_;
    std::vector<char> buffer_;
    qsizetype pos_ = 0;     // where the next token starts
    qsizetype end_ = 0;     // the end of the bytes read
    qsizetype checked_ = 0; // the end of the bytes found to be UTF-8 XML characters
    bool eof_ = false;
    bool bad_ = false;      // the byte at checked_ is no character of the XML
    bool started_ = false;  // past the byte-order mark and the XML declaration's place
    bool rootSeen_ = false;
    bool rootDone_ = false;

    Token token_ = NoToken;
    QByteArrayView name_;
    std::vector<Attribute> attributes_;
    qsizetype textAt_ = 0, textSize_ = 0;
    bool textPlain_ = true, cdata_ = false;
    bool closePending_ = false; // a self-closing element's end is the next token
    bool popPending_ = false;   // the element just ended leaves the stack at the next token

    std::string names_; // the qualified names of the open elements, end to end
    std::vector<Open> open_;
    // Prefixes declared, with the depth of the element declaring them.
    std::vector<std::pair<std::string, int>> prefixes_;
    QByteArray text_;
};

} // namespace sheets
