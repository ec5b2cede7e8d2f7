#include "sheets/SheetWriters.h"

#include "archive/Cp1252.h"
#include "sheets/ZipStream.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace sheets {

char* PutCsvField(char* out, std::string_view bytes) {
    constexpr char kQuoteWhen[] = {kCsvSeparator, '"', '\r', '\n'};
    const bool quoted = bytes.find_first_of(std::string_view(kQuoteWhen, sizeof kQuoteWhen)) !=
                        std::string_view::npos;
    if (!quoted) {
        std::memcpy(out, bytes.data(), bytes.size());
        return out + bytes.size();
    }
    *out++ = '"';
    for (const char c : bytes) {
        *out++ = c;
        if (c == '"') *out++ = '"';
    }
    *out++ = '"';
    return out;
}

void AppendCsvField(QByteArray& out, std::string_view utf8) {
    const qsizetype start = out.size();
    out.resize(start + qsizetype(CsvFieldRoom(utf8.size())));
    const char* end = PutCsvField(out.data() + start, utf8);
    out.truncate(qsizetype(end - out.constData()));
}

void AppendCsvField(QByteArray& out, const QString& field) {
    const QByteArray utf8 = field.toUtf8();
    AppendCsvField(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void AppendCsvRow(QByteArray& out, std::span<const QString> fields) {
    bool first = true;
    for (const QString& field : fields) {
        if (!first) out += kCsvSeparator;
        first = false;
        AppendCsvField(out, field);
    }
    out += QByteArrayView(kCsvRowEnd);
}

namespace {

// The cells' formats, by their place in the styles' list (styles.xml below).
constexpr int kHeadingStyle = 1;
constexpr int kTextStyle = 2;
constexpr int kWholeStyle = 3;
constexpr int kMoneyStyle = 4;

int StyleOf(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Whole:
        return kWholeStyle;
    case ColumnKind::Money:
        return kMoneyStyle;
    case ColumnKind::Text:
        break;
    }
    return kTextStyle;
}

// From this many rows on, the texts of a row could make the sheet's XML pass 4 GB.
constexpr qsizetype kZip64Rows = 100000;
// The sheet's runs are compressed at the fast level: the sheet is nearly all of the file,
// and on a large archive the compression is most of the export's time.
constexpr int kSheetLevel = 1;

const char* const kSheetMember = "xl/worksheets/sheet1.xml";

// 0 -> "A", 27 -> "AB".
std::string ColumnName(int column) {
    std::string name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

void AppendNumber(std::string& out, auto value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, size_t(end - text));
}

// "A1:AB51": the heading row and the data rows under it.
std::string SheetRange(size_t columns, qsizetype rows) {
    std::string range = "A1:" + ColumnName(int(columns) - 1);
    AppendNumber(range, rows + 1);
    return range;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the text at `i` reads as a character written "_x0041_", as the workbooks write a
// control character; such a text keeps its underscore written the same way, so that it
// reads back as typed.
bool LooksEscaped(std::string_view text, size_t i) {
    return i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
           IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_';
}

// A text in the sheet's XML: &, < and > as entities; a control character but the tab and
// the line feed as "_x000D_" (the XML would read a carriage return as a line feed), ending
// at the first NUL. The text is UTF-8, or Windows-1252 bytes made UTF-8 on the way.
enum class Encoding { Utf8, Cp1252 };
template <Encoding kFrom> void AppendXmlText(std::string& out, std::string_view text) {
    // The bytes that go as they are, the most of any text, are copied a run at a time.
    static const auto kLook = [] {
        std::array<bool, 256> look{};
        for (int b = 0; b < 0x20; ++b)
            look[size_t(b)] = b != '\t' && b != '\n';
        for (const char c : {'&', '<', '>', '_'})
            look[static_cast<unsigned char>(c)] = true;
        for (int b = 0x80; b < 0x100; ++b)
            look[size_t(b)] = kFrom == Encoding::Cp1252;
        return look;
    }();
    text = text.substr(0, text.find('\0'));
    size_t plain = 0; // the bytes from here on go as they are
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!kLook[b]) continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (b) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '_':
            out += LooksEscaped(text, i) ? "_x005F_" : "_";
            break;
        default:
            if (b >= 0x80) {
                const archive::Utf8Forms& utf8 = archive::Utf8OfCp1252();
                out.append(utf8.text[b].data(), utf8.length[b]);
            } else {
                constexpr char kHex[] = "0123456789ABCDEF";
                out += "_x00";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
                out += '_';
            }
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

void AppendXmlText(std::string& out, std::string_view utf8) {
    AppendXmlText<Encoding::Utf8>(out, utf8);
}

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string ContentTypes() {
    return std::string(kXmlDeclaration) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "</Types>";
}

std::string Relationships(std::string_view relations) {
    return std::string(kXmlDeclaration) +
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           std::string(relations) + "</Relationships>";
}

constexpr std::string_view kRelationType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Relation(const char* id, const char* type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + std::string(kRelationType) +
           type + "\" Target=\"" + target + "\"/>";
}

constexpr std::string_view kSheetNamespaces =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The filter's range is named in the workbook too, as the spreadsheets name it themselves.
std::string WorkbookPart(const char* sheetName, size_t columns, qsizetype rows) {
    std::string name;
    AppendXmlText(name, sheetName);
    std::string out = std::string(kXmlDeclaration) + "<workbook " + std::string(kSheetNamespaces) +
                      "><workbookPr/><bookViews><workbookView/></bookViews><sheets><sheet "
                      "name=\"" +
                      name + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    if (columns > 0) {
        // 'Magazzino prodotti'!$A$1:$AB$51, a quote in the name doubled.
        std::string quoted;
        for (const char c : name) {
            quoted += c;
            if (c == '\'') quoted += '\'';
        }
        std::string last = "$" + ColumnName(int(columns) - 1) + "$";
        AppendNumber(last, rows + 1);
        out += "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
               "hidden=\"1\">'" +
               quoted + "'!$A$1:" + last + "</definedName></definedNames>";
    }
    return out + "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
}

// The formats by their place: 0 the default, then those of kHeadingStyle and the rest.
std::string StylesPart() {
    return std::string(kXmlDeclaration) +
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"@\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"0\"/>"
           "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
           "</font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"5\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyFont=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
}

// A column's width as the spreadsheets store it for `characters` digits of their default
// font (7 pixels each) and its 5 pixels of margin, in 256ths of a character.
double StoredWidth(int characters) {
    const int pixels = int(characters * 7.0 + 0.5) + 5;
    return double(int(pixels / 7.0 * 256.0)) / 256.0;
}

// Everything before the first data row: the view frozen under the headings, the columns,
// the heading row.
std::string SheetHead(std::span<const WorkbookColumn> columns, qsizetype rows) {
    std::string out =
        std::string(kXmlDeclaration) + "<worksheet " + std::string(kSheetNamespaces) + ">";
    if (!columns.empty()) out += "<dimension ref=\"" + SheetRange(columns.size(), rows) + "\"/>";
    out += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" "
           "topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/><selection "
           "pane=\"bottomLeft\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!columns.empty()) {
        out += "<cols>";
        for (size_t c = 0; c < columns.size(); ++c) {
            out += "<col min=\"";
            AppendNumber(out, c + 1);
            out += "\" max=\"";
            AppendNumber(out, c + 1);
            out += "\" width=\"";
            AppendNumber(out, StoredWidth(columns[c].width));
            // Text columns are text down to the empty cells, so what the user types there
            // later keeps its leading zeros too.
            out += columns[c].kind == ColumnKind::Text ? "\" style=\"2\"" : "\"";
            out += " customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    out += "<sheetData><row r=\"1\">";
    for (const WorkbookColumn& column : columns) {
        out += "<c s=\"1\" t=\"inlineStr\"><is><t>";
        AppendXmlText(out, column.heading);
        out += "</t></is></c>";
    }
    return out + "</row>";
}

std::string SheetTail(size_t columns, qsizetype rows) {
    std::string out = "</sheetData>";
    if (columns > 0) out += "<autoFilter ref=\"" + SheetRange(columns, rows) + "\"/>";
    return out + "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                 "header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

} // namespace

struct SheetRows::Run {
    std::span<const WorkbookColumn> columns;
    std::string xml;
    qsizetype first = -1; // the run's first data row, once it has one
    qsizetype rows = 0;
    qsizetype open = -1; // the row whose cells come now
    int next = 0;        // the column after the last cell of that row
    std::unique_ptr<Deflater> deflater;
    DeflatedPiece piece;
    bool sealed = false;

    // The start of a cell: its reference only after a column left empty, as a cell with
    // none is the one after the cell before it.
    void startCell(int column, int style) {
        if (open < 0 || column < next || column >= int(columns.size()))
            throw WorkbookError("workbook: a cell out of its row or its column's order");
        xml += "<c";
        if (column != next) {
            xml += " r=\"" + ColumnName(column);
            AppendNumber(xml, open + 2);
            xml += '"';
        }
        xml += " s=\"";
        AppendNumber(xml, style);
        xml += '"';
        next = column + 1;
    }
};

SheetRows::SheetRows(std::span<const WorkbookColumn> columns) : run_(std::make_unique<Run>()) {
    run_->columns = columns;
}
SheetRows::~SheetRows() = default;
SheetRows::SheetRows(SheetRows&&) noexcept = default;
SheetRows& SheetRows::operator=(SheetRows&&) noexcept = default;

void SheetRows::startRow(qsizetype row) {
    Run& r = *run_;
    if (r.sealed || r.open >= 0 || (r.first >= 0 && row != r.first + r.rows) || row < 0)
        throw WorkbookError("workbook: a row out of order");
    if (r.first < 0) r.first = row;
    r.open = row;
    r.next = 0;
    r.xml += "<row r=\"";
    AppendNumber(r.xml, row + 2);
    r.xml += "\">";
}

void SheetRows::text(int column, std::string_view utf8) {
    run_->startCell(column, kTextStyle);
    run_->xml += " t=\"inlineStr\"><is><t>";
    AppendXmlText<Encoding::Utf8>(run_->xml, utf8);
    run_->xml += "</t></is></c>";
}

void SheetRows::cp1252Text(int column, std::string_view bytes) {
    run_->startCell(column, kTextStyle);
    run_->xml += " t=\"inlineStr\"><is><t>";
    AppendXmlText<Encoding::Cp1252>(run_->xml, bytes);
    run_->xml += "</t></is></c>";
}

void SheetRows::number(int column, double value) {
    if (!std::isfinite(value)) throw WorkbookError("workbook: a number cell that is no number");
    run_->startCell(column, StyleOf(run_->columns[size_t(column)].kind));
    run_->xml += "><v>";
    AppendNumber(run_->xml, value);
    run_->xml += "</v></c>";
}

void SheetRows::endRow() {
    Run& r = *run_;
    if (r.open < 0) throw WorkbookError("workbook: a row ended that was not started");
    r.xml += "</row>";
    r.open = -1;
    ++r.rows;
}

void SheetRows::seal() {
    Run& r = *run_;
    if (r.sealed || r.open >= 0) throw WorkbookError("workbook: rows sealed twice or mid-row");
    if (!r.deflater) r.deflater = std::make_unique<Deflater>(kSheetLevel);
    r.deflater->deflate(r.xml, false, r.piece);
    r.xml.clear();
    r.sealed = true;
}

struct WorkbookWriter::Book {
    Book(std::span<const WorkbookColumn> c, qsizetype r, ByteSink write)
        : columns(c), rows(r), zip(std::move(write)) {}
    std::span<const WorkbookColumn> columns;
    qsizetype rows = 0;
    qsizetype written = 0; // data rows in the file so far
    ZipStream zip;
    Deflater deflater{kSheetLevel};
    DeflatedPiece piece;
    bool finished = false;
};

WorkbookWriter::WorkbookWriter(const char* sheetName, std::span<const WorkbookColumn> columns,
                               qsizetype rows, std::function<void(const QByteArray&)> write) {
    if (rows > kMaxRows)
        throw WorkbookError("a workbook sheet holds " + std::to_string(kMaxRows) + " rows, not " +
                            std::to_string(rows));
    book_ = std::make_unique<Book>(columns, rows, std::move(write));
    Book& b = *book_;
    b.zip.add("[Content_Types].xml", ContentTypes());
    b.zip.add("_rels/.rels", Relationships(Relation("rId1", "officeDocument", "xl/workbook.xml")));
    b.zip.add("xl/workbook.xml", WorkbookPart(sheetName, columns.size(), rows));
    b.zip.add("xl/_rels/workbook.xml.rels",
              Relationships(Relation("rId1", "worksheet", "worksheets/sheet1.xml") +
                            Relation("rId2", "styles", "styles.xml")));
    b.zip.add("xl/styles.xml", StylesPart());
    // A large sheet's XML may pass 4 GB before it is compressed: only the zip's 64-bit
    // sizes hold it. Small workbooks keep the plain form every reader knows.
    b.zip.begin(kSheetMember, rows >= kZip64Rows);
    b.deflater.deflate(SheetHead(columns, rows), false, b.piece);
    b.zip.put(b.piece);
}

WorkbookWriter::~WorkbookWriter() = default;

SheetRows WorkbookWriter::newRows() const {
    return SheetRows(book_->columns);
}

void WorkbookWriter::put(SheetRows& rows) {
    Book& b = *book_;
    SheetRows::Run& run = *rows.run_;
    if (b.finished) throw WorkbookError("workbook: rows after the end");
    if (run.rows == 0 && !run.sealed) return;
    if (run.first != b.written || b.written + run.rows > b.rows)
        throw WorkbookError("workbook: rows out of order or more than announced");
    if (!run.sealed) rows.seal();
    b.zip.put(run.piece);
    b.written += run.rows;
    run.first = -1;
    run.rows = 0;
    run.sealed = false;
}

void WorkbookWriter::finish() {
    Book& b = *book_;
    if (b.finished) throw WorkbookError("workbook: finished twice");
    b.finished = true;
    b.deflater.deflate(SheetTail(b.columns.size(), b.rows), true, b.piece);
    try {
        b.zip.put(b.piece);
        b.zip.end();
        b.zip.finish();
    } catch (const ZipError& e) {
        throw WorkbookError(e.what());
    }
}

} // namespace sheets
