#include "export/ArchiveExport.h"

#include "archive/ArchiveFile.h"
#include "archive/Cp1252.h"
#include "archive/JournalWrite.h"
#include "archive/Numbers.h"
#include "export/ExportWriter.h"
#include "export/SheetForms.h"
#include "sheets/SheetWriters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace exporting {

using archive::Field;
using archive::recordtype;

namespace {

// Records read at a time: about a megabyte and a quarter.
constexpr int kBlockRecords = 256;
// Bytes of the file handed to the writer at a time.
constexpr size_t kSlice = size_t(1) << 20;

// The value of a number column's trimmed bytes, or nothing: a lone comma, which the card's
// boxes take for zero, is no number in a cell.
std::optional<double> BytesNumber(std::string_view s) {
    if (s.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
    return archive::ParseDecimalBytes(s);
}

// The file as it is built, handed to the writer a slice at a time. A writer asks for room
// for the most bytes it may write, writes through the pointer and says where it stopped.
// Without a writer the bytes stay in the buffer, which grows to hold them: the bytes of one
// block of cards, built apart from the file and put into it afterwards.
class Output {
public:
    explicit Output(const SliceSink& sink) : sink_(&sink), buffer_(kSlice + 64 * 1024) {}
    Output() : buffer_(kSlice + 64 * 1024) {}

    char* room(size_t bytes) {
        if (used_ + bytes > buffer_.size()) {
            if (sink_) {
                flush();
                if (bytes > buffer_.size()) buffer_.resize(bytes);
            } else {
                buffer_.resize(std::max(2 * buffer_.size(), used_ + bytes));
            }
        }
        return buffer_.data() + used_;
    }
    void wrote(const char* end) { used_ = size_t(end - buffer_.data()); }
    void put(std::string_view bytes) {
        char* p = room(bytes.size());
        std::memcpy(p, bytes.data(), bytes.size());
        wrote(p + bytes.size());
    }
    void put(const QByteArray& bytes) { put(std::string_view(bytes.constData(), bytes.size())); }
    // Between records: a full slice goes to the file.
    void recordDone() {
        if (sink_ && used_ >= kSlice) flush();
    }
    void flush() {
        if (used_ == 0 || !sink_) return;
        (*sink_)(QByteArray::fromRawData(buffer_.data(), qsizetype(used_)));
        used_ = 0;
    }
    // A block's buffer, emptied to take the next block.
    void clear() { used_ = 0; }
    // A block's bytes go to the file as they are, after whatever came before them.
    void putBlock(const Output& block) {
        if (block.used_ == 0) return;
        flush();
        if (!sink_) throw std::logic_error("a block put into a block");
        (*sink_)(QByteArray::fromRawData(block.buffer_.data(), qsizetype(block.used_)));
    }

private:
    const SliceSink* sink_ = nullptr;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// How each byte of a text goes into a .xls cell: as itself, or as the entity or character
// reference AppendCell writes for the character it decodes to. Every byte from 0x20 up but
// &, < and > is a character Windows-1252 holds (the five bytes the code page leaves
// undefined decode to control characters that AppendCell writes back as the same byte),
// so only those three and the control characters below 0x20 change.
struct XlsEscapes {
    std::array<std::array<char, 6>, 256> text{};
    std::array<unsigned char, 256> length{}; // 0: the byte itself
};

const XlsEscapes& XlsTable() {
    static const XlsEscapes table = [] {
        XlsEscapes t;
        for (int b = 0; b < 256; ++b) {
            QByteArray escaped;
            AppendCell(escaped, archive::DecodeCp1252(QByteArray(1, char(b))));
            // AppendCell trims: a control character alone is trimmed away, so its
            // reference is asked for between two letters.
            if (b <= 32) {
                escaped.clear();
                AppendCell(escaped, archive::DecodeCp1252(QByteArray("a") + char(b) + 'a'));
                escaped = escaped.mid(1, escaped.size() - 2);
            }
            if (escaped.size() == 1 && escaped[0] == char(b)) continue;
            if (escaped.size() > 6) throw std::logic_error("an escape longer than 6 bytes");
            std::memcpy(t.text[size_t(b)].data(), escaped.constData(), size_t(escaped.size()));
            t.length[size_t(b)] = static_cast<unsigned char>(escaped.size());
        }
        return t;
    }();
    return table;
}

void PutXlsText(Output& out, std::string_view bytes) {
    const XlsEscapes& table = XlsTable();
    char* p = out.room(bytes.size() * 6);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const unsigned length = table.length[b];
        if (length == 0) {
            *p++ = c;
        } else {
            std::memcpy(p, table.text[b].data(), length);
            p += length;
        }
    }
    out.wrote(p);
}

struct Column {
    Field field;
    CellKind kind;
};

const std::array<Column, kDataColumns>& XlsColumnsOfRecord() {
    static const std::array<Column, kDataColumns> columns = [] {
        std::array<Column, kDataColumns> c{};
        for (int i = 0; i < kDataColumns; ++i)
            c[size_t(i)] = {ColumnField(i), ColumnKind(i)};
        return c;
    }();
    return columns;
}

// The retouched Accessori text of a row, if the user retouched it.
const QString* RetouchOf(const Retouched& accessori, qint64 row) {
    if (accessori.empty() || row > INT_MAX) return nullptr;
    const auto it = accessori.find(int(row));
    return it == accessori.end() ? nullptr : &it->second;
}

// A retouched text goes through the writer of typed texts: it may hold any character.
void PutXlsRetouch(Output& out, const QString& text) {
    QByteArray cell;
    AppendCell(cell, text);
    out.put(markup::kTextCell);
    out.put(cell);
    out.put(markup::kCellEnd);
}

// The text NumberText gives `value`, the number a plain field holds (a sign, digits, a
// comma and decimals: "12", "12,50", "-3"), written from the field's bytes instead of
// worked out from the double. Up to 15 significant digits, the double nearest to them
// prints them back as its shortest form; they go in the shorter of the plain form and the
// exponent form, the plain one on a tie, as NumberText writes them ("100", "1e+05",
// "0.000123", "1e-04"). The field's value is read in extended precision, which now and then
// lands a step away from that nearest double: then, as for any other text, the answer is 0
// and the text is left to NumberText.
size_t PlainNumberText(std::string_view s, double value, char (&out)[48]) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    // The significant digits, and how many of them stand before the decimal point.
    char digits[16];
    int count = 0;
    int point = 0; // the value is 0.digits x 10^point
    bool comma = false;
    bool anyDigit = false;
    int trailingZeros = 0; // zeros after the last nonzero digit, not yet taken
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ',' && !comma) {
            comma = true;
            continue;
        }
        if (c < '0' || c > '9') return 0;
        anyDigit = true;
        if (c == '0') {
            if (count == 0) {
                if (comma) --point; // a zero after the comma before any other digit
            } else {
                ++trailingZeros;
                if (!comma) ++point;
            }
            continue;
        }
        if (count + trailingZeros + 1 > 15) return 0;
        for (; trailingZeros > 0; --trailingZeros)
            digits[count++] = '0';
        digits[count++] = c;
        if (!comma) ++point;
    }
    if (!anyDigit) return 0;
    if (count == 0) {
        out[0] = '0'; // a zero, with a sign or not
        return 1;
    }
    char decimal[24];
    std::memcpy(decimal, digits, size_t(count));
    decimal[count] = 'e';
    const auto written =
        std::to_chars(decimal + count + 1, decimal + sizeof decimal, point - count);
    double nearest = 0;
    std::from_chars(decimal, written.ptr, nearest);
    if (nearest != (negative ? -value : value)) return 0;

    const int exponent = point - 1;
    const int absExponent = exponent < 0 ? -exponent : exponent;
    const int exponentDigits = absExponent >= 100 ? 3 : 2;
    const int scientific = 1 + (count > 1 ? count : 0) + 2 + exponentDigits;
    const int plain = point >= count ? point : point > 0 ? count + 1 : 2 - point + count;
    char* p = out;
    if (negative) *p++ = '-';
    if (plain <= scientific) {
        if (point <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (int z = 0; z < -point; ++z)
                *p++ = '0';
            for (int d = 0; d < count; ++d)
                *p++ = digits[d];
        } else {
            for (int d = 0; d < std::max(count, point); ++d) {
                if (d == point) *p++ = '.';
                *p++ = d < count ? digits[d] : '0';
            }
        }
    } else {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            for (int d = 1; d < count; ++d)
                *p++ = digits[d];
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        if (exponentDigits == 3) *p++ = char('0' + absExponent / 100);
        *p++ = char('0' + absExponent / 10 % 10);
        *p++ = char('0' + absExponent % 10);
    }
    return size_t(p - out);
}

void PutXlsNumber(Output& out, CellKind kind, std::string_view number) {
    const bool money = kind == CellKind::Money;
    out.put(money ? markup::kMoneyCell : markup::kWholeCell);
    out.put(number);
    out.put(markup::kValueAgain);
    out.put(number);
    out.put(money ? markup::kMoneyCellEnd : markup::kWholeCellEnd);
}

void PutXlsRow(Output& out, const recordtype& record, const QString* accessori = nullptr) {
    out.put(markup::kRowStart);
    for (const Column& column : XlsColumnsOfRecord()) {
        if (accessori && column.field == Field::varAccessori) {
            PutXlsRetouch(out, *accessori);
            continue;
        }
        const std::string_view text = TrimmedBytes(record.raw(column.field));
        char plain[48];
        size_t plainLength = 0;
        const std::optional<double> value =
            column.kind == CellKind::Text ? std::nullopt : BytesNumber(text);
        if (value) plainLength = PlainNumberText(text, *value, plain);
        if (plainLength > 0) {
            PutXlsNumber(out, column.kind, std::string_view(plain, plainLength));
        } else if (value) {
            const QByteArray number = NumberText(*value);
            PutXlsNumber(out, column.kind, std::string_view(number.constData(), number.size()));
        } else {
            out.put(markup::kTextCell);
        }
        PutXlsText(out, text);
        out.put(markup::kCellEnd);
    }
    out.put(markup::kRowEnd);
}

// The UTF-8 text of bytes, ended by a NUL, in a buffer used again for every cell.
const char* Utf8(std::string& buffer, std::string_view bytes) {
    const archive::Utf8Forms& table = archive::Utf8OfCp1252();
    buffer.clear();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        buffer.append(table.text[b].data(), table.length[b]);
    }
    return buffer.c_str();
}

// A CSV row of a card, each field trimmed and in UTF-8; `utf8` is a buffer used again for
// every field.
void PutCsvRow(Output& out, const recordtype& record, const QString* accessori, std::string& utf8) {
    bool first = true;
    for (const SheetColumn& column : SheetColumns()) {
        if (!first) out.put(std::string_view(&sheets::kCsvSeparator, 1));
        first = false;
        if (accessori && column.field == Field::varAccessori) {
            QByteArray field;
            sheets::AppendCsvField(field, archive::Trim(*accessori));
            out.put(field);
            continue;
        }
        Utf8(utf8, TrimmedBytes(record.raw(column.field)));
        char* p = out.room(sheets::CsvFieldRoom(utf8.size()));
        out.wrote(sheets::PutCsvField(p, utf8));
    }
    out.put(sheets::kCsvRowEnd);
}

// Thrown out of the writing when the user calls the export off, so that no writer
// commits its file; caught where the export began.
struct CalledOff {};

[[noreturn]] void EndedEarly(const archive::ArchiveFile& file, qint64 done, qint64 total) {
    throw archive::ArchiveError("the archive " + file.path().toStdString() + " ended after " +
                                std::to_string(done) + " of its " + std::to_string(total) +
                                " cards");
}

// Reads the first `total` cards a block at a time and hands each to `visit` with its
// index, telling `progress` (when given) how far it has got before the first block and
// after each. Fewer cards than counted (the file cut short meanwhile) is an archive error:
// the file must not look complete when it is not.
template <class Visit>
void ForEachCard(archive::ArchiveFile& file, qint64 total, const archive::ReadProgress& progress,
                 Visit visit) {
    file.readSequentially();
    std::vector<recordtype> block;
    block.reserve(kBlockRecords);
    qint64 done = 0;
    if (progress && !progress(0, total)) throw CalledOff{};
    while (done < total) {
        const int got = file.readMany(block, int(std::min<qint64>(kBlockRecords, total - done)));
        if (got <= 0) EndedEarly(file, done, total);
        for (int i = 0; i < got; ++i)
            visit(block[size_t(i)], done + i);
        done += got;
        if (progress && !progress(done, total)) throw CalledOff{};
    }
}

// Threads that turn blocks of cards into bytes: one a core, up to four, and two at least
// so that the same code runs on every machine.
int FormatThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

// The first `total` cards into the file in card order, each written by `row(piece, card,
// index)`, as ForEachCard reads them and with the same progress. Reading the cards and
// building their bytes are most of an export's work, so both are done a block at a time
// on FormatThreads() threads at once, each reading through a handle of its own, while this
// thread hands the finished blocks to the file in turn. `row` is called on those threads,
// several at a time: it may read only the card and what stays unchanged during the export.
// An archive cut short, a file that cannot be written or a call-off ends the export here
// as in ForEachCard, once the threads have stopped; an error met by a thread (the archive
// unreadable or shorter than counted, or thrown by `row`) is thrown again here when its
// block's turn comes.
//
// A block's cards go into a piece of their own (`make` makes one for each block), which
// `seal` finishes on the same thread once its last card is in (the workbook compresses it
// there) and `put` hands to the file on this thread, in card order.
template <class Make, class Row, class Seal, class Put>
void PutCardPieces(archive::ArchiveFile& file, qint64 total, const archive::ReadProgress& progress,
                   const Make& make, const Row& row, const Seal& seal, const Put& put) {
    using Piece = decltype(make());
    struct Block {
        qint64 first = 0;
        int wanted = 0;
        std::vector<recordtype> records;
        std::optional<Piece> bytes;
        bool built = false;
        std::exception_ptr error;
    };
    const int threads = FormatThreads();
    // Two blocks a thread: one being built while the other waits for its turn in the file.
    std::vector<Block> blocks(size_t(2 * threads));
    for (Block& block : blocks)
        block.bytes.emplace(make());
    std::mutex mutex;
    std::condition_variable work;  // a block was handed out, or the builders must stop
    std::condition_variable built; // a block was built
    std::deque<Block*> waiting;
    bool stop = false;

    const auto build = [&] {
        // Opened at the first block: the file's handle, its locks and its read-ahead are
        // this thread's own.
        std::optional<archive::ArchiveFile> archive;
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                work.wait(lock, [&] { return stop || !waiting.empty(); });
                if (stop) return;
                block = waiting.front();
                waiting.pop_front();
            }
            try {
                const bool opening = !archive;
                if (opening) {
                    archive.emplace(file.path());
                    archive::OpenArchive(*archive);
                }
                archive->seek(block->first);
                // Read-ahead starts where the first block is, not at the archive's start.
                if (opening) archive->readSequentially();
                const int got = archive->readMany(block->records, block->wanted);
                if (got < block->wanted) EndedEarly(*archive, block->first + got, total);
                for (size_t i = 0; i < block->records.size(); ++i)
                    row(*block->bytes, block->records[i], block->first + qint64(i));
                seal(*block->bytes);
            } catch (...) {
                block->error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                block->built = true;
            }
            built.notify_one();
        }
    };
    // Stops and waits for the builders however this function is left.
    struct Builders {
        std::mutex& mutex;
        std::condition_variable& work;
        bool& stop;
        std::vector<std::thread> threads;
        ~Builders() {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            work.notify_all();
            for (std::thread& t : threads)
                t.join();
        }
    } builders{mutex, work, stop, {}};
    for (int t = 0; t < threads; ++t)
        builders.threads.emplace_back(build);

    if (progress && !progress(0, total)) throw CalledOff{};
    qint64 handedOut = 0;
    qint64 written = 0;
    size_t nextOut = 0;   // the block the next cards are handed out in
    size_t nextWrite = 0; // the block whose bytes go to the file next
    size_t inFlight = 0;
    for (;;) {
        while (handedOut < total && inFlight < blocks.size()) {
            Block& block = blocks[nextOut];
            block.first = handedOut;
            block.wanted = int(std::min<qint64>(kBlockRecords, total - handedOut));
            handedOut += block.wanted;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                block.built = false;
                waiting.push_back(&block);
            }
            work.notify_one();
            nextOut = (nextOut + 1) % blocks.size();
            ++inFlight;
        }
        if (inFlight == 0) break;
        Block& block = blocks[nextWrite];
        {
            std::unique_lock<std::mutex> lock(mutex);
            built.wait(lock, [&] { return block.built; });
        }
        if (block.error) std::rethrow_exception(block.error);
        put(*block.bytes);
        written += qint64(block.records.size());
        nextWrite = (nextWrite + 1) % blocks.size();
        --inFlight;
        if (progress && !progress(written, total)) throw CalledOff{};
    }
}

// The first `total` cards into `out` in card order, each written by `row(output, card,
// index)`, as PutCardPieces builds them; an archive of one block is written on this thread.
template <class Row>
void PutCards(Output& out, archive::ArchiveFile& file, qint64 total,
              const archive::ReadProgress& progress, const Row& row) {
    if (total <= kBlockRecords) {
        ForEachCard(file, total, progress, [&](const recordtype& record, qint64 index) {
            row(out, record, index);
            out.recordDone();
        });
        return;
    }
    PutCardPieces(
        file, total, progress, [] { return Output(); },
        [&](Output& bytes, const recordtype& record, qint64 index) { row(bytes, record, index); },
        [](Output&) {},
        [&](Output& bytes) {
            out.putBlock(bytes);
            bytes.clear();
        });
}

void ExportXls(archive::ArchiveFile& file, qint64 total, const Retouched& accessori,
               const QString& path, const archive::SaveFileFactory& open,
               const archive::ReadProgress& progress) {
    WriteExportSlices(
        path,
        [&](const SliceSink& sink) {
            Output out(sink);
            out.put(ExportHead());
            // The window's empty preview keeps its empty rows, and they are exported too.
            if (total == 0)
                for (int r = 0; r < kEmptyArchiveRows; ++r)
                    PutXlsRow(out, recordtype(), RetouchOf(accessori, r));
            PutCards(out, file, total, progress,
                     [&](Output& bytes, const recordtype& record, qint64 row) {
                         PutXlsRow(bytes, record, RetouchOf(accessori, row));
                     });
            out.put(markup::kTail);
            out.flush();
        },
        open);
}

void ExportCsv(archive::ArchiveFile& file, qint64 total, const Retouched& accessori,
               const QString& path, const archive::SaveFileFactory& open,
               const archive::ReadProgress& progress) {
    WriteExportSlices(
        path,
        [&](const SliceSink& sink) {
            Output out(sink);
            out.put(CsvHead());
            PutCards(out, file, total, progress,
                     [&](Output& bytes, const recordtype& record, qint64 row) {
                         // One buffer a thread: the rows are built on several at once.
                         thread_local std::string utf8;
                         PutCsvRow(bytes, record, RetouchOf(accessori, row), utf8);
                     });
            out.flush();
        },
        open);
}

// A card's row of the workbook: each field trimmed, a number column's value as a number
// (a text that is no number stays a text), the retouched Accessori text in place of the
// card's own; an empty field is an empty cell.
void PutXlsxRow(sheets::SheetRows& rows, const recordtype& record, const QString* retouched,
                qint64 row) {
    rows.startRow(row);
    const auto& columns = SheetColumns();
    for (int c = 0; c < kSheetColumns; ++c) {
        const SheetColumn& column = columns[size_t(c)];
        if (retouched && column.field == Field::varAccessori) {
            const QByteArray text = archive::Trim(*retouched).toUtf8();
            if (!text.isEmpty()) rows.text(c, std::string_view(text.constData(), text.size()));
            continue;
        }
        const std::string_view text = TrimmedBytes(record.raw(column.field));
        if (text.empty()) continue;
        if (column.kind != CellKind::Text)
            if (const std::optional<double> value = BytesNumber(text)) {
                rows.number(c, *value);
                continue;
            }
        rows.cp1252Text(c, text);
    }
    rows.endRow();
}

void ExportXlsx(archive::ArchiveFile& file, qint64 total, const Retouched& accessori,
                const QString& path, const archive::SaveFileFactory& open,
                const archive::ReadProgress& progress) {
    ExportWorkbook book(path, total);
    book.write(
        [&](const ExportWorkbook::RowsSink& put) {
            // Each block's rows are built and compressed on the thread that read its cards.
            PutCardPieces(
                file, total, progress, [] { return ExportWorkbook::NewRows(); },
                [&](sheets::SheetRows& rows, const recordtype& record, qint64 row) {
                    PutXlsxRow(rows, record, RetouchOf(accessori, row), row);
                },
                [](sheets::SheetRows& rows) { rows.seal(); }, put);
        },
        open);
}

void ExportCards(archive::ArchiveFile& file, qint64 total, const Retouched& accessori,
                 const QString& path, ExportFormat format, const archive::SaveFileFactory& open,
                 const archive::ReadProgress& progress = {}) {
    switch (format) {
    case ExportFormat::Xlsx:
        ExportXlsx(file, total, accessori, path, open, progress);
        break;
    case ExportFormat::Csv:
        ExportCsv(file, total, accessori, path, open, progress);
        break;
    case ExportFormat::Xls:
        ExportXls(file, total, accessori, path, open, progress);
        break;
    }
}

} // namespace

qint64 ExportArchive(const QString& archivePath, const QString& path, ExportFormat format,
                     const archive::SaveFileFactory& open) {
    archive::ArchiveFile file(archivePath);
    archive::OpenArchive(file); // creates a missing archive, as every command does
    const qint64 total = file.count();
    ExportCards(file, total, {}, path, format, open);
    return total;
}

bool ExportPreview(const QString& archivePath, const QString& path, ExportFormat format,
                   qint64 cards, const Retouched& accessori, const archive::SaveFileFactory& open,
                   const archive::ReadProgress& progress) {
    archive::ArchiveFile file(archivePath);
    archive::OpenArchive(file);
    try {
        ExportCards(file, std::max<qint64>(cards, 0), accessori, path, format, open, progress);
    } catch (const CalledOff&) {
        return false;
    }
    return true;
}

} // namespace exporting
