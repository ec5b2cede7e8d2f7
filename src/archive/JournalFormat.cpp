/*
 * Turns rows of the stock book into CSV lines and lines back into rows. Writing escapes each field
 * text, joins the items into one list and then quotes the column, so reading has to undo this in
 * reverse: split the columns, take the quotes off, split the list, decode each text. The splitting
 * functions hand out views into the caller's bytes and copy nothing, so those bytes must outlive
 * the views. Parsing is strict: a line that breaks a rule gives no row at all, never a partly
 * filled one.
 */
#include "archive/JournalFormat.h"

#include "archive/Days.h"
#include "archive/Numbers.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace archive {

namespace {

std::optional<Field> FieldNamed(QByteArrayView name) {
    // Every text of a long book is named: the names are measured once, not at each look.
    static const std::array<QByteArrayView, kFieldCount> names = [] {
        std::array<QByteArrayView, kFieldCount> n;
        // The first three characters of each name are skipped here and in AppendFieldList alike;
        // the two must agree, or the lists written could not be read back.
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = QByteArrayView(Fields()[i].name + 3);
        return n;
    }();
    for (size_t i = 0; i < names.size(); ++i)
        if (name.size() == names[i].size() &&
            std::memcmp(name.data(), names[i].data(), size_t(name.size())) == 0)
            return Fields()[i].field;
    return std::nullopt;
}

// The list split and every text decoded.
bool ParseFieldList(const QString& list, std::vector<std::pair<Field, QString>>& out) {
    out.clear();
    // The views in `raw` point into these bytes, so they have to stay alive until the last text is
    // decoded.
    const QByteArray bytes = list.toUtf8();
    std::vector<std::pair<Field, QByteArrayView>> raw;
    if (!SplitFieldList(bytes, raw)) return false;
    for (const auto& [field, text] : raw)
        out.emplace_back(field, UnescapeItem(text));
    return true;
}

// A text of one line for the plain columns: line breaks would end the row.
QString OneLine(QString text) {
    // Each break becomes one space, so the length stays the same and "\r\n" gives two spaces.
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return text;
}

} // namespace

// An empty list is valid and gives no items. On false, `out` may still hold the items found before
// the bad one.
bool SplitFieldList(QByteArrayView list, std::vector<std::pair<Field, QByteArrayView>>& out) {
    out.clear();
    qsizetype i = 0;
    while (i < list.size()) {
        // The first "=" ends the name, so any later one belongs to the text.
        const qsizetype equals = list.indexOf('=', i);
        if (equals < 0) return false;
        const std::optional<Field> field = FieldNamed(list.sliced(i, equals - i));
        if (!field) return false;
        // A backslash takes the byte after it along, so an escaped "|" does not end the item. In
        // "Giacenza=5|Valore=12,50" the "=" is at 8 and `end` stops at 10, so the text is "5" and
        // the next item starts at 11.
        qsizetype end = equals + 1;
        while (end < list.size() && list[end] != '|')
            end += list[end] == '\\' && end + 1 < list.size() ? 2 : 1;
        out.emplace_back(*field, list.sliced(equals + 1, end - equals - 1));
        // A "|" ends an item only when another follows it.
        if (end + 1 == list.size()) return false;
        i = end + 1;
    }
    return true;
}

QString UnescapeItem(QByteArrayView raw) {
    if (!raw.contains('\\')) return QString::fromUtf8(raw);
    QByteArray text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // An escaped character other than "n" or "r" stands for itself, which covers "\\" and
        // "\|". A lone backslash at the very end is kept.
        if (c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        text += c;
    }
    return QString::fromUtf8(text);
}

// `wanted` must not exceed kJournalColumns, the size of `out`. Columns past the returned count
// keep what they held before. An empty line counts as one empty column, and whatever follows the
// last column wanted is not looked at.
int SplitJournalColumns(QByteArrayView line, JournalColumns& out, int wanted) {
    // Every line of a long book passes here: one tight look at each byte, stopping at the
    // last column wanted.
    if (wanted <= 0) return 0;
    const char* const end = line.data() + line.size();
    const char* start = line.data();
    int n = 0;
    bool quoted = false;
    const char* p = start;
#ifdef __SSE2__
    // Sixteen bytes at a time while no quote is in sight, the separators found from a mask;
    // from a block with a quote in it the byte by byte look takes over.
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i quote = _mm_set1_epi8('"');
    // Leaving the loop at a quote keeps `p` at the start of that block, and `start` may lie in an
    // earlier one. No quote has been passed, so `quoted` is rightly still false below. The last
    // bytes, fewer than sixteen, also go to the slower loop.
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)) != 0) break;
        for (auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolon))); m;
             m &= m - 1) {
            // The lowest set bit is the next separator. With bits 2 and 5 set, one column ends at
            // p + 2 and the next runs from p + 3 to p + 5.
            const char* const at = p + __builtin_ctz(m);
            out[size_t(n++)] = QByteArrayView(start, at - start);
            if (n == wanted) return n;
            start = at + 1;
        }
    }
#endif
    for (; p != end; ++p) {
        const char c = *p;
        // A doubled quote flips the state twice, so a ";" after it is still inside the column.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            out[size_t(n++)] = QByteArrayView(start, p - start);
            if (n == wanted) return n;
            start = p + 1;
        }
    }
    // The last column has no separator after it and ends with the line.
    out[size_t(n++)] = QByteArrayView(start, end - start);
    return n;
}

QString UnquoteColumn(QByteArrayView field) {
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        QByteArray inner = field.sliced(1, field.size() - 2).toByteArray();
        inner.replace("\"\"", "\"");
        return QString::fromUtf8(inner);
    }
    return QString::fromUtf8(field);
}

QString MovementName(Movement movement) {
    switch (movement) {
    case Movement::Inserimento:
        return QStringLiteral("Inserimento");
    case Movement::Modifica:
        return QStringLiteral("Modifica");
    case Movement::Carico:
        return QStringLiteral("Carico");
    case Movement::Scarico:
        return QStringLiteral("Scarico");
    case Movement::Eliminazione:
        return QStringLiteral("Eliminazione");
    case Movement::Annullamento:
        return QStringLiteral("Annullamento");
    }
    return {};
}

// Goes through MovementName, so both directions share one spelling. A new kind needs a case there
// and a place in this list, or its rows will not parse.
std::optional<Movement> MovementNamed(const QString& name) {
    for (Movement m : {Movement::Inserimento, Movement::Modifica, Movement::Carico,
                       Movement::Scarico, Movement::Eliminazione, Movement::Annullamento})
        if (MovementName(m) == name) return m;
    return std::nullopt;
}

QString JournalPathBeside(const QString& archivePath) {
    // Without a slash the index is -1 and left(0) is empty, which leaves the bare file name,
    // relative to the current directory.
    const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
    return archivePath.left(slash + 1) + kJournalFileName;
}

QString BatchMarkPathBeside(const QString& archivePath) {
    const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
    return archivePath.left(slash + 1) + kBatchMarkFileName;
}

bool JournalExistsBeside(const QString& archivePath) {
    return QFileInfo::exists(JournalPathBeside(archivePath));
}

// The order must match JournalColumn, which the reading uses as indexes.
QByteArray JournalHeading() {
    return "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale;Prima;Dopo\n";
}

namespace {

// The bytes [from, end) of `out` as one column: quoted, its quotes doubled, when it holds a
// ";" or a quote. Built in place, so that the common column costs no text of its own.
void QuoteColumnFrom(QByteArray& out, qsizetype from) {
    const QByteArrayView column = QByteArrayView(out).sliced(from);
    if (!column.contains(';') && !column.contains('"')) return;
    QByteArray quoted;
    quoted.reserve(column.size() + 8);
    quoted += '"';
    for (char c : column) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    // `column` is a view into `out`, so `out` may be changed only now that `quoted` is complete.
    out.truncate(from);
    out += quoted;
}

void AppendColumn(QByteArray& out, const QString& text) {
    const qsizetype from = out.size();
    out += text.toUtf8();
    QuoteColumnFrom(out, from);
}

// Prima or Dopo as one column: the escapes are all ASCII, so the UTF-8 text is escaped as
// it is appended.
void AppendFieldList(QByteArray& out, const std::vector<FieldChange>& changes, bool after) {
    const qsizetype from = out.size();
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) out += '|';
        out += Info(changes[i].field).name + 3;
        out += '=';
        const QByteArray text = (after ? changes[i].after : changes[i].before).toUtf8();
        // The ordinary characters go in runs, each of the four others as its escape.
        const char* run = text.constData();
        const char* const end = run + text.size();
        // For "a|b" the run "a" is appended, then the escape, and `run` moves on to "b", which is
        // appended after the loop.
        for (const char* c = run; c < end; ++c) {
            const char* escape = nullptr;
            switch (*c) {
            case '\\':
                escape = "\\\\";
                break;
            case '|':
                escape = "\\|";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            default:
                continue;
            }
            out.append(run, c - run);
            out += escape;
            run = c + 1;
        }
        out.append(run, end - run);
    }
    // Quoting comes after the escapes and covers the whole list: a ";" in any one text puts quotes
    // around all the items.
    QuoteColumnFrom(out, from);
}

} // namespace

// The stamp fills the first two columns, with the ";" between them already in it.
QByteArray JournalStamp(const QDateTime& when) {
    return (when.date().toString(kDayFormat) + QLatin1Char(';') +
            when.time().toString(QStringLiteral("HH:mm:ss")))
        .toLatin1();
}

void AppendJournalLine(QByteArray& out, const JournalRow& row, QByteArrayView stamp) {
    out += stamp;
    out += ';';
    out += QByteArray::number(row.slot);
    out += ';';
    // Line breaks in the code and the causale are lost for good, while those in Prima and Dopo
    // survive as escapes.
    AppendColumn(out, OneLine(row.code));
    out += ';';
    out += MovementName(row.kind).toLatin1();
    out += ';';
    out += QByteArray::number(row.variation);
    out += ';';
    out += QByteArray::number(row.stock);
    out += ';';
    AppendColumn(out, OneLine(row.causale));
    out += ';';
    // An empty Prima is how ParseJournalLine recognises an appended card.
    if (!row.appended) AppendFieldList(out, row.changes, false);
    out += ';';
    AppendFieldList(out, row.changes, true);
    out += '\n';
}

QByteArray JournalLine(const JournalRow& row) {
    QByteArray line;
    line.reserve(160);
    AppendJournalLine(line, row, JournalStamp(row.when));
    return line;
}

std::optional<JournalRow> ParseJournalLine(QByteArrayView line) {
    JournalColumns col;
    // The heading has ten columns too and passes here; it is the date check that turns it away.
    if (SplitJournalColumns(line, col, kJournalColumns) != kJournalColumns) return std::nullopt;
    JournalRow row;
    const QDate day = QDate::fromString(QString::fromLatin1(col[kColData]), kDayFormat);
    const QTime time =
        QTime::fromString(QString::fromLatin1(col[kColOra]), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    row.when = QDateTime(day, time);
    bool ok = false;
    row.slot = col[kColScheda].toLongLong(&ok);
    if (!ok || row.slot < 1) return std::nullopt;
    row.code = UnquoteColumn(col[kColCodice]);
    const std::optional<Movement> kind = MovementNamed(QString::fromLatin1(col[kColTipo]));
    if (!kind) return std::nullopt;
    row.kind = *kind;
    row.variation = col[kColVariazione].toLongLong(&ok);
    if (!ok) return std::nullopt;
    row.stock = col[kColGiacenza].toLongLong(&ok);
    if (!ok) return std::nullopt;
    row.causale = UnquoteColumn(col[kColCausale]);
    std::vector<std::pair<Field, QString>> before, after;
    if (!ParseFieldList(UnquoteColumn(col[kColPrima]), before) ||
        !ParseFieldList(UnquoteColumn(col[kColDopo]), after))
        return std::nullopt;
    row.appended = before.empty();
    // Prima and Dopo are paired by position, so both must name the same fields in the same order.
    // An appended card has only Dopo, and its `before` texts stay empty.
    if (!row.appended && before.size() != after.size()) return std::nullopt;
    for (size_t i = 0; i < after.size(); ++i) {
        if (!row.appended && before[i].first != after[i].first) return std::nullopt;
        row.changes.push_back(
            {after[i].first, row.appended ? QString() : before[i].second, after[i].second});
    }
    return row;
}

qint64 StockOf(const QString& text) {
    const std::optional<double> v = ParseDecimal(text);
    // Up to 9e15 a double still holds every whole number exactly and the result fits in 64 bits;
    // beyond that the stock counts as 0. Halves round away from zero: 2.5 gives 3 and -2.5 gives
    // -3.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 9e15) return 0;
    return static_cast<qint64>(std::llround(*v));
}

} // namespace archive
