#include "sheets/SheetReaders.h"

#include "archive/Cp1252.h"
#include "archive/Days.h"
#include "archive/Numbers.h"
#include "sheets/XmlBytes.h"
#include "sheets/XmlPull.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sheets {

namespace {

// The largest sheet the spreadsheet programs make: 16384 columns (XFD) and, with the
// largest sheets LibreOffice offers, 2^24 rows. Whatever a file places beyond them is damage
// or a trap, never a shop's data: read as it stands it could ask for gigabytes.
constexpr qint64 kMaxColumns = 16384;
constexpr qint64 kMaxRows = qint64(1) << 24;
// A sheet may still repeat one wide row many times; past this many cells it is refused
// before it fills the memory (a sheet of 300,000 cards with every column of the export is
// well inside).
constexpr qint64 kMaxCells = 10'000'000;
// The longest text a spreadsheet cell holds: a longer one was never typed into a sheet.
constexpr qsizetype kMaxCellText = 32767;
// The rows kept from one sheet, however the file repeats them: each costs memory even when
// its cells share their texts.
constexpr qint64 kMaxSheetRows = 1'000'000;
// How deep the XML of a workbook nests: a sheet needs a handful of levels, and each level
// a reader keeps open costs memory, so a file nested millions deep is refused at once.
constexpr int kMaxXmlDepth = 256;
// The texts a workbook shares among its cells; a shop's sheet has one per distinct text.
constexpr qint64 kMaxSharedStrings = 2'000'000;
// The bytes of the zip members read, all together, once unpacked: a small package can
// unpack into gigabytes. A workbook of 100,000 cards unpacks to about 120 MB, so the
// bound leaves room for several times that.
constexpr qint64 kMaxUnpacked = qint64(512) << 20;
// How much larger than its packed bytes a member may unpack, once past kRatioFloor: a
// spreadsheet's XML packs about ten to one, a package made to fill the memory a thousand
// to one or more, and it is refused before a byte of it is unpacked.
constexpr qint64 kMaxRatio = 100;
constexpr qint64 kRatioFloor = qint64(16) << 20;
// The characters of one CSV row, all its fields together.
constexpr qsizetype kMaxCsvRow = qsizetype(1) << 20;

// A text longer than any cell holds, in the row `line` (0 where the file does not say).
ImportError CellTooLong(qint64 line) {
    const QString where = line > 0 ? QStringLiteral("Una cella della riga %1").arg(line)
                                   : QStringLiteral("Un testo del file");
    return ImportError(where + QStringLiteral(" contiene più di 32.767 caratteri, il massimo che "
                                              "una cella di un foglio di calcolo può contenere: "
                                              "il file non viene letto."));
}

ImportError TooManyRows() {
    return ImportError(QStringLiteral(
        "Il primo foglio del file ha più di 1.000.000 di righe con dati, il massimo che il "
        "programma legge da un file: dividerlo in più file e importarli uno alla volta."));
}

// What the bytes of a CSV without a byte-order mark say of their code page: how many
// characters of more than one byte they hold in valid UTF-8, where the first byte that is not
// UTF-8 stands (its line, counted as the rows count them), if any, and whether they could be
// Windows-1252 text. Gathered a piece of the file at a time.
struct Utf8Look {
    qint64 multiByte = 0;
    std::optional<int> firstBadLine;
    // Windows-1252 leaves five bytes without a character: text saved in it never holds them.
    bool windows1252 = true;
    int line = 1;
};

// Looks at the bytes [0, n) and returns how many it has looked at: short of n only when the
// piece is not the last one (`final` false) and ends inside a character or between the CR and
// the LF of a line break, which are looked at again with the next piece.
qsizetype LookAtUtf8(Utf8Look& look, const unsigned char* b, qsizetype n, bool final) {
    const auto continuation = [&](qsizetype i) { return i < n && (b[i] & 0xC0) == 0x80; };
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    // A high bit in each byte of `word` that equals `c`, and nothing else.
    const auto bytesEqual = [](std::uint64_t word, unsigned char c) {
        const std::uint64_t x = word ^ (kOnes * c);
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    };
    for (qsizetype i = 0; i < n;) {
        // Eight plain ASCII bytes at a time, their line feeds counted, when no carriage
        // return among them asks whether a line feed follows it.
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, b + i, 8);
            if ((word & ~kLow7) == 0 && bytesEqual(word, '\r') == 0) {
                look.line += std::popcount(bytesEqual(word, '\n'));
                i += 8;
                continue;
            }
        }
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (c == '\r' && i + 1 >= n && !final) return i;
            if (c == '\n' || (c == '\r' && (i + 1 >= n || b[i + 1] != '\n'))) ++look.line;
            ++i;
            continue;
        }
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
            look.windows1252 = false;
        const Utf8Lead lead = LeadOf(c);
        const int length = lead.length;
        if (length > 0 && i + length > n && !final) return i;
        bool valid = length > 0 && i + 1 < n && b[i + 1] >= lead.low && b[i + 1] <= lead.high;
        for (int k = 2; valid && k < length; ++k)
            valid = continuation(i + k);
        if (!valid) {
            if (!look.firstBadLine) look.firstBadLine = look.line;
            ++i;
            continue;
        }
        ++look.multiByte;
        // The bytes after the first are stepped over below: looked at for the five here.
        for (int k = 1; k < length; ++k)
            if (const unsigned char u = b[i + k];
                u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
                look.windows1252 = false;
        i += length;
    }
    return n;
}

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// A cell that holds something, in a row read without its texts (ReadSheetRows' wholeRows):
// one text shared by every such cell, so it costs no memory a cell.
const QString kFilledMark = QStringLiteral("x");

// Reads CSV rows one at a time from decoded text, keeping count of physical lines. The text
// is either whole, or handed over a piece at a time: what the rows read so far have used is
// then dropped, so only the row being read and one piece are held.
class CsvCursor {
public:
    CsvCursor(const QString& text, QChar separator) : text_(text), separator_(separator) {}
    // Over text that `more` appends a piece at a time to the string it is given, answering
    // false once there is no more.
    CsvCursor(QString start, std::function<bool(QString&)> more, QChar separator)
        : text_(std::move(start)), separator_(separator), more_(std::move(more)),
          whole_(false) {}

    // The next row, skipping lines with nothing on them; nothing at the end of the text.
    std::optional<CsvRow> next() {
        for (;;) {
            const qsizetype start = pos_;
            const int line = line_;
            try {
                return row();
            } catch (const NeedMore&) {
                // The piece ended inside this row: it is read again once the next piece is in.
                line_ = line;
                text_.remove(0, start);
                consumed_ += start;
                pos_ = 0;
                if (!more_(text_)) whole_ = true;
            }
        }
    }

    // How many characters of the text the rows read so far reach.
    qsizetype position() const { return consumed_ + pos_; }
    // From the next row on, each field comes back empty when it holds only blanks and as a
    // mark otherwise: the rows are split and checked as ever, their texts not made.
    void skim() { skim_ = true; }

private:
    struct NeedMore {};

    // Whether `i` is past the end of the text; within a piece that is not the last, the
    // reading cannot tell yet.
    bool end(qsizetype i) const {
        if (i < text_.size()) return false;
        if (whole_) return true;
        throw NeedMore{};
    }
    QChar at(qsizetype i) const { return end(i) ? QChar() : text_.at(i); }

    std::optional<CsvRow> row() {
        while (!end(pos_) && IsLineBreak(text_.at(pos_)))
            skipLineBreak();
        if (end(pos_)) return std::nullopt;

        CsvRow row;
        row.line = line_;
        // Rows are as wide as the one before them, nearly always: one allocation a row.
        row.fields.reserve(width_);
        const qsizetype start = pos_;
        for (;;) {
            row.fields << field(row.line);
            if (pos_ - start > kMaxCsvRow)
                throw ImportError(
                    QStringLiteral("La riga %1 del file è più lunga di 1.048.576 caratteri, il "
                                   "massimo che il programma legge in una riga: il file non "
                                   "viene letto.")
                        .arg(row.line));
            if (end(pos_)) break;
            if (text_.at(pos_) == separator_) {
                ++pos_;
                continue;
            }
            skipLineBreak(); // the only other way a field ends
            break;
        }
        width_ = row.fields.size();
        return row;
    }

    // One line break: CRLF, LF or a lone CR.
    void skipLineBreak() {
        if (text_.at(pos_) == QLatin1Char('\r') && at(pos_ + 1) == QLatin1Char('\n')) ++pos_;
        ++pos_;
        ++line_;
    }

    // A field's text as it is read, or, skimming, only its length and whether anything but
    // blanks is in it.
    class Cell {
    public:
        explicit Cell(bool skim) : skim_(skim) {}
        void add(QStringView piece) {
            length_ += piece.size();
            if (!skim_) {
                text_ += piece;
                return;
            }
            for (qsizetype i = 0; i < piece.size() && !filled_; ++i)
                filled_ = piece[i].unicode() > 32;
        }
        void add(QChar c) { add(QStringView(&c, 1)); }
        qsizetype size() const { return length_; }
        QString take() {
            if (!skim_) return std::move(text_);
            return filled_ ? kFilledMark : QString();
        }

    private:
        bool skim_;
        QString text_;
        qsizetype length_ = 0;
        bool filled_ = false;
    };

    // One field, up to (not including) the separator or line break that ends it, of the row
    // starting on `rowLine`.
    QString field(int rowLine) {
        Cell out(skim_);
        const auto bounded = [&] {
            if (out.size() > kMaxCellText) throw CellTooLong(rowLine);
        };
        if (at(pos_) == QLatin1Char('"')) {
            const int opened = line_;
            ++pos_;
            for (;;) {
                if (end(pos_))
                    throw ImportError(
                        QStringLiteral("Le virgolette aperte alla riga %1 non vengono mai chiuse.")
                            .arg(opened));
                // The quoted text up to the next quote or line break, in one piece.
                qsizetype run = pos_;
                while (run < text_.size() && text_.at(run) != QLatin1Char('"') &&
                       !IsLineBreak(text_.at(run)))
                    ++run;
                if (run > pos_) {
                    out.add(QStringView(text_).sliced(pos_, run - pos_));
                    pos_ = run;
                    bounded();
                    continue;
                }
                const QChar c = text_.at(pos_);
                if (c == QLatin1Char('"')) {
                    if (at(pos_ + 1) != QLatin1Char('"')) {
                        ++pos_;
                        break;
                    }
                    out.add(c);
                    pos_ += 2;
                    continue;
                }
                // A break inside the quotes is part of the text, kept as written, but it
                // still moves the line count on for the rows after it.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && at(pos_ + 1) != QLatin1Char('\n')))
                    ++line_;
                out.add(c);
                ++pos_;
                bounded();
            }
        }
        qsizetype run = pos_;
        while (!end(run) && text_.at(run) != separator_ && !IsLineBreak(text_.at(run))) {
            ++run;
            if (run - pos_ + out.size() > kMaxCellText) throw CellTooLong(rowLine);
        }
        out.add(QStringView(text_).sliced(pos_, run - pos_));
        pos_ = run;
        return out.take();
    }

    QString text_;
    QChar separator_;
    std::function<bool(QString&)> more_;
    bool whole_ = true;
    bool skim_ = false;
    qsizetype pos_ = 0;
    qsizetype consumed_ = 0;
    int line_ = 1;
    qsizetype width_ = 0;
};

bool AllEmpty(const QStringList& cells) {
    for (const QString& c : cells)
        if (!archive::Trim(c).isEmpty()) return false;
    return true;
}

const QString kNotASheet = QStringLiteral(
    "Il file non è un foglio di calcolo leggibile: salvarlo di nuovo dal foglio di calcolo "
    "nel formato .xlsx, .ods o .csv.");

// ---------------------------------------------------------------------------------------
// Zip packages

const QString kDtdRefused = QStringLiteral(
    "Il file contiene una definizione di tipo di documento (DTD), che i fogli di calcolo non "
    "scrivono e che può nascondere dati costruiti per bloccare il programma: per sicurezza il "
    "file non viene letto.");
const QString kTooDeep = QStringLiteral(
    "Il file contiene elementi XML annidati per più di 256 livelli, che nessun foglio di calcolo "
    "scrive: il file non viene letto.");
const QString kTooMuchUnpacked = QStringLiteral(
    "Il file è troppo grande per essere importato: i dati che contiene, una volta estratti, "
    "superano i 512 MB, il massimo che il programma legge. Dividerlo in più file e importarli "
    "uno alla volta.");
const QString kPackedTooTight = QStringLiteral(
    "Il file non viene letto: una sua parte, una volta estratta, sarebbe più di 100 volte più "
    "grande di come è salvata nel file, cosa che i fogli di calcolo non fanno.");
// Between two tags, and inside one, no more bytes than the longest cell text can take
// written as character references (ten bytes a character at most).
constexpr qsizetype kMaxXmlRun = 10 * kMaxCellText + 1024;

// Where `c` first stands in `xml` from `from` on, or -1: as QByteArrayView::indexOf, with
// less to do for each call, of which there are several per tag.
qsizetype Find(QByteArrayView xml, char c, qsizetype from) {
    if (from >= xml.size()) return -1;
    const void* at = std::memchr(xml.data() + from, c, size_t(xml.size() - from));
    return at ? static_cast<const char*>(at) - xml.data() : -1;
}

// A look at the XML's shape before it is parsed, on the bytes alone, a piece at a time as
// they are unpacked: how deep its elements nest, and how long a run of text or a tag goes
// on. A parser asked to follow millions of open elements, or to hand over one text of a
// hundred megabytes, fills the memory first; no spreadsheet writes either. Comments,
// processing instructions and CDATA are stepped over (a CDATA section counts as text);
// anything broken is left to the parser to report.
class XmlShape {
public:
    void feed(QByteArrayView piece) {
        QByteArray joined;
        QByteArrayView xml = piece;
        if (!pending_.isEmpty()) {
            joined.reserve(pending_.size() + piece.size());
            joined.append(pending_).append(piece);
            pending_.clear();
            xml = joined;
        }
        qsizetype at = 0;
        while (at < xml.size()) {
            const qsizetype open = Find(xml, '<', at);
            const qsizetype textEnd = open < 0 ? xml.size() : open;
            text_ += textEnd - at;
            if (text_ > kMaxXmlRun) throw CellTooLong(0);
            if (open < 0) return;
            text_ = 0;
            const qsizetype end = markupEnd(xml, open);
            if (end < 0) {
                // Finished by a later piece; a markup that never ends is the parser's to report.
                if (xml.size() - open > kMaxXmlRun) throw CellTooLong(0);
                pending_ = xml.sliced(open).toByteArray();
                return;
            }
            at = end;
        }
    }

private:
    // Where the markup starting at `open` ends, or -1 when the piece ends first.
    qsizetype markupEnd(QByteArrayView xml, qsizetype open) {
        const QByteArrayView rest = xml.sliced(open + 1);
        // Long enough to tell a CDATA section from the rest.
        if (rest.size() < 8) return -1;
        const auto skipTo = [&](QByteArrayView close, qsizetype from) -> qsizetype {
            // Most markup is a tag, whose end is found as one character.
            const qsizetype end = close.size() == 1 ? Find(xml, close.front(), open + from)
                                                    : xml.indexOf(close, open + from);
            if (end < 0) return -1;
            if (end - open > kMaxXmlRun) throw CellTooLong(0);
            return end + close.size();
        };
        switch (rest.front()) {
        case '!':
            if (rest.startsWith("!--")) return skipTo("-->", 4);
            if (rest.startsWith("![CDATA[")) return skipTo("]]>", 9);
            return skipTo(">", 2);
        case '?':
            return skipTo("?>", 2);
        case '/': {
            const qsizetype end = skipTo(">", 2);
            if (end >= 0) --depth_;
            return end;
        }
        default:
            break;
        }
        // A start tag runs to the first '>' outside its quoted attribute values.
        const qsizetype i = TagEnd(xml.data(), open + 1, xml.size());
        if (i - open > kMaxXmlRun) throw CellTooLong(0);
        if (i >= xml.size()) return -1;
        if (xml.at(i - 1) != '/' && ++depth_ > kMaxXmlDepth) throw ImportError(kTooDeep);
        return i + 1;
    }

    QByteArray pending_;
    qsizetype text_ = 0;
    int depth_ = 0;
};

// One member of a zip package, unpacked as the XML parser asks for it, its shape checked on
// the way. A refusal cannot be thrown through the parser: the member then stops giving bytes
// and keeps the refusal for XmlSource to throw.
class MemberDevice : public QIODevice {
public:
    explicit MemberDevice(zip_file_t* file) : file_(file) { open(QIODevice::ReadOnly); }
    ~MemberDevice() override { zip_fclose(file_); }
    MemberDevice(const MemberDevice&) = delete;
    MemberDevice& operator=(const MemberDevice&) = delete;

    bool isSequential() const override { return true; }
    const std::optional<ImportError>& refusal() const { return refusal_; }
    bool damaged() const { return damaged_; }
    qint64 unpacked() const { return unpacked_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (refusal_ || damaged_) return -1;
        const zip_int64_t got = zip_fread(file_, data, zip_uint64_t(max));
        if (got < 0) {
            damaged_ = true;
            return -1;
        }
        try {
            shape_.feed(QByteArrayView(data, qsizetype(got)));
        } catch (const ImportError& e) {
            refusal_ = e;
            return -1;
        }
        unpacked_ += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* file_;
    XmlShape shape_;
    std::optional<ImportError> refusal_;
    bool damaged_ = false;
    qint64 unpacked_ = 0;
};

// The XML of one member, read as it is unpacked. Its prolog is read at once: no spreadsheet
// program writes a DTD into the XML of a workbook or an OpenDocument file, and the entities
// one declares can blow a few kilobytes up into gigabytes of text, so a DTD met there refuses
// the file before any entity is used. The reader is left on the first element.
class XmlSource {
public:
    XmlSource(zip_file_t* file, qint64 size) : device_(file), size_(size) {
        xml.setDevice(&device_);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isDTD()) throw ImportError(kDtdRefused);
            if (xml.isStartElement()) break;
        }
        if (device_.refusal()) throw *device_.refusal();
    }
    XmlSource(const XmlSource&) = delete;
    XmlSource& operator=(const XmlSource&) = delete;

    // At the end of the reading: the refusal of the shape check, or a fault of the XML.
    void check() const {
        if (device_.refusal()) throw *device_.refusal();
        if (device_.damaged() || xml.hasError()) throw ImportError(kNotASheet);
    }
    // How far the unpacking has come, and its whole size.
    qint64 unpacked() const { return device_.unpacked(); }
    qint64 size() const { return size_; }

private:
    MemberDevice device_;
    qint64 size_;

public:
    QXmlStreamReader xml;
};

// A zip package opened with libzip, from disk or from memory; nothing when it is no zip.
zip_t* OpenZip(const SheetFile& file) {
    zip_t* zip = nullptr;
    if (file.inMemory) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(
            file.bytes.constData(), zip_uint64_t(file.bytes.size()), 0, &error);
        if (source) {
            zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!zip) zip_source_free(source);
        }
        zip_error_fini(&error);
    } else {
        int code = 0;
        zip = zip_open(QFile::encodeName(file.path).constData(), ZIP_RDONLY, &code);
    }
    return zip;
}

// A member unpacked on a thread of its own, a few blocks ahead of its reader. Unpacking is
// about a third of the work of reading a workbook's sheet, and the other processor has time
// for it: while the file is checked it has nothing else to do, and during the import the
// saving waits on the reading. The thread has a handle on the package of its own, since
// libzip's handles are not to be used by two threads at once.
class UnpackedAhead {
public:
    // Takes both: the member opened in the package `zip`, which nothing else uses.
    UnpackedAhead(zip_t* zip, zip_file_t* file)
        : zip_(zip), file_(file), thread_([this] { unpack(); }) {}
    ~UnpackedAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        zip_fclose(file_);
        zip_discard(zip_);
    }
    UnpackedAhead(const UnpackedAhead&) = delete;
    UnpackedAhead& operator=(const UnpackedAhead&) = delete;

    // Up to `room` bytes of the member into `into`; 0 at its end. Throws ImportError where
    // the package is damaged (a bad block, a checksum that does not match).
    qsizetype read(char* into, qsizetype room) {
        while (at_ == current_.size) {
            std::unique_lock lock(mutex_);
            if (!current_.bytes.empty()) empty_.push_back(std::move(current_.bytes));
            current_ = {};
            at_ = 0;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !full_.empty() || done_; });
            if (full_.empty()) {
                if (failed_) throw ImportError(kNotASheet);
                return 0;
            }
            current_ = std::move(full_.front());
            full_.pop_front();
        }
        const qsizetype n = std::min(room, current_.size - at_);
        std::memcpy(into, current_.bytes.data() + at_, size_t(n));
        at_ += n;
        return n;
    }

private:
    static constexpr qsizetype kBlock = qsizetype(256) << 10;
    static constexpr size_t kAhead = 4;

    struct Block {
        std::vector<char> bytes;
        qsizetype size = 0;
    };

    void unpack() {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return full_.size() < kAhead || stop_; });
                if (stop_) return;
                if (!empty_.empty()) {
                    block.bytes = std::move(empty_.back());
                    empty_.pop_back();
                }
            }
            block.bytes.resize(size_t(kBlock));
            const zip_int64_t got = zip_fread(file_, block.bytes.data(), zip_uint64_t(kBlock));
            const std::lock_guard lock(mutex_);
            if (got <= 0) {
                failed_ = got < 0;
                done_ = true;
                changed_.notify_all();
                return;
            }
            block.size = qsizetype(got);
            full_.push_back(std::move(block));
            changed_.notify_all();
        }
    }

    zip_t* zip_;
    zip_file_t* file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> full_;
    std::vector<std::vector<char>> empty_;
    bool stop_ = false;
    bool done_ = false;
    bool failed_ = false;
    // The reader's own: the block it reads from, and how far.
    Block current_;
    qsizetype at_ = 0;
    // Last, so that everything above is there before the unpacking starts.
    std::thread thread_;
};

// The XML of the worksheet or the shared texts, read with XmlPull as a thread of its own
// unpacks it (UnpackedAhead). The
// parser holds it to the same shape XmlSource checks on the bytes (how deep the elements
// nest, how long a text or tag runs on) as it reads. The prolog is read at once, a DTD
// refusing the file, and the reader left on the first element. XmlPull's refusals reach the
// caller as XmlPullError, for Refused() to word.
class PulledXml {
public:
    PulledXml(std::unique_ptr<UnpackedAhead> ahead, qint64 size)
        : ahead_(std::move(ahead)), size_(size),
          xml([this](char* into, qsizetype room) { return unpack(into, room); }, kMaxXmlDepth,
              kMaxXmlRun) {
        while (!xml.atEnd())
            if (xml.readNext() == XmlPull::StartElement) break;
    }
    PulledXml(const PulledXml&) = delete;
    PulledXml& operator=(const PulledXml&) = delete;

    // At the end of the reading, which must have come to the end of the XML.
    void check() const {
        if (!xml.atEnd()) throw ImportError(kNotASheet);
    }
    qint64 unpacked() const { return unpacked_; }
    qint64 size() const { return size_; }

private:
    qsizetype unpack(char* into, qsizetype room) {
        const qsizetype got = ahead_->read(into, room);
        unpacked_ += got;
        return got;
    }

    std::unique_ptr<UnpackedAhead> ahead_;
    qint64 size_;
    qint64 unpacked_ = 0;

public:
    XmlPull xml;
};

// What XmlPull's refusal tells the user.
ImportError Refused(const XmlPullError& e) {
    switch (e.kind) {
    case XmlPullError::Dtd:
        return ImportError(kDtdRefused);
    case XmlPullError::TooDeep:
        return ImportError(kTooDeep);
    case XmlPullError::TooLong:
        return CellTooLong(0);
    case XmlPullError::Malformed:
        break;
    }
    return ImportError(kNotASheet);
}

// A zip package read with libzip, from disk or from memory. (QuaZip cannot live in the same
// program as minizip-based code: both carry the same function names.)
class Package {
public:
    explicit Package(const SheetFile& file) : file_(file), zip_(OpenZip(file_)) {
        if (!zip_) throw ImportError(kNotASheet);
    }
    ~Package() { zip_discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // A member's XML, to be read as it is unpacked, or nothing when the package has no such
    // member.
    std::unique_ptr<XmlSource> open(const QString& name) {
        const std::optional<qint64> size = weigh(name);
        if (!size) return nullptr;
        return std::make_unique<XmlSource>(openMember(zip_, name), *size);
    }
    // The same for the worksheet and the shared texts, the bulk of a workbook, read with the
    // faster XmlPull and unpacked on a thread of their own, in a handle of the package of
    // its own.
    std::unique_ptr<PulledXml> pull(const QString& name) {
        const std::optional<qint64> size = weigh(name);
        if (!size) return nullptr;
        zip_t* own = OpenZip(file_);
        if (!own) throw ImportError(kNotASheet);
        zip_file_t* file = nullptr;
        try {
            file = openMember(own, name);
        } catch (...) {
            zip_discard(own);
            throw;
        }
        return std::make_unique<PulledXml>(std::make_unique<UnpackedAhead>(own, file), *size);
    }
    std::unique_ptr<PulledXml> requirePulled(const QString& name) {
        std::unique_ptr<PulledXml> out = pull(name);
        if (!out) throw ImportError(kNotASheet);
        return out;
    }
    std::unique_ptr<XmlSource> require(const QString& name) {
        std::unique_ptr<XmlSource> out = open(name);
        if (!out) throw ImportError(kNotASheet);
        return out;
    }

private:
    // A member's size, once weighed against the limits and counted; nothing when the
    // package has no such member.
    std::optional<qint64> weigh(const QString& name) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip_, name.toUtf8().constData(), 0, &stat) != 0) return std::nullopt;
        if (!(stat.valid & ZIP_STAT_SIZE)) throw ImportError(kNotASheet);
        // Every member read counts: a workbook can spread its bulk over the shared texts,
        // the styles and the sheet.
        if (stat.size > zip_uint64_t(kMaxUnpacked - unpacked_)) throw ImportError(kTooMuchUnpacked);
        if (stat.size > zip_uint64_t(kRatioFloor) &&
            (!(stat.valid & ZIP_STAT_COMP_SIZE) ||
             stat.size / zip_uint64_t(kMaxRatio) > stat.comp_size))
            throw ImportError(kPackedTooTight);
        unpacked_ += qint64(stat.size);
        return qint64(stat.size);
    }
    // The member weighed, opened for unpacking in `zip` (the package's own handle, or one of
    // a member's thread).
    static zip_file_t* openMember(zip_t* zip, const QString& name) {
        zip_file_t* file = zip_fopen(zip, name.toUtf8().constData(), 0);
        if (!file) throw ImportError(kNotASheet);
        return file;
    }

    qint64 unpacked_ = 0;
    // Kept for the package's own handles and for a member's thread to open its own; a file
    // in memory is read in place, so its bytes stay here.
    SheetFile file_;
    zip_t* zip_ = nullptr;
};

// The first sheet's rows, handed on as they are made: cells placed by column, rows kept only
// when they hold something. A text past the last column or row, or more cells than
// kMaxCells, refuses the file; a sink that asks to stop ends the reading.
class SheetBuilder {
public:
    struct Stopped {};

    explicit SheetBuilder(const RowSink& sink) : sink_(sink) {}

    void startRow(qint64 line) {
        line_ = line;
        row_ = SheetRow{};
    }
    // A cell's text and, for a number, what its format shows when that is another text.
    void setCell(qint64 column, const QString& text, const std::optional<QString>& shown = {}) {
        if (text.isEmpty()) return;
        if (text.size() > kMaxCellText) throw CellTooLong(line_);
        CheckColumn(column);
        QStringList& cells = row_.cells;
        while (cells.size() < column)
            cells << QString();
        if (cells.size() == column)
            cells << text;
        else
            cells[column] = text;
        if (shown && *shown != text)
            row_.shown[int(column)] = *shown;
        else
            row_.shown.erase(int(column));
    }
    void setNoResult(qint64 column) {
        CheckColumn(column);
        row_.noResult.push_back(int(column));
    }
    void endRow() { hand(line_, std::move(row_)); }
    // A row made elsewhere, for a row the file repeats.
    void putRow(qint64 line, const SheetRow& row) { hand(line, row); }
    const SheetRow& row() const { return row_; }
    bool empty() const { return rows_ == 0; }
    // The rows handed on so far.
    qint64 handed() const { return rows_; }

private:
    void hand(qint64 line, SheetRow row) {
        if (rows_ > 0 && AllEmpty(row.cells) && row.noResult.empty()) return;
        if (line < 1 || line > kMaxRows) throw ImportError(kNotASheet);
        if (rows_ > kMaxSheetRows) throw TooManyRows();
        cellCount_ += row.cells.size() + qsizetype(row.noResult.size());
        if (cellCount_ > kMaxCells)
            throw ImportError(QStringLiteral(
                "Il primo foglio del file è troppo grande per essere importato: contiene più di "
                "10 milioni di celle."));
        ++rows_;
        row.line = int(line);
        if (!sink_(std::move(row))) throw Stopped{};
    }

    static void CheckColumn(qint64 column) {
        if (column < 0 || column >= kMaxColumns) throw ImportError(kNotASheet);
    }

    const RowSink& sink_;
    qint64 rows_ = 0;
    qint64 line_ = 0;
    SheetRow row_;
    qint64 cellCount_ = 0;
};

// Follows the reading of a file: heard each time the share read moves on by a percent, so a
// large file keeps the window alive and can be called off, and a small one costs nothing.
class ReadWatch {
public:
    ReadWatch(const SheetProgress& progress, qint64 total)
        : progress_(progress), total_(std::max<qint64>(total, 1)) {}
    void at(qint64 done) {
        if (!progress_) return;
        done = std::clamp<qint64>(done, 0, total_);
        const qint64 percent = done * 100 / total_;
        if (percent == heard_) return;
        heard_ = percent;
        if (!progress_(done, total_)) throw ReadCalledOff{};
    }
    void end() { at(total_); }

private:
    const SheetProgress& progress_;
    qint64 total_;
    qint64 heard_ = -1;
};

// The end of a sheet's XML: read whole and without fault, and holding its heading row.
template <typename Source>
void SheetRead(const Source& source, SheetBuilder& builder, ReadWatch& watch) {
    source.check();
    if (builder.empty())
        throw ImportError(QStringLiteral("Il primo foglio del file è vuoto: manca la riga delle "
                                         "intestazioni."));
    watch.end();
}

QString DateText(const QDate& date) {
    return date.isValid() ? archive::DayText(date) : QString();
}

// ---------------------------------------------------------------------------------------
// Workbooks

// "_x000D_" and its kind stand for characters XML cannot carry.
QString UnescapeOoxml(const QString& text) {
    // Nearly every text has no "_x" at all, seen from its underscores alone.
    bool escaped = false;
    for (qsizetype at = text.indexOf(QLatin1Char('_')); at >= 0 && !escaped;
         at = text.indexOf(QLatin1Char('_'), at + 1))
        escaped = at + 1 < text.size() && text.at(at + 1) == QLatin1Char('x');
    if (!escaped) return text;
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
QString RichText(XmlPull& xml) {
    QString out;
    // Short enough to be kept without an allocation ("is", "si").
    const std::string outer(xml.name().data(), size_t(xml.name().size()));
    int skip = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.isNamed("rPh")) ++skip;
            if (xml.isNamed("t") && skip == 0) {
                // Nearly always the one run of the cell's text: taken as it is read.
                if (out.isEmpty())
                    out = xml.readElementText(true);
                else
                    out += xml.readElementText(true);
                if (out.size() > kMaxCellText) throw CellTooLong(0);
            }
        } else if (xml.isEndElement()) {
            if (xml.isNamed("rPh")) --skip;
            if (xml.isNamed(QByteArrayView(outer.data(), qsizetype(outer.size())))) break;
        }
    }
    return UnescapeOoxml(out);
}

// The workbook's shared texts, kept end to end in one string: a workbook of many cards has
// one for nearly every cell, and a string each would cost several times their text.
class SharedTexts {
public:
    void add(const QString& text) {
        pool_ += text;
        ends_.push_back(pool_.size());
    }
    qsizetype size() const { return qsizetype(ends_.size()); }
    QString at(qsizetype i) const {
        const qsizetype start = i == 0 ? 0 : ends_[size_t(i - 1)];
        return pool_.sliced(start, ends_[size_t(i)] - start);
    }

private:
    QString pool_;
    std::vector<qsizetype> ends_;
};

// The workbook's shared texts; `read` hears how far into the XML the reading has come.
SharedTexts ReadSharedTexts(PulledXml& source, const std::function<void(qint64)>& read) {
    SharedTexts strings;
    XmlPull& xml = source.xml;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.isNamed("si")) {
            if (strings.size() >= kMaxSharedStrings)
                throw ImportError(QStringLiteral(
                    "Il file contiene più di 2.000.000 di testi condivisi tra le celle, il "
                    "massimo che il programma legge: dividerlo in più file e importarli uno "
                    "alla volta."));
            strings.add(RichText(xml));
            read(source.unpacked());
        }
    }
    source.check();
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

// The digits of a magnitude rounded to `decimals` places, halves away from zero, from the
// fifteen significant digits a spreadsheet keeps of a number (so 2.675 rounds up, as it
// shows it, though its binary value lies just below): the whole part without leading zeros
// ("" for none) and exactly `decimals` decimals.
std::pair<QString, QString> RoundedDigits(double magnitude, int decimals) {
    // A whole number below 10^15 has all its digits among the fifteen kept and nothing to
    // round: the same digits, without the costlier exponent form.
    if (magnitude == std::floor(magnitude) && magnitude < 1e15)
        return {magnitude == 0 ? QString() : QString::number(qint64(magnitude)),
                QString(decimals, QLatin1Char('0'))};
    const QString e = QString::number(magnitude, 'e', 14);
    const qsizetype mark = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(mark);
    digits.remove(QLatin1Char('.'));
    // The point stands after `point` digits of `digits`.
    qsizetype point = e.mid(mark + 1).toInt() + 1;
    if (point < 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    }
    const qsizetype keep = point + decimals;
    if (digits.size() < keep) digits += QString(keep - digits.size(), QLatin1Char('0'));
    const bool up = digits.size() > keep && digits.at(keep) >= QLatin1Char('5');
    digits.truncate(keep);
    if (up) {
        qsizetype i = keep - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i < 0) {
            digits.prepend(QLatin1Char('1'));
            ++point;
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
        }
    }
    QString whole = digits.left(point);
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    return {whole, digits.mid(point)};
}

// One piece of a format code's section.
struct CodePiece {
    enum Kind { Literal, Digit, Point, Comma, General } kind;
    QString text; // the literal's text, or the digit placeholder: '0', '#' or '?'
};

// The sections of a format code: positive; negative; zero; text.
QStringList CodeSections(const QString& code) {
    QStringList sections{QString()};
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"') && !bracket)
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('['))
            bracket = true;
        else if (!quoted && c == QLatin1Char(']'))
            bracket = false;
        if (!quoted && !bracket && c == QLatin1Char('\\') && i + 1 < code.size()) {
            sections.last() += c;
            sections.last() += code.at(++i);
            continue;
        }
        if (!quoted && !bracket && c == QLatin1Char(';'))
            sections << QString();
        else
            sections.last() += c;
    }
    return sections;
}

// The pieces of one section, with how many times the number is multiplied by 100 (a "%")
// and divided by 1000 (a comma after the last digit); nothing for what this reading does
// not know: fractions, exponents, conditions, dates and times, the text placeholder.
struct SectionPieces {
    std::vector<CodePiece> pieces;
    int percents = 0;
    int thousandths = 0;
    bool grouped = false;
};

std::optional<SectionPieces> ReadSection(const QString& section) {
    SectionPieces out;
    auto literal = [&](const QString& text) { out.pieces.push_back({CodePiece::Literal, text}); };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        const char a = c.unicode() < 0x80 ? char(c.unicode()) : '\0';
        switch (a) {
        case '"': {
            const qsizetype close = section.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0) return std::nullopt;
            literal(section.mid(i + 1, close - i - 1));
            i = close;
            break;
        }
        case '\\':
            if (i + 1 < section.size()) literal(section.at(++i));
            break;
        case '_': // room as wide as the next character: a blank
            ++i;
            literal(QStringLiteral(" "));
            break;
        case '*': // the next character repeated to fill the cell: nothing in a text
            ++i;
            break;
        case '[': {
            const qsizetype close = section.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) return std::nullopt;
            const QString inside = section.mid(i + 1, close - i - 1);
            i = close;
            if (inside.startsWith(QLatin1Char('$'))) {
                // A currency with its locale, "[$€-410]": the symbol is what shows.
                literal(inside.mid(1).section(QLatin1Char('-'), 0, 0));
                break;
            }
            static const QStringList colours = {"black",   "blue", "cyan",  "green",
                                                "magenta", "red",  "white", "yellow"};
            if (colours.contains(inside.toLower()) ||
                inside.startsWith(QLatin1String("color"), Qt::CaseInsensitive))
                break;
            return std::nullopt; // a condition or an elapsed time
        }
        case '0':
        case '#':
        case '?':
            out.pieces.push_back({CodePiece::Digit, QString(c)});
            break;
        case '.':
            out.pieces.push_back({CodePiece::Point, {}});
            break;
        case ',':
            out.pieces.push_back({CodePiece::Comma, {}});
            break;
        case '%':
            ++out.percents;
            literal(QStringLiteral("%"));
            break;
        case 'G':
        case 'g':
            if (section.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
            out.pieces.push_back({CodePiece::General, {}});
            i += 6;
            break;
        case '$':
        case '-':
        case '+':
        case '(':
        case ')':
        case ':':
        case '!':
        case '^':
        case '&':
        case '\'':
        case '~':
        case '{':
        case '}':
        case '<':
        case '>':
        case '=':
        case ' ':
            literal(c);
            break;
        case '\0': // past ASCII: "€", a no-break space
            literal(c);
            break;
        default: // letters (dates, times, exponents), "/" (fractions), "@" (text)
            return std::nullopt;
        }
    }

    // A comma between digit placeholders groups the thousands; one after the whole part's
    // last placeholder divides by a thousand.
    int points = 0;
    std::vector<CodePiece> kept;
    for (size_t k = 0; k < out.pieces.size(); ++k) {
        const CodePiece& p = out.pieces[k];
        if (p.kind == CodePiece::Point && ++points > 1) return std::nullopt;
        if (p.kind != CodePiece::Comma) {
            kept.push_back(p);
            continue;
        }
        bool digitBefore = false;
        for (const CodePiece& q : kept)
            digitBefore = digitBefore || q.kind == CodePiece::Digit;
        size_t next = k + 1;
        while (next < out.pieces.size() && out.pieces[next].kind == CodePiece::Comma)
            ++next;
        const bool digitNext =
            next < out.pieces.size() && out.pieces[next].kind == CodePiece::Digit;
        if (!digitBefore || points > 0) return std::nullopt;
        if (digitNext) {
            out.grouped = true;
        } else {
            ++out.thousandths;
        }
    }
    out.pieces = std::move(kept);
    return out;
}

// A format code read once for every cell of its styles: the pieces of each section, nothing
// for a section this reading cannot show; no section at all for the general format.
using FormatCode = std::vector<std::optional<SectionPieces>>;

FormatCode ReadFormatCode(const QString& code) {
    FormatCode out;
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return out;
    for (const QString& section : CodeSections(code))
        out.push_back(ReadSection(section));
    return out;
}

// What a digit placeholder shows where the number has no digit for it: a zero ("0"), a
// blank ("?") or nothing ("#").
QString UnfilledPlace(const QString& placeholder) {
    if (placeholder == QLatin1String("0")) return QStringLiteral("0");
    if (placeholder == QLatin1String("?")) return QStringLiteral(" ");
    return {};
}

// A number as a workbook's format code shows it, for the codes shops use: zero padding
// ("00000"), fixed and optional decimals ("0.00", "0.0#"), thousands ("#,##0"), percent,
// texts and currency symbols around or among the digits, sections for negatives and zero.
// The marks are the Italian ones the user sees (1.234,50). Nothing for what it cannot
// show: fractions, exponents, conditions, times; the number's own text then stands.
std::optional<QString> ShownThroughCode(double value, const FormatCode& code) {
    if (code.empty() || !std::isfinite(value) || std::fabs(value) >= 1e15) return std::nullopt;
    size_t section = 0;
    bool sign = value < 0;
    if (value < 0 && code.size() >= 2) {
        section = 1;
        sign = false; // the negative section writes its own sign, or brackets
    } else if (value == 0 && code.size() >= 3) {
        section = 2;
    }
    const std::optional<SectionPieces>& read = code[section];
    if (!read) return std::nullopt;

    double magnitude = std::fabs(value);
    for (int i = 0; i < read->percents; ++i)
        magnitude *= 100;
    for (int i = 0; i < read->thousandths; ++i)
        magnitude /= 1000;
    int wholePlaces = 0;
    int decimals = 0;
    bool general = false;
    bool afterPoint = false;
    bool literalAmongWhole = false;
    for (const CodePiece& p : read->pieces) {
        if (p.kind == CodePiece::Point) afterPoint = true;
        if (p.kind == CodePiece::General) general = true;
        if (p.kind != CodePiece::Digit) {
            if (p.kind == CodePiece::Literal && !afterPoint && wholePlaces > 0)
                literalAmongWhole = true;
            continue;
        }
        if (literalAmongWhole && !afterPoint && read->grouped) return std::nullopt;
        (afterPoint ? decimals : wholePlaces)++;
    }
    if (general && wholePlaces + decimals > 0) return std::nullopt;

    const auto [whole, fraction] = RoundedDigits(magnitude, decimals);
    // The whole part's digits by placeholder, from the left: each takes one digit from the
    // right, the first all those left over; a placeholder past the digits shows a zero
    // ("0"), nothing ("#") or a blank ("?").
    std::vector<QString> wholeTexts(static_cast<size_t>(wholePlaces));
    {
        QString digits = whole;
        for (int k = wholePlaces - 1; k >= 0; --k) {
            QString& t = wholeTexts[size_t(k)];
            if (!digits.isEmpty()) {
                t = k == 0 ? digits : digits.right(1);
                digits.chop(t.size());
            }
        }
    }
    // Grouped, the whole part is one run of digits with a point every three.
    QString groupedWhole;
    if (read->grouped) {
        QString run;
        int k = 0;
        for (const CodePiece& p : read->pieces) {
            if (p.kind == CodePiece::Point) break;
            if (p.kind != CodePiece::Digit) continue;
            const QString& t = wholeTexts[size_t(k++)];
            run += t.isEmpty() ? UnfilledPlace(p.text) : t;
        }
        qsizetype firstDigit = 0;
        while (firstDigit < run.size() && !run.at(firstDigit).isDigit())
            ++firstDigit;
        for (qsizetype at = run.size() - 3; at > firstDigit; at -= 3)
            run.insert(at, QLatin1Char('.'));
        groupedWhole = run;
    }
    // Decimals past the last non-zero one go where the placeholder lets them: a "#" shows
    // nothing, a "?" a blank; a "0" keeps its zero.
    std::vector<QString> decimalTexts(static_cast<size_t>(decimals));
    {
        QStringList kinds;
        bool after = false;
        for (const CodePiece& p : read->pieces) {
            if (p.kind == CodePiece::Point) after = true;
            if (after && p.kind == CodePiece::Digit) kinds << p.text;
        }
        bool trailing = true;
        for (int k = decimals - 1; k >= 0; --k) {
            const QChar d = fraction.at(k);
            if (trailing && d == QLatin1Char('0') && kinds[k] != QLatin1String("0")) {
                decimalTexts[size_t(k)] = UnfilledPlace(kinds[k]);
                continue;
            }
            trailing = false;
            decimalTexts[size_t(k)] = d;
        }
    }

    QString out = sign ? QStringLiteral("-") : QString();
    int wholeAt = 0;
    int decimalAt = 0;
    bool pointSeen = false;
    for (const CodePiece& p : read->pieces) {
        switch (p.kind) {
        case CodePiece::Literal:
            out += p.text;
            break;
        case CodePiece::General:
            out += DecimalCellText(magnitude);
            break;
        case CodePiece::Point:
            // Without a whole placeholder the whole part still shows before the mark.
            if (wholePlaces == 0) out += whole;
            out += QLatin1Char(',');
            pointSeen = true;
            break;
        case CodePiece::Digit:
            if (pointSeen) {
                out += decimalTexts[size_t(decimalAt++)];
            } else if (read->grouped) {
                if (wholeAt++ == 0) out += groupedWhole;
            } else {
                const QString& t = wholeTexts[size_t(wholeAt++)];
                out += t.isEmpty() ? UnfilledPlace(p.text) : t;
            }
            break;
        case CodePiece::Comma:
            break;
        }
    }
    return out;
}

// A cell style's number format: the kind of number it shows and its code read ("00000",
// "#,##0.00 \"€\""), shared by the styles that use it.
struct NumberStyle {
    NumberLook look = NumberLook::Plain;
    std::shared_ptr<const FormatCode> code;
};

NumberStyle StyleOfCode(const QString& code) {
    return {LookOfCode(code), std::make_shared<const FormatCode>(ReadFormatCode(code))};
}

// The formats every workbook has without writing them down: the dates, and the numbers a
// code shows otherwise than as the general format.
const QHash<int, NumberStyle>& BuiltInStyles() {
    static const QHash<int, NumberStyle> styles = [] {
        QHash<int, NumberStyle> s;
        for (int id = 14; id <= 22; ++id)
            s[id] = {NumberLook::Date, {}};
        for (int id : {27, 30, 36, 45, 46, 47, 50, 57})
            s[id] = {NumberLook::Date, {}};
        const std::pair<int, const char*> codes[] = {
            {1, "0"},
            {2, "0.00"},
            {3, "#,##0"},
            {4, "#,##0.00"},
            {9, "0%"},
            {10, "0.00%"},
            {37, "#,##0 ;(#,##0)"},
            {38, "#,##0 ;[Red](#,##0)"},
            {39, "#,##0.00;(#,##0.00)"},
            {40, "#,##0.00;[Red](#,##0.00)"},
        };
        for (const auto& [id, code] : codes)
            s[id] = StyleOfCode(QString::fromLatin1(code));
        return s;
    }();
    return styles;
}

// What each cell style does to a number: the built-in formats and the workbook's own.
std::vector<NumberStyle> NumberStyles(Package& package) {
    std::vector<NumberStyle> styles;
    const std::unique_ptr<XmlSource> source = package.open(QStringLiteral("xl/styles.xml"));
    if (!source) return styles;
    QHash<int, NumberStyle> formats = BuiltInStyles();
    QXmlStreamReader& xml = source->xml;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt")) {
                formats[xml.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    StyleOfCode(xml.attributes().value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                styles.push_back(
                    formats.value(xml.attributes().value(QLatin1String("numFmtId")).toInt()));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    source->check();
    return styles;
}

// The workbook's first worksheet, as the workbook and its relations name it, and the day
// its date serials count from.
struct WorkbookFacts {
    QString sheetMember;
    // Day 0 of the serials: 30 December 1899 (so that 1 March 1900 is 61, as the
    // spreadsheets count it), or 1 January 1904 in a workbook set to the 1904 date system
    // (an old Mac workbook, or one saved so).
    QDate firstDay{1899, 12, 30};
};

WorkbookFacts ReadWorkbook(Package& package) {
    WorkbookFacts facts;
    QString id;
    {
        const std::unique_ptr<XmlSource> source =
            package.require(QStringLiteral("xl/workbook.xml"));
        QXmlStreamReader& xml = source->xml;
        while (!xml.atEnd() && id.isEmpty()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString date1904 =
                    xml.attributes().value(QLatin1String("date1904")).toString();
                if (date1904 == QLatin1String("true") || date1904 == QLatin1String("1"))
                    facts.firstDay = QDate(1904, 1, 1);
            } else if (xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id")) id = a.value().toString();
            }
        }
        source->check();
    }
    facts.sheetMember = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!id.isEmpty()) {
        const std::unique_ptr<XmlSource> source =
            package.require(QStringLiteral("xl/_rels/workbook.xml.rels"));
        QXmlStreamReader& xml = source->xml;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Id")) == id) {
                const QString target = xml.attributes().value(QLatin1String("Target")).toString();
                facts.sheetMember = target.startsWith(QLatin1Char('/'))
                                        ? target.mid(1)
                                        : QStringLiteral("xl/") + target;
                return facts;
            }
        }
        source->check();
    }
    return facts;
}

// "BC12" -> 54 (0-based column), or -1. A column past the last one reads as kMaxColumns.
qint64 ColumnOfReference(QByteArrayView reference) {
    qint64 column = 0;
    int letters = 0;
    for (char c : reference) {
        if (c >= 'A' && c <= 'Z') {
            column = std::min<qint64>(column * 26 + (c - 'A' + 1), kMaxColumns + 1);
            ++letters;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

// An attribute's whole number as QString::toInt reads it: 0 when it has none, or none that
// fits an int.
int IntAttribute(const XmlPull& xml, QByteArrayView name, QByteArray& value) {
    if (!xml.attribute(name, value)) return 0;
    // Nearly always a few plain digits, read without a string made for them.
    if (!value.isEmpty() && value.size() <= 9) {
        int n = 0;
        bool digits = true;
        for (char c : value) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (digits) return n;
    }
    return QString::fromUtf8(value).toInt();
}

// A number cell's value as QString::toDouble reads it. The plain decimals every program
// writes ("12", "-0.25") are read straight from their bytes, to the same double: both
// readings round correctly.
double CellNumber(const QByteArray& value, bool* ok) {
    const char* begin = value.constData();
    const char* end = begin + value.size();
    const char* p = begin;
    if (p < end && *p == '-') ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    bool plain = p > digits && value.size() <= 40;
    if (plain && p < end && *p == '.') {
        const char* decimals = ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        plain = p > decimals;
    }
    if (plain && p == end) {
        double number = 0;
        const std::from_chars_result read = std::from_chars(begin, end, number);
        if (read.ec == std::errc() && read.ptr == end) {
            *ok = true;
            return number;
        }
    }
    return QString::fromUtf8(value).toDouble(ok);
}

// A number cell's value as the workbook writes it ("334.59") is already DecimalCellText's
// text but for its comma, when it is a decimal of at most fifteen significant digits with no
// zeros it does not need, between 0.0001 and 10^15: fifteen digits come back whole through a
// double, and that is the range written without an exponent. Nothing otherwise.
std::optional<QString> WrittenDecimalCell(QByteArrayView v) {
    qsizetype i = v.startsWith('-') ? 1 : 0;
    const qsizetype start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    const qsizetype whole = i - start;
    if (whole == 0 || (whole > 1 && v[start] == '0') || i == v.size() || v[i] != '.')
        return std::nullopt; // whole numbers have a quicker way of their own
    const qsizetype point = i++;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    const qsizetype decimals = i - point - 1;
    if (i != v.size() || decimals == 0 || v.back() == '0') return std::nullopt;
    qsizetype significant = whole + decimals;
    if (whole == 1 && v[start] == '0') {
        // 0.000123: the zeros after the point are not significant, and past three of them
        // the number is written with an exponent.
        qsizetype zeros = 0;
        while (v[point + 1 + zeros] == '0')
            ++zeros;
        if (zeros > 3) return std::nullopt;
        significant = decimals - zeros;
    }
    if (significant > 15) return std::nullopt;
    QString out = QString::fromLatin1(v);
    out[point] = QLatin1Char(',');
    return out;
}

QString NumberCell(double value, NumberLook look, const QDate& firstDay) {
    switch (look) {
    case NumberLook::Date:
        // A serial before the sheets' first day or past the year 9999 is no date a
        // spreadsheet shows: the number stays a number.
        if (value >= 0 && value < double(firstDay.daysTo(QDate(10000, 1, 1))))
            return DateText(firstDay.addDays(qint64(std::floor(value))));
        break;
    case NumberLook::Percent:
        return DecimalCellText(value * 100);
    case NumberLook::Plain:
        break;
    }
    return DecimalCellText(value);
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

std::optional<QString> UnreadSpreadsheetMessage(const QString& path) {
    // What each kind of file is, in the words of the message.
    struct Kind {
        const char* extension;
        const char* what;
    };
    static const Kind kinds[] = {
        {"xls", "è nel vecchio formato di Excel"},
        {"xlt", "è un modello nel vecchio formato di Excel"},
        {"xlsm", "è una cartella di lavoro di Excel con macro"},
        {"xltm", "è un modello di Excel con macro"},
        {"xltx", "è un modello di Excel"},
        {"xlsb", "è nel formato binario di Excel"},
        {"ots", "è un modello di foglio di calcolo OpenDocument"},
        {"fods", "è un foglio di calcolo OpenDocument in un solo file XML"},
        {"sxc", "è nel vecchio formato di OpenOffice"},
        {"gnumeric", "è un documento di Gnumeric"},
        {"et", "è un documento di WPS Office"},
        {"numbers", "è un documento di Numbers (Apple)"},
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const Kind& k : kinds) {
        if (suffix != QLatin1String(k.extension)) continue;
        const QString how =
            suffix == QLatin1String("numbers")
                ? QStringLiteral("aprirlo in Numbers ed esportarlo come Excel (.xlsx)")
                : QStringLiteral("aprirlo nel foglio di calcolo e salvarlo come .xlsx (Cartella "
                                 "di lavoro di Excel) o .ods");
        return QStringLiteral("Il file .%1 %2, che il programma non legge: %3, poi importare "
                              "quel file.")
            .arg(suffix, QString::fromUtf8(k.what), how);
    }
    return std::nullopt;
}

void CheckImportFileSize(qint64 size) {
    if (size > kMaxImportFileBytes)
        throw ImportError(QStringLiteral(
            "Il file è troppo grande per essere importato: supera i 64 MB, il massimo che il "
            "programma legge. Dividerlo in più file e importarli uno alla volta."));
}

QString DecimalCellText(double value) {
    // Fifteen significant digits, as the card writes computed amounts: the binary tail of a
    // decimal like 12.1 never shows, and a whole number is written as it is.
    return archive::FormatDecimal(value);
}

namespace {

// The bytes of a CSV file read and decoded a piece at a time.
constexpr qint64 kCsvPiece = qint64(1) << 20;

const QString kEmptyFile = QStringLiteral("Il file è vuoto: manca la riga delle intestazioni.");

// Reads a CSV file row by row from `in`, which must be open and able to seek back to its start:
// it is read once for its code page, then again for its rows.
bool ReadCsvRows(QIODevice& in, const std::function<bool(const QString&)>& known,
                 const RowSink& sink, const SheetProgress& progress, qint64 wholeRows = -1) {
    const qint64 total = in.size();
    const auto fail = [] { return ImportError(QStringLiteral("Impossibile leggere il file.")); };
    QByteArray mark = in.peek(3);
    // UTF-16 is what the spreadsheets save as "Unicode" text, always behind its mark.
    std::optional<QStringConverter::Encoding> encoding;
    qint64 body = 0;
    if (mark.startsWith("\xEF\xBB\xBF")) {
        body = 3;
        encoding = QStringConverter::Utf8;
    } else if (mark.startsWith("\xFF\xFE")) {
        body = 2;
        encoding = QStringConverter::Utf16LE;
    } else if (mark.startsWith("\xFE\xFF")) {
        body = 2;
        encoding = QStringConverter::Utf16BE;
    }
    bool cp1252 = false;
    if (encoding != QStringConverter::Utf16LE && encoding != QStringConverter::Utf16BE) {
        // A first look at every byte: UTF-8 throughout, or not. What spreadsheets on Windows
        // save as plain "CSV" is Windows-1252, and such a file holds no UTF-8 character of
        // more than one byte (its accented letters stand alone, each followed by a plain
        // letter). A file that holds both is UTF-8 with a few bytes damaged or pasted in: read
        // as Windows-1252 every accented letter of it would turn into two wrong ones, so it is
        // refused, saying where the first bad byte is.
        if (!in.seek(body)) throw fail();
        Utf8Look look;
        QByteArray carry;
        for (;;) {
            QByteArray piece = in.read(kCsvPiece);
            const bool final = piece.isEmpty();
            if (!carry.isEmpty()) piece.prepend(carry);
            const qsizetype looked = LookAtUtf8(
                look, reinterpret_cast<const unsigned char*>(piece.constData()), piece.size(),
                final);
            if (final) break;
            carry = piece.sliced(looked);
        }
        if (in.size() != total) throw fail();
        if (look.firstBadLine) {
            if (encoding == QStringConverter::Utf8 || look.multiByte > 0 || !look.windows1252)
                throw ImportError(QStringLiteral(
                                      "Il file non è un testo UTF-8 valido: la riga %1 contiene "
                                      "byte che non sono caratteri UTF-8, mentre il resto del "
                                      "file è in UTF-8. Correggere quella riga, oppure salvare "
                                      "di nuovo il file dal foglio di calcolo come CSV (UTF-8).")
                                      .arg(*look.firstBadLine));
            cp1252 = true;
        }
    }

    if (!in.seek(body)) throw fail();
    // The mark has been dealt with above: a second one is text and will show as such.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8),
                           QStringConverter::Flag::ConvertInitialBom);
    // One buffer for the pieces, and each decoded straight onto the end of the text: a
    // new piece and a new string for each megabyte would be made, filled and freed again.
    QByteArray buffer(kCsvPiece, Qt::Uninitialized);
    const auto more = [&](QString& text) {
        const qint64 got = in.read(buffer.data(), kCsvPiece);
        if (got <= 0) {
            if (got < 0 || in.pos() < total) throw fail();
            return false;
        }
        const QByteArrayView bytes(buffer.constData(), got);
        if (cp1252) {
            text += archive::DecodeCp1252(bytes.data(), bytes.size());
        } else {
            const qsizetype at = text.size();
            text.resize(at + decoder.requiredSpace(bytes.size()));
            const QChar* end = decoder.appendToBuffer(text.data() + at, bytes);
            text.truncate(end - text.constData());
        }
        return true;
    };
    // The start of the text, far enough to hold something other than blanks.
    QString head;
    bool rest = true;
    bool blank = true;
    while (rest && blank) {
        // Each piece looked at once, as it comes.
        QString piece;
        rest = more(piece);
        blank = archive::Trim(piece).isEmpty();
        head += piece;
    }
    if (blank) throw ImportError(kEmptyFile);
    if (IsLineBreak(head.at(0)))
        throw ImportError(
            QStringLiteral("La prima riga del file, che deve contenere le intestazioni delle "
                           "colonne, è vuota."));
    // Whatever a look at the heading row reads further is kept for the rows.
    const auto moreHead = [&](QString& text) {
        QString piece;
        if (!rest || !(rest = more(piece))) return false;
        head += piece;
        text += piece;
        return true;
    };
    const auto cursorOver = [&](QChar separator) {
        return rest ? CsvCursor(head, moreHead, separator) : CsvCursor(head, separator);
    };

    // The separator that makes the most known headings out of the first row.
    QChar separator = QLatin1Char(';');
    int best = -1;
    for (QChar candidate : {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')}) {
        std::optional<CsvRow> heading = cursorOver(candidate).next();
        int count = 0;
        if (heading)
            for (const QString& h : heading->fields)
                if (known(h)) ++count;
        if (count > best) {
            best = count;
            separator = candidate;
        }
    }

    // Measured in characters, as the rows use them: a byte each, but for UTF-16 (two) and the
    // letters of other alphabets in UTF-8, which only make the count lag a little.
    const bool utf16 = encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE;
    ReadWatch watch(progress, utf16 ? (total - body) / 2 : total - body);
    watch.at(0);
    CsvCursor cursor = rest ? CsvCursor(std::exchange(head, QString()), more, separator)
                            : CsvCursor(std::exchange(head, QString()), separator);
    qint64 rows = 0;
    if (wholeRows == 0) cursor.skim();
    while (std::optional<CsvRow> row = cursor.next()) {
        watch.at(cursor.position());
        if (rows > 0 && AllEmpty(row->fields)) continue;
        if (rows > kMaxSheetRows) throw TooManyRows();
        ++rows;
        if (rows == wholeRows) cursor.skim();
        if (!sink({row->line, std::move(row->fields), {}, {}})) return false;
    }
    watch.end();
    return true;
}

// Rows gathered into a sheet, for the readers that hand back the whole sheet.
RowSink Collect(Sheet& sheet) {
    return [&sheet](SheetRow&& row) {
        sheet.rows.push_back(std::move(row));
        return true;
    };
}

bool ReadXlsxRows(const SheetFile& file, const RowSink& sink, const SheetProgress& progress,
                  const ShownCells& shown = {}, qint64 wholeRows = -1);
bool ReadOdsRows(const SheetFile& file, const RowSink& sink, const SheetProgress& progress);

} // namespace

Sheet ReadCsvSheet(const QByteArray& bytes, const std::function<bool(const QString&)>& known,
                   const SheetProgress& progress) {
    CheckImportFileSize(bytes.size());
    Sheet sheet;
    ReadSheetRows(SheetFile::InMemory(bytes), SheetFormat::Csv, known, Collect(sheet), progress);
    return sheet;
}

Sheet ReadXlsxSheet(const QByteArray& bytes, const SheetProgress& progress) {
    CheckImportFileSize(bytes.size());
    Sheet sheet;
    ReadXlsxRows(SheetFile::InMemory(bytes), Collect(sheet), progress);
    return sheet;
}

Sheet ReadOdsSheet(const QByteArray& bytes, const SheetProgress& progress) {
    CheckImportFileSize(bytes.size());
    Sheet sheet;
    ReadOdsRows(SheetFile::InMemory(bytes), Collect(sheet), progress);
    return sheet;
}

bool ReadSheetRows(const SheetFile& file, SheetFormat format,
                   const std::function<bool(const QString&)>& known, const RowSink& sink,
                   const SheetProgress& progress, const ShownCells& shown, qint64 wholeRows) {
    switch (format) {
    case SheetFormat::Csv: {
        if (file.inMemory) {
            QBuffer buffer;
            buffer.setData(file.bytes);
            buffer.open(QIODevice::ReadOnly);
            return ReadCsvRows(buffer, known, sink, progress, wholeRows);
        }
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly))
            throw ImportError(QStringLiteral("Impossibile leggere il file."));
        return ReadCsvRows(in, known, sink, progress, wholeRows);
    }
    case SheetFormat::Xlsx:
    case SheetFormat::Ods:
        try {
            return format == SheetFormat::Xlsx ? ReadXlsxRows(file, sink, progress, shown, wholeRows)
                                               : ReadOdsRows(file, sink, progress);
        } catch (const SheetBuilder::Stopped&) {
            return false;
        }
    }
    return true;
}

namespace {

// A workbook cell's type (its "t" attribute), told once for the cell: a number when it has
// none, or one this reader does not know.
enum class CellType { Number, Shared, Inline, Formula, Error, Boolean, Date };

CellType CellTypeOf(QByteArrayView t) {
    if (t.size() == 1) {
        switch (t[0]) {
        case 's':
            return CellType::Shared;
        case 'e':
            return CellType::Error;
        case 'b':
            return CellType::Boolean;
        case 'd':
            return CellType::Date;
        default:
            return CellType::Number;
        }
    }
    if (t == QByteArrayView("str")) return CellType::Formula;
    if (t == QByteArrayView("inlineStr")) return CellType::Inline;
    return CellType::Number;
}

bool ReadXlsxPulled(const SheetFile& file, const RowSink& sink, const SheetProgress& progress,
                    const ShownCells& shownCells, qint64 wholeRows) {
    Package package(file);
    const WorkbookFacts workbook = ReadWorkbook(package);
    std::unique_ptr<PulledXml> sheetSource = package.requirePulled(workbook.sheetMember);
    std::unique_ptr<PulledXml> shared = package.pull(QStringLiteral("xl/sharedStrings.xml"));
    const qint64 sharedSize = shared ? shared->size() : 0;
    // The texts and the sheet are most of the reading; each is measured by its XML unpacked.
    ReadWatch watch(progress, sharedSize + sheetSource->size());
    watch.at(0);
    const SharedTexts strings =
        shared ? ReadSharedTexts(*shared, [&](qint64 done) { watch.at(done); }) : SharedTexts();
    shared.reset();
    const std::vector<NumberStyle> styles = NumberStyles(package);
    PulledXml& source = *sheetSource;
    XmlPull& xml = source.xml;
    // The attributes' and values' bytes, kept from cell to cell so reading them allocates
    // nothing.
    QByteArray value;
    QByteArray reference;
    QByteArray type;
    QByteArray digits;

    SheetBuilder builder(sink);
    qint64 line = 0;
    qint64 column = 0;
    bool inRow = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.isNamed("row")) {
            const int r = IntAttribute(xml, "r", digits);
            line = r > 0 ? r : line + 1;
            column = 0;
            inRow = true;
            builder.startRow(line);
        } else if (xml.isEndElement() && xml.isNamed("row")) {
            builder.endRow();
            inRow = false;
            watch.at(sharedSize + source.unpacked());
        } else if (inRow && xml.isStartElement() && xml.isNamed("c")) {
            xml.attribute("r", reference);
            const qint64 at = ColumnOfReference(reference);
            if (at >= 0) column = at;
            xml.attribute("t", type);
            const int style = IntAttribute(xml, "s", digits);
            // The value's bytes: a number cell, nearly every one, is read from them
            // without a string made for it.
            value.resize(0);
            QString inlineText;
            bool hasValue = false;
            bool formula = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.isNamed("v")) {
                    const QByteArrayView bytes = xml.readElementBytes(false);
                    value.resize(0);
                    value.append(bytes.data(), bytes.size());
                    hasValue = true;
                } else if (xml.isStartElement() && xml.isNamed("f")) {
                    formula = true;
                    xml.skipCurrentElement();
                } else if (xml.isStartElement() && xml.isNamed("is")) {
                    inlineText = RichText(xml);
                } else if (xml.isEndElement() && xml.isNamed("c")) {
                    break;
                }
            }
            // A formula keeps its last result beside it; a program that wrote the formula
            // without working it out left none, and nothing here could work it out.
            const CellType kind = CellTypeOf(type);
            const bool textResult = kind == CellType::Formula || kind == CellType::Inline;
            if (formula && (!hasValue || (value.isEmpty() && !textResult))) {
                builder.setNoResult(column);
                ++column;
                continue;
            }
            QString text;
            std::optional<QString> shown;
            if (kind == CellType::Shared) {
                bool ok = false;
                const qsizetype index = QString::fromUtf8(value).toLongLong(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    throw ImportError(kNotASheet);
                text = strings.at(index);
            } else if (kind == CellType::Inline) {
                text = inlineText;
            } else if (kind == CellType::Formula || kind == CellType::Error) {
                text = UnescapeOoxml(QString::fromUtf8(value));
            } else if (kind == CellType::Boolean) {
                text =
                    value == "1" ? QStringLiteral("VERO") : QStringLiteral("FALSO");
            } else if (kind == CellType::Date) {
                text = DateText(QDate::fromString(QString::fromUtf8(value).left(10), Qt::ISODate));
            } else if (hasValue) {
                bool ok = false;
                const double number = CellNumber(value, &ok);
                static const NumberStyle general;
                const NumberStyle& numberStyle =
                    style >= 0 && style < int(styles.size()) ? styles[size_t(style)] : general;
                // Skimming, a number is only a cell that holds something: its text, a
                // decimal worked out to fifteen digits, is not made.
                const bool skimmed = ok && wholeRows >= 0 && builder.handed() >= wholeRows;
                std::optional<QString> written;
                if (ok && !skimmed && numberStyle.look == NumberLook::Plain)
                    written = WrittenDecimalCell(value);
                text = skimmed   ? kFilledMark
                       : written ? *written
                       : ok      ? NumberCell(number, numberStyle.look, workbook.firstDay)
                                 : QString::fromUtf8(value);
                if (ok && numberStyle.look != NumberLook::Date && numberStyle.code &&
                    shownCells.wanted(builder.handed(), column))
                    shown = ShownThroughCode(number, *numberStyle.code);
            }
            builder.setCell(column, text, shown);
            ++column;
        }
    }
    SheetRead(source, builder, watch);
    return true;
}

bool ReadXlsxRows(const SheetFile& file, const RowSink& sink, const SheetProgress& progress,
                  const ShownCells& shown, qint64 wholeRows) {
    try {
        return ReadXlsxPulled(file, sink, progress, shown, wholeRows);
    } catch (const XmlPullError& e) {
        throw Refused(e);
    }
}

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// The text of a paragraph, blanks, tabs and breaks as their characters, appended to the
// cell's text `out` of the row `line`. The reader stands on the start of the paragraph.
void ParagraphText(QXmlStreamReader& xml, QString& out, qint64 line) {
    // A run of blanks is written as a count, so a few bytes can ask for any length: the
    // count is weighed before the blanks are made.
    const auto room = [&](qsizetype more) {
        if (more > kMaxCellText - out.size()) throw CellTooLong(line);
    };
    int depth = 1;
    while (!xml.atEnd() && depth > 0) {
        xml.readNext();
        if (xml.isCharacters()) {
            room(xml.text().size());
            out += xml.text();
        } else if (xml.isStartElement()) {
            ++depth;
            if (xml.namespaceUri() == kTextNs) {
                if (xml.name() == QLatin1String("s")) {
                    const qsizetype n = std::max<qsizetype>(
                        1, xml.attributes().value(kTextNs, QLatin1String("c")).toLongLong());
                    room(n);
                    out += QString(n, QLatin1Char(' '));
                } else if (xml.name() == QLatin1String("tab")) {
                    room(1);
                    out += QLatin1Char('\t');
                } else if (xml.name() == QLatin1String("line-break")) {
                    room(1);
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
}

// The attribute that holds a cell's value of the given type.
QLatin1String ValueAttribute(const QString& type) {
    if (type == QLatin1String("date")) return QLatin1String("date-value");
    if (type == QLatin1String("time")) return QLatin1String("time-value");
    if (type == QLatin1String("boolean")) return QLatin1String("boolean-value");
    return QLatin1String("value");
}

// A spreadsheet's last rows and columns are often one element repeated to the sheet's
// limit; only this many repeats of a row with something in it are believed.
constexpr qint64 kMaxRepeat = 100000;

bool ReadOdsRows(const SheetFile& file, const RowSink& sink, const SheetProgress& progress) {
    Package package(file);
    const std::unique_ptr<XmlSource> content = package.require(QStringLiteral("content.xml"));
    ReadWatch watch(progress, content->size());
    watch.at(0);
    XmlSource& source = *content;
    QXmlStreamReader& xml = source.xml;

    SheetBuilder builder(sink);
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
            const qint64 repeat =
                std::max<qint64>(1, xml.attributes()
                                        .value(kTableNs, QLatin1String("number-rows-repeated"))
                                        .toLongLong());
            builder.startRow(line + 1);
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
                QString written;
                bool firstParagraph = true;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.namespaceUri() == kTextNs &&
                        xml.name() == QLatin1String("p")) {
                        if (!firstParagraph) {
                            if (written.size() >= kMaxCellText) throw CellTooLong(line + 1);
                            written += QLatin1Char('\n');
                        }
                        firstParagraph = false;
                        ParagraphText(xml, written, line + 1);
                    } else if (xml.isStartElement())
                        xml.skipCurrentElement();
                    else if (xml.isEndElement())
                        break; // the cell's own end
                }
                const auto number = [&](double scale) -> std::optional<QString> {
                    bool ok = false;
                    const double v = a.value(kOfficeNs, QLatin1String("value")).toDouble(&ok);
                    if (!ok) return std::nullopt;
                    return DecimalCellText(v * scale);
                };
                // The result a formula keeps beside it is the cell's value; a program that
                // wrote the formula without working it out left no value of its type.
                const bool noResult =
                    a.hasAttribute(kTableNs, QLatin1String("formula")) &&
                    (type.isEmpty() || (type != QLatin1String("string") &&
                                        !a.hasAttribute(kOfficeNs, ValueAttribute(type))));
                QString text;
                std::optional<QString> shown;
                if (type == QLatin1String("float") || type == QLatin1String("currency") ||
                    type == QLatin1String("percentage")) {
                    // The paragraph is the number as its format shows it.
                    const std::optional<QString> value =
                        number(type == QLatin1String("percentage") ? 100 : 1);
                    text = value.value_or(written);
                    if (value) shown = written;
                } else if (type == QLatin1String("date")) {
                    text = DateText(QDate::fromString(
                        a.value(kOfficeNs, QLatin1String("date-value")).left(10).toString(),
                        Qt::ISODate));
                } else {
                    text = written;
                }
                if (noResult || !text.isEmpty()) {
                    if (column + span > kMaxColumns) throw ImportError(kNotASheet);
                    for (int i = 0; i < span; ++i) {
                        if (noResult)
                            builder.setNoResult(column + i);
                        else
                            builder.setCell(column + i, text, shown);
                    }
                }
                column += span;
            }
            // Kept for the repeats: ending the row hands the builder's own on.
            const SheetRow row = builder.row();
            const bool hasData = !AllEmpty(row.cells) || !row.noResult.empty();
            builder.endRow();
            // Repeated to the sheet's end, a row with data would be believed a million times;
            // cut short, the rows past the cut would be lost without a word. Either way the
            // file is not what its author meant, and it is refused, saying why.
            if (hasData && repeat > kMaxRepeat)
                throw ImportError(QStringLiteral("La riga %1 del primo foglio contiene dati ed è "
                                                 "ripetuta %2 volte, più delle %3 ripetizioni "
                                                 "che il programma legge: il file non viene "
                                                 "letto.")
                                      .arg(line + 1)
                                      .arg(QLocale(QLocale::Italian).toString(repeat),
                                           QLocale(QLocale::Italian).toString(kMaxRepeat)));
            const qint64 times = hasData ? repeat : 1;
            for (qint64 i = 1; i < times; ++i)
                builder.putRow(line + 1 + i, row);
            line += repeat;
            watch.at(source.unpacked());
        }
    }
    SheetRead(source, builder, watch);
    return true;
}

} // namespace

} // namespace sheets
