#include "cli/Output.h"

#include "ui/Controls.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cli {

namespace {

// A card's texts, an imported file's cells and the stock book may hold control characters
// (pasted escape sequences, a bell, a NUL): printed raw they would drive the terminal. The
// C1 range counts too, since some terminals read U+009B as the start of a sequence.
constexpr size_t kBlockBytes = size_t(1) << 20;

bool IsControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

void printTo(std::FILE* stream, const QString& text) {
    std::fputs(TerminalText(text).toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

// Messages keep their exact characters in the windows: here their line-break pairs become
// plain line breaks, the only control character let through.
QString TerminalText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    for (QChar& c : text)
        if (c != QLatin1Char('\n') && IsControl(c.unicode())) c = QLatin1Char('?');
    return text;
}

void printErr(const QString& text) {
    printTo(stderr, text);
}

void printOut(const QString& text) {
    printTo(stdout, text);
}

namespace {

QString OneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char('?'));
    text.replace(QLatin1Char('\r'), QLatin1Char('?'));
    return text;
}

} // namespace

void printLine(QString text) {
    printOut(OneLine(std::move(text)));
}

LineWriter::LineWriter(std::FILE* stream) : stream_(stream) {
    made_.text_.reserve(kBlockBytes);
}

LineWriter::~LineWriter() {
    flush();
}

namespace {

// Whether TerminalText leaves the UTF-8 text as it is: no control character, C1 included,
// and nothing the decoding would replace.
bool ShownAsItIs(QByteArrayView utf8) {
    // Whether any byte is below 0x20, is 0x7F or has its high bit set: sixteen bytes at a
    // time where the processor can, then eight, then one.
    constexpr quint64 kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    quint64 flagged = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    // Compared as signed bytes, those with the high bit set are below 0x20 too.
    const __m128i space = _mm_set1_epi8(0x20), rubout = _mm_set1_epi8(0x7F);
    for (; i + 16 <= utf8.size() && flagged == 0; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + i));
        flagged = quint64(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, rubout))));
    }
#endif
    for (; i + 8 <= utf8.size(); i += 8) {
        quint64 x;
        std::memcpy(&x, utf8.data() + i, sizeof x);
        const quint64 del = x ^ (kOnes * 0x7F);
        flagged |= ((x - kOnes * 0x20) | (del - kOnes) | x) & kHigh;
    }
    for (; i < utf8.size(); ++i) {
        const auto u = static_cast<unsigned char>(utf8[i]);
        if (u < 0x20 || u >= 0x7F) flagged = 1;
    }
    if (flagged == 0) return true;
    // Something to look at closely: a control character, or text beyond ASCII.
    bool ascii = true;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        if (u >= 0x80) ascii = false;
    }
    if (ascii) return true;
    if (!utf8.isValidUtf8()) return false;
    // U+0080 to U+009F are C2 80 to C2 9F.
    for (qsizetype at = 0; at + 1 < utf8.size(); ++at)
        if (utf8[at] == '\xC2' && static_cast<unsigned char>(utf8[at + 1]) <= 0x9F) return false;
    return true;
}

} // namespace

// The lines joined would have TerminalText turn a carriage return before a line break, and
// one after it, into nothing: the first is held back until the next line shows whether a
// break follows it (the last line has none, so there it shows as "?"); the second is left
// out of the line that begins with it.
void LineMaker::line(QByteArrayView utf8) {
    const bool endsInCr = utf8.endsWith('\r');
    if (endsInCr) utf8.chop(1);
    if (open_) {
        text_.push_back('\n');
        if (utf8.startsWith('\r')) utf8 = utf8.sliced(1);
    }
    if (ShownAsItIs(utf8)) {
        text_.append(utf8.data(), size_t(utf8.size()));
    } else {
        const QByteArray shown = TerminalText(QString::fromUtf8(utf8.data(), utf8.size())).toUtf8();
        text_.append(shown.constData(), size_t(shown.size()));
    }
    open_ = true;
    endsInCr_ = endsInCr;
    wrote_ = true;
}

void LineWriter::line(QByteArrayView utf8) {
    made_.line(utf8);
    if (made_.text_.size() >= kBlockBytes) flush();
}

void LineWriter::take(LineMaker& part) {
    if (!part.wrote_) return;
    flush();
    std::fwrite(part.text_.data(), 1, part.text_.size(), stream_);
    made_.endsInCr_ = part.endsInCr_;
    part.text_.clear();
    part.wrote_ = false;
}

void LineWriter::finish() {
    if (made_.open_) made_.text_.append(made_.endsInCr_ ? "?\n" : "\n");
    made_.open_ = false;
    flush();
}

void LineWriter::flush() {
    if (made_.text_.empty()) return;
    std::fwrite(made_.text_.data(), 1, made_.text_.size(), stream_);
    made_.text_.clear();
}

// A list of a million cards goes out in blocks: a line that printLine would leave as it is
// is copied straight from the list, the others are made safe as printLine makes them.
void printItems(const ui::ListBox& list) {
    LineWriter out;
    std::string made;
    for (int i = 0; i < list.count(); ++i) {
        // A sorted list's items lie out of order: the next few are fetched meanwhile.
        list.prefetchItem(i + 8);
        const std::string_view item = list.itemUtf8(i, made);
        const QByteArrayView utf8(item.data(), qsizetype(item.size()));
        if (ShownAsItIs(utf8))
            out.line(utf8);
        else
            out.line(TerminalText(OneLine(QString::fromUtf8(utf8))).toUtf8());
    }
    out.finish();
}

int usageError(const QString& why) {
    printErr(why);
    printErr(QStringLiteral("Usare \"stockaro-cli aiuto\" per l'elenco dei comandi."));
    return 2;
}

QString jsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (IsControl(c.unicode()))
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

ProgressLine::ProgressLine(qsizetype total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {
    timer_.start();
}

void ProgressLine::show(qsizetype done) {
    if (!shown_) return;
    if (done < total_ && drawn_ && timer_.elapsed() < 200) return;
    const QString text = QStringLiteral("Righe elaborate: %1 di %2").arg(done).arg(total_);
    std::fprintf(stderr, "\r%s", text.toUtf8().constData());
    std::fflush(stderr);
    width_ = int(text.size());
    drawn_ = true;
    timer_.restart();
}

void ProgressLine::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace cli
