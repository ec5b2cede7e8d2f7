#include "card/SheetReaders.h"

#include "archive/Cp1252.h"
#include "archive/Numbers.h"

#include <QDate>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>

namespace card {

namespace {

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Reads CSV rows one at a time from decoded text, keeping count of physical lines.
class CsvCursor {
public:
    CsvCursor(const QString& text, QChar separator) : text_(text), separator_(separator) {}

    // The next row, skipping lines with nothing on them; nothing at the end of the text.
    std::optional<CsvRow> next() {
        while (pos_ < text_.size() && IsLineBreak(text_.at(pos_)))
            skipLineBreak();
        if (pos_ >= text_.size()) return std::nullopt;

        CsvRow row;
        row.line = line_;
        for (;;) {
            row.fields << field();
            if (pos_ >= text_.size()) break;
            if (text_.at(pos_) == separator_) {
                ++pos_;
                continue;
            }
            skipLineBreak(); // the only other way a field ends
            break;
        }
        return row;
    }

private:
    QChar at(qsizetype i) const { return i < text_.size() ? text_.at(i) : QChar(); }

    // One line break: CRLF, LF or a lone CR.
    void skipLineBreak() {
        if (text_.at(pos_) == QLatin1Char('\r') && at(pos_ + 1) == QLatin1Char('\n')) ++pos_;
        ++pos_;
        ++line_;
    }

    // One field, up to (not including) the separator or line break that ends it.
    QString field() {
        QString out;
        if (at(pos_) == QLatin1Char('"')) {
            const int opened = line_;
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size())
                    throw ImportError(
                        QStringLiteral("Le virgolette aperte alla riga %1 non vengono mai chiuse.")
                            .arg(opened));
                const QChar c = text_.at(pos_);
                if (c == QLatin1Char('"')) {
                    if (at(pos_ + 1) != QLatin1Char('"')) {
                        ++pos_;
                        break;
                    }
                    out += c;
                    pos_ += 2;
                    continue;
                }
                // A break inside the quotes is part of the text, kept as written, but it
                // still moves the line count on for the rows after it.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && at(pos_ + 1) != QLatin1Char('\n')))
                    ++line_;
                out += c;
                ++pos_;
            }
        }
        while (pos_ < text_.size() && text_.at(pos_) != separator_ && !IsLineBreak(text_.at(pos_)))
            out += text_.at(pos_++);
        return out;
    }

    const QString& text_;
    QChar separator_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

bool AllEmpty(const QStringList& cells) {
    for (const QString& c : cells)
        if (!archive::Trim(c).isEmpty()) return false;
    return true;
}

const QString kNotASheet = QStringLiteral(
    "Il file non è un foglio di calcolo leggibile: salvarlo di nuovo dal foglio di calcolo "
    "nel formato .xlsx, .ods o .csv.");

// The largest sheet the spreadsheet programs make: 16384 columns (XFD) and, with the
// largest sheets LibreOffice offers, 2^24 rows. Whatever a file places beyond them is damage
// or a trap, never a shop's data: read as it stands it could ask for gigabytes.
constexpr qint64 kMaxColumns = 16384;
constexpr qint64 kMaxRows = qint64(1) << 24;
// A sheet may still repeat one wide row many times; past this many cells it is refused
// before it fills the memory (a sheet of 300,000 cards with every column of the export is
// well inside).
constexpr qint64 kMaxCells = 10'000'000;
// The longest text a spreadsheet cell holds; runs of blanks written as a count stop there.
constexpr qsizetype kMaxCellText = 32767;

// ---------------------------------------------------------------------------------------
// Zip packages

// A zip package read from memory with libzip. (QuaZip cannot live in the same program as
// the workbook writer: both carry the same minizip function names, and one library ends up
// calling the other's.)
class Package {
public:
    explicit Package(const QByteArray& bytes) : bytes_(bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
        if (source) {
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!zip_) zip_source_free(source);
        }
        zip_error_fini(&error);
        if (!zip_) throw ImportError(kNotASheet);
    }
    ~Package() { zip_discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // A member's bytes, or nothing when the package has no such member.
    std::optional<QByteArray> read(const QString& name) {
        const QByteArray encoded = name.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip_, encoded.constData(), 0, &stat) != 0) return std::nullopt;
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(kMaxMember))
            throw ImportError(kNotASheet);
        zip_file_t* file = zip_fopen(zip_, encoded.constData(), 0);
        if (!file) throw ImportError(kNotASheet);
        QByteArray out(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, out.data(), stat.size);
        zip_fclose(file);
        if (got < 0 || zip_uint64_t(got) != stat.size) throw ImportError(kNotASheet);
        return out;
    }
    QByteArray require(const QString& name) {
        std::optional<QByteArray> out = read(name);
        if (!out) throw ImportError(kNotASheet);
        return *out;
    }

private:
    // No sheet of a shop's products comes near this; a member claiming more is refused
    // rather than filling the memory.
    static constexpr qint64 kMaxMember = qint64(1) << 30;
    QByteArray bytes_;
    zip_t* zip_ = nullptr;
};

void CheckXml(const QXmlStreamReader& xml) {
    if (xml.hasError()) throw ImportError(kNotASheet);
}

// The sheet being built: cells placed by column, rows kept only when they hold something.
// A text past the last column or row, or more cells than kMaxCells, refuses the file.
class SheetBuilder {
public:
    void startRow(qint64 line) {
        line_ = line;
        cells_.clear();
    }
    void setCell(qint64 column, const QString& text) {
        if (text.isEmpty()) return;
        if (column < 0 || column >= kMaxColumns) throw ImportError(kNotASheet);
        while (cells_.size() < column)
            cells_ << QString();
        if (cells_.size() == column)
            cells_ << text;
        else
            cells_[column] = text;
    }
    void endRow() {
        if (!sheet_.rows.empty() && AllEmpty(cells_)) return;
        if (line_ < 1 || line_ > kMaxRows) throw ImportError(kNotASheet);
        cellCount_ += cells_.size();
        if (cellCount_ > kMaxCells)
            throw ImportError(QStringLiteral(
                "Il primo foglio del file è troppo grande per essere importato: contiene più di "
                "10 milioni di celle."));
        sheet_.rows.push_back({int(line_), cells_});
    }
    Sheet take() { return std::move(sheet_); }
    bool empty() const { return sheet_.rows.empty(); }

private:
    Sheet sheet_;
    qint64 line_ = 0;
    QStringList cells_;
    qint64 cellCount_ = 0;
};

QString DateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// ---------------------------------------------------------------------------------------
// Workbooks

// "_x000D_" and its kind stand for characters XML cannot carry.
QString UnescapeOoxml(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() &&
            text.at(i + 1) == QLatin1Char('x') && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The text of an element holding <t> pieces (shared strings, inline strings), phonetic
// hints left out. The reader stands on the start of the element.
QString RichText(QXmlStreamReader& xml) {
    QString out;
    const QString outer = xml.name().toString();
    int skip = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh")) ++skip;
            if (xml.name() == QLatin1String("t") && skip == 0)
                out += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh")) --skip;
            if (xml.name() == outer) break;
        }
    }
    return UnescapeOoxml(out);
}

std::vector<QString> SharedStrings(Package& package) {
    std::vector<QString> strings;
    const std::optional<QByteArray> bytes = package.read(QStringLiteral("xl/sharedStrings.xml"));
    if (!bytes) return strings;
    QXmlStreamReader xml(*bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.push_back(RichText(xml));
    }
    CheckXml(xml);
    return strings;
}

enum class NumberLook { Plain, Date, Percent };

NumberLook LookOfCode(const QString& code) {
    // Quoted texts and bracketed parts (colours, locales) say nothing about the kind.
    QString bare;
    bool quoted = false;
    int bracket = 0;
    for (QChar c : code) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('['))
            ++bracket;
        else if (!quoted && c == QLatin1Char(']'))
            --bracket;
        else if (!quoted && bracket == 0)
            bare += c.toLower();
    }
    if (bare.contains(QLatin1Char('%'))) return NumberLook::Percent;
    if (bare.contains(QLatin1Char('y')) || bare.contains(QLatin1Char('d'))) return NumberLook::Date;
    return NumberLook::Plain;
}

// What each cell style does to a number: the built-in date and percent formats and the
// workbook's own.
std::vector<NumberLook> StyleLooks(Package& package) {
    std::vector<NumberLook> looks;
    const std::optional<QByteArray> bytes = package.read(QStringLiteral("xl/styles.xml"));
    if (!bytes) return looks;
    QHash<int, NumberLook> formats;
    for (int id = 14; id <= 22; ++id)
        formats[id] = NumberLook::Date;
    for (int id : {27, 30, 36, 45, 46, 47, 50, 57})
        formats[id] = NumberLook::Date;
    formats[9] = formats[10] = NumberLook::Percent;
    QXmlStreamReader xml(*bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt"))
                formats[xml.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    LookOfCode(xml.attributes().value(QLatin1String("formatCode")).toString());
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf"))
                looks.push_back(formats.value(
                    xml.attributes().value(QLatin1String("numFmtId")).toInt(), NumberLook::Plain));
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    CheckXml(xml);
    return looks;
}

// The member that holds the first worksheet, as the workbook and its relations name it.
QString FirstSheetMember(Package& package) {
    QString id;
    {
        QXmlStreamReader xml(package.require(QStringLiteral("xl/workbook.xml")));
        while (!xml.atEnd() && id.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id")) id = a.value().toString();
            }
        }
        CheckXml(xml);
    }
    if (!id.isEmpty()) {
        QXmlStreamReader xml(package.require(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Id")) == id) {
                const QString target = xml.attributes().value(QLatin1String("Target")).toString();
                return target.startsWith(QLatin1Char('/')) ? target.mid(1)
                                                           : QStringLiteral("xl/") + target;
            }
        }
        CheckXml(xml);
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// "BC12" -> 54 (0-based column), or -1. A column past the last one reads as kMaxColumns.
qint64 ColumnOfReference(QStringView reference) {
    qint64 column = 0;
    int letters = 0;
    for (QChar c : reference) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            column = std::min(column * 26 + (c.unicode() - 'A' + 1), kMaxColumns + 1);
            ++letters;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

QString NumberCell(double value, NumberLook look) {
    switch (look) {
    case NumberLook::Date:
        // A serial before the sheets' first day or past the year 9999 is no date a
        // spreadsheet shows: the number stays a number.
        if (value >= 0 && value < 2958466)
            return DateText(QDate(1899, 12, 30).addDays(qint64(std::floor(value))));
        break;
    case NumberLook::Percent:
        return CardNumberText(value * 100);
    case NumberLook::Plain:
        break;
    }
    return CardNumberText(value);
}

} // namespace

std::vector<CsvRow> ParseCsv(const QString& text, QChar separator) {
    std::vector<CsvRow> rows;
    CsvCursor cursor(text, separator);
    while (std::optional<CsvRow> row = cursor.next())
        rows.push_back(std::move(*row));
    return rows;
}

std::optional<SheetFormat> SheetFormatOf(const QString& path) {
    const QString name = path.toLower();
    if (name.endsWith(QLatin1String(".csv")) || name.endsWith(QLatin1String(".txt")))
        return SheetFormat::Csv;
    if (name.endsWith(QLatin1String(".xlsx"))) return SheetFormat::Xlsx;
    if (name.endsWith(QLatin1String(".ods"))) return SheetFormat::Ods;
    return std::nullopt;
}

QString CardNumberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // Fifteen significant digits, as the card writes computed amounts: the binary tail of a
    // decimal like 12.1 never shows.
    return archive::FormatDecimal(value);
}

Sheet ReadCsvSheet(const QByteArray& bytes, const std::function<bool(const QString&)>& known) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    // The mark has been dealt with above: a second one is text and will show as such.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    // Not UTF-8: what spreadsheets on Windows save as plain "CSV" is Windows-1252.
    if (decoder.hasError()) text = archive::DecodeCp1252(body.constData(), body.size());
    if (archive::Trim(text).isEmpty())
        throw ImportError(QStringLiteral("Il file è vuoto: manca la riga delle intestazioni."));
    if (IsLineBreak(text.at(0)))
        throw ImportError(
            QStringLiteral("La prima riga del file, che deve contenere le intestazioni delle "
                           "colonne, è vuota."));

    // The separator that makes the most known headings out of the first row.
    QChar separator = QLatin1Char(';');
    int best = -1;
    for (QChar candidate : {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')}) {
        std::optional<CsvRow> heading = CsvCursor(text, candidate).next();
        int count = 0;
        if (heading)
            for (const QString& h : heading->fields)
                if (known(h)) ++count;
        if (count > best) {
            best = count;
            separator = candidate;
        }
    }

    Sheet sheet;
    for (CsvRow& row : ParseCsv(text, separator)) {
        if (!sheet.rows.empty() && AllEmpty(row.fields)) continue;
        sheet.rows.push_back({row.line, std::move(row.fields)});
    }
    return sheet;
}

Sheet ReadXlsxSheet(const QByteArray& bytes) {
    Package package(bytes);
    const std::vector<QString> strings = SharedStrings(package);
    const std::vector<NumberLook> looks = StyleLooks(package);
    QXmlStreamReader xml(package.require(FirstSheetMember(package)));

    SheetBuilder builder;
    qint64 line = 0;
    qint64 column = 0;
    bool inRow = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            line = r > 0 ? r : line + 1;
            column = 0;
            inRow = true;
            builder.startRow(line);
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            builder.endRow();
            inRow = false;
        } else if (inRow && xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = xml.attributes();
            const qint64 at = ColumnOfReference(a.value(QLatin1String("r")));
            if (at >= 0) column = at;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            QString inlineText;
            bool hasValue = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
                    inlineText = RichText(xml);
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const qsizetype index = value.toLongLong(&ok);
                if (!ok || index < 0 || index >= qsizetype(strings.size()))
                    throw ImportError(kNotASheet);
                text = strings[size_t(index)];
            } else if (type == QLatin1String("inlineStr")) {
                text = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                text = UnescapeOoxml(value);
            } else if (type == QLatin1String("b")) {
                text =
                    value == QLatin1String("1") ? QStringLiteral("VERO") : QStringLiteral("FALSO");
            } else if (type == QLatin1String("d")) {
                text = DateText(QDate::fromString(value.left(10), Qt::ISODate));
            } else if (hasValue) {
                bool ok = false;
                const double number = value.toDouble(&ok);
                const NumberLook look = style >= 0 && style < int(looks.size())
                                            ? looks[size_t(style)]
                                            : NumberLook::Plain;
                text = ok ? NumberCell(number, look) : value;
            }
            builder.setCell(column, text);
            ++column;
        }
    }
    CheckXml(xml);
    if (builder.empty())
        throw ImportError(QStringLiteral("Il primo foglio del file è vuoto: manca la riga delle "
                                         "intestazioni."));
    return builder.take();
}

namespace {

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// The text of a paragraph, blanks, tabs and breaks as their characters. The reader stands
// on the start of the paragraph.
QString ParagraphText(QXmlStreamReader& xml) {
    QString out;
    int depth = 1;
    while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        if (xml.isCharacters()) {
            out += xml.text();
        } else if (xml.isStartElement()) {
            ++depth;
            if (xml.namespaceUri() == kTextNs) {
                if (xml.name() == QLatin1String("s")) {
                    const int n = xml.attributes().value(kTextNs, QLatin1String("c")).toInt();
                    const qsizetype room = kMaxCellText - out.size();
                    if (room > 0)
                        out += QString(std::clamp<qsizetype>(n, 1, room), QLatin1Char(' '));
                } else if (xml.name() == QLatin1String("tab")) {
                    out += QLatin1Char('\t');
                } else if (xml.name() == QLatin1String("line-break")) {
                    out += QLatin1Char('\n');
                } else if (xml.name() == QLatin1String("note") ||
                           xml.name() == QLatin1String("annotation")) {
                    xml.skipCurrentElement();
                    --depth;
                }
            } else if (xml.namespaceUri() == kOfficeNs &&
                       xml.name() == QLatin1String("annotation")) {
                xml.skipCurrentElement(); // a comment on the cell is not its text
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return out;
}

// A spreadsheet's last rows and columns are often one element repeated to the sheet's
// limit; only this many repeats of a row with something in it are believed.
constexpr int kMaxRepeat = 100000;

} // namespace

Sheet ReadOdsSheet(const QByteArray& bytes) {
    Package package(bytes);
    QXmlStreamReader xml(package.require(QStringLiteral("content.xml")));

    SheetBuilder builder;
    qint64 line = 0;
    int tables = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == kTableNs &&
            xml.name() == QLatin1String("table")) {
            if (++tables > 1) break;
        } else if (xml.isEndElement() && xml.namespaceUri() == kTableNs &&
                   xml.name() == QLatin1String("table")) {
            break; // only the first sheet
        } else if (tables == 1 && xml.isStartElement() && xml.namespaceUri() == kTableNs &&
                   xml.name() == QLatin1String("table-row")) {
            const int repeat = std::max(
                1, xml.attributes().value(kTableNs, QLatin1String("number-rows-repeated")).toInt());
            QStringList cells;
            qint64 column = 0;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("table-row")) break;
                if (!xml.isStartElement() || xml.namespaceUri() != kTableNs) continue;
                if (xml.name() != QLatin1String("table-cell") &&
                    xml.name() != QLatin1String("covered-table-cell"))
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                const int span = std::max(
                    1, a.value(kTableNs, QLatin1String("number-columns-repeated")).toInt());
                const QString type = a.value(kOfficeNs, QLatin1String("value-type")).toString();
                QString text;
                QStringList paragraphs;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.namespaceUri() == kTextNs &&
                        xml.name() == QLatin1String("p"))
                        paragraphs << ParagraphText(xml);
                    else if (xml.isStartElement())
                        xml.skipCurrentElement();
                    else if (xml.isEndElement())
                        break; // the cell's own end
                }
                if (type == QLatin1String("float") || type == QLatin1String("currency")) {
                    bool ok = false;
                    const double v = a.value(kOfficeNs, QLatin1String("value")).toDouble(&ok);
                    text = ok ? CardNumberText(v) : paragraphs.join(QLatin1Char('\n'));
                } else if (type == QLatin1String("percentage")) {
                    bool ok = false;
                    const double v = a.value(kOfficeNs, QLatin1String("value")).toDouble(&ok);
                    text = ok ? CardNumberText(v * 100) : paragraphs.join(QLatin1Char('\n'));
                } else if (type == QLatin1String("date")) {
                    text = DateText(QDate::fromString(
                        a.value(kOfficeNs, QLatin1String("date-value")).left(10).toString(),
                        Qt::ISODate));
                } else {
                    text = paragraphs.join(QLatin1Char('\n'));
                }
                if (!text.isEmpty()) {
                    if (column + span > kMaxColumns) throw ImportError(kNotASheet);
                    while (cells.size() < column)
                        cells << QString();
                    for (int i = 0; i < span; ++i)
                        cells << text;
                }
                column += span;
            }
            const bool content = !AllEmpty(cells);
            const int times = content ? std::min(repeat, kMaxRepeat) : 1;
            for (int i = 0; i < times; ++i) {
                builder.startRow(line + 1 + i);
                for (int c = 0; c < cells.size(); ++c)
                    builder.setCell(c, cells[c]);
                builder.endRow();
            }
            line += repeat;
        }
    }
    CheckXml(xml);
    if (builder.empty())
        throw ImportError(QStringLiteral("Il primo foglio del file è vuoto: manca la riga delle "
                                         "intestazioni."));
    return builder.take();
}

} // namespace card
