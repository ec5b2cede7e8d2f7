#include "lists/ListCore.h"

#include "archive/ArchiveFile.h"
#include "archive/Companion.h"
#include "archive/Cp1252.h"
#include "archive/ErrorLog.h"
#include "archive/JournalWrite.h"
#include "archive/Numbers.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

using archive::Field;
using archive::recordtype;

namespace lists {

namespace {

// Records read at a time: a few megabytes keep the pass sequential and its memory small.
constexpr int kBlockRecords = 1024;
// Records read at a time by each thread of a pass in parts, a megabyte and a quarter: the
// system reads ahead of each run whatever its reads, and every thread holds its block for the
// length of the pass (it was no faster with blocks four times as large, measured).
constexpr int kPartBlockRecords = 256;

bool Encodable(const QString& text, const QByteArray& encoded) {
    // Only a character outside the code page turns into "?" without being one.
    return text.count(QLatin1Char('?')) == encoded.count('?');
}

} // namespace

namespace {

// The pass of ScanArchive over `total` records, each block read by `read(slot, block)`.
template <typename Read>
bool ScanBlocks(qint64 total, Read read,
                const std::function<bool(const recordtype&, qint64 slot)>& visit,
                const archive::ReadProgress& progress) {
    if (progress && !progress(0, total)) return false;
    std::vector<recordtype> block;
    block.reserve(kBlockRecords);
    qint64 slot = 0;
    while (read(slot, block) > 0) {
        for (const recordtype& r : block)
            if (!visit(r, ++slot)) return true;
        if (progress && !progress(slot, total)) return false;
    }
    return true;
}

} // namespace

bool ScanArchive(const QString& path,
                 const std::function<bool(const recordtype&, qint64 slot)>& visit,
                 const archive::ReadProgress& progress) {
    archive::ArchiveFile file(path);
    archive::OpenArchive(file);
    file.readSequentially();
    return ScanBlocks(
        progress ? file.count() : 0,
        [&](qint64, std::vector<recordtype>& block) { return file.readMany(block, kBlockRecords); },
        visit, progress);
}

bool JoinOnePart(const std::function<bool()>& read, const std::function<void()>& join) {
    bool whole = false;
    try {
        whole = read();
    } catch (const archive::ArchiveError&) {
        join();
        throw;
    } catch (const archive::ConversionError&) {
        join();
        throw;
    }
    if (whole) join();
    return whole;
}

ScanSplit DefaultSplit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return {static_cast<int>(std::clamp(cores, 1u, 4u)), 16384};
}

namespace {

// One run of records of a pass in parts, and how its thread got on.
struct ScanRun {
    qint64 first = 0;   // index of its first record
    qint64 records = 0; // how many it reads; the last run reads on to the end of the file
    std::atomic<qint64> read{0};
    bool ended = false;       // stopped at a card: a visit answered false or threw
    std::exception_ptr error; // what the visit or the read threw
};

} // namespace

namespace {

// Reads one run of a pass in parts, on its own thread: visit(record, slot) for each of its
// records in file order, until visit answers false or goOn() false; run.read counts them.
// The last run goes on to the end of the file.
using RunReader = std::function<void(
    ScanRun& run, bool last, const std::function<bool()>& goOn,
    const std::function<bool(const recordtype&, qint64 slot)>& visit)>;

// The threads of a pass in parts, over the runs given (their first records and lengths set)
// and `total` cards, as ScanArchiveInParts describes them.
bool ReadInParts(std::vector<ScanRun>& runs, qint64 total, const RunReader& readRun,
                 const PartedVisit& pass, const archive::ReadProgress& progress) {
    const auto& visit = pass.visit;
    const auto& join = pass.join;
    const int parts = int(runs.size());
    for (int p = 0; p < parts; ++p)
        if (pass.begin) pass.begin(p, runs[size_t(p)].records);
    // A part that ended makes the parts after it pointless: they stop at their next block.
    std::atomic<int> firstEnded{parts};
    std::atomic<bool> calledOff{false};
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;

    const auto runThread = [&](int p) {
        ScanRun& run = runs[size_t(p)];
        // Each part stops at the end of its run; the last one goes on to the end of the
        // file as a single pass would, taking in the cards appended meanwhile.
        const auto goOn = [&] { return !calledOff && firstEnded.load() > p; };
        try {
            readRun(run, p == parts - 1, goOn, [&](const recordtype& r, qint64 slot) {
                if (visit(p, r, slot)) return true;
                run.ended = true;
                return false;
            });
        } catch (const archive::ArchiveError&) {
            run.error = std::current_exception();
            run.ended = true;
        } catch (const archive::ConversionError&) {
            run.error = std::current_exception();
            run.ended = true;
        } catch (const archive::CompanionUnreadable&) {
            run.error = std::current_exception();
            run.ended = true;
        }
        if (run.ended) {
            int earlier = firstEnded.load();
            while (p < earlier && !firstEnded.compare_exchange_weak(earlier, p)) {
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
        }
        changed.notify_all();
    };

    bool goOn = !progress || progress(0, total);
    if (goOn) {
        std::vector<std::thread> threads;
        // Whatever leaves this block, no thread outlives what it reads into: they are called
        // off and waited for (on the way through, they have all ended already).
        const auto joinThreads = qScopeGuard([&] {
            calledOff = true;
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        });
        threads.reserve(size_t(parts));
        for (int p = 0; p < parts; ++p)
            threads.emplace_back(runThread, p);
        // The caller's thread keeps the screen alive and hears the user meanwhile.
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < parts) {
            changed.wait_for(lock, std::chrono::milliseconds(40));
            if (!progress || !goOn || finished == parts) continue;
            qint64 read = 0;
            for (const ScanRun& run : runs)
                read += run.read;
            lock.unlock();
            goOn = progress(std::min(read, total), total);
            if (!goOn) calledOff = true;
            lock.lock();
        }
        lock.unlock();
    }
    // As a single pass, the figure reaches the end only when no card ended the pass early.
    if (goOn && progress && firstEnded.load() == parts) {
        qint64 read = 0;
        for (const ScanRun& run : runs)
            read += run.read;
        goOn = progress(read, std::max(read, total));
    }
    if (!goOn) return false;
    const int last = std::min(firstEnded.load(), parts - 1);
    for (int p = 0; p <= last; ++p)
        join(p);
    if (runs[size_t(last)].error) std::rethrow_exception(runs[size_t(last)].error);
    return true;
}

// The number of parts of a pass over `total` cards.
int PartsOf(qint64 total, ScanSplit split) {
    const qint64 minRecords = std::max<qint64>(1, split.minRecords);
    return static_cast<int>(std::clamp<qint64>(total / minRecords, 1, std::max(1, split.parts)));
}

} // namespace

bool ScanArchiveInParts(const QString& path, ScanSplit split, const PartedVisit& pass,
                        const archive::ReadProgress& progress, const archive::ArchiveFile* held) {
    const auto& visit = pass.visit;
    qint64 total = 0;
    if (held) {
        total = held->count();
    } else {
        archive::ArchiveFile file(path);
        archive::OpenArchive(file);
        total = file.count();
    }
    const int parts = PartsOf(total, split);
    if (parts == 1) {
        // A small archive: a thread would cost more than it saves.
        if (pass.begin) pass.begin(0, total);
        const auto visitOne = [&](const recordtype& r, qint64 slot) { return visit(0, r, slot); };
        return JoinOnePart(
            [&] {
                if (!held) return ScanArchive(path, visitOne, progress);
                return ScanBlocks(
                    total,
                    [&](qint64 slot, std::vector<recordtype>& block) {
                        return held->readManyAt(slot, block, kBlockRecords);
                    },
                    visitOne, progress);
            },
            [&] { pass.join(0); });
    }

    std::vector<ScanRun> runs(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) {
        ScanRun& run = runs[size_t(p)];
        run.first = total * p / parts;
        run.records = total * (p + 1) / parts - run.first;
    }
    const RunReader readRun = [&](ScanRun& run, bool last, const std::function<bool()>& goOn,
                                  const std::function<bool(const recordtype&, qint64)>& take) {
        std::optional<archive::ArchiveFile> own;
        if (!held) {
            own.emplace(path);
            archive::OpenArchive(*own);
            own->seek(run.first);
            own->readSequentially();
        }
        std::vector<recordtype> block;
        block.reserve(kPartBlockRecords);
        qint64 slot = run.first;
        while (goOn()) {
            const qint64 left = last ? kPartBlockRecords : run.first + run.records - slot;
            const int wanted = int(std::min<qint64>(left, kPartBlockRecords));
            if (left <= 0 || (held ? held->readManyAt(slot, block, wanted)
                                   : own->readMany(block, wanted)) == 0)
                break;
            for (const recordtype& r : block)
                if (!take(r, ++slot)) break;
            run.read = slot - run.first;
            if (run.ended) break;
        }
    };
    return ReadInParts(runs, total, readRun, pass, progress);
}

namespace {

// The pass in parts over a companion proven current; its runs start at the steps it can
// start at.
bool ReadCompanionInParts(const archive::CompanionReader& companion, ScanSplit split,
                          const PartedVisit& pass, const archive::ReadProgress& progress,
                          const archive::CardFilter* filter) {
    const qint64 total = companion.count();
    const int parts = PartsOf(total, split);
    const qint64 step = archive::CompanionReader::kRunStep;
    std::vector<ScanRun> runs(static_cast<size_t>(parts));
    for (int p = 0; p < parts; ++p) {
        const qint64 end = p == parts - 1 ? total : total * (p + 1) / parts / step * step;
        ScanRun& run = runs[size_t(p)];
        run.first = total * p / parts / step * step;
        run.records = std::max<qint64>(0, end - run.first);
    }
    const RunReader readRun = [&](ScanRun& run, bool, const std::function<bool()>& goOn,
                                  const std::function<bool(const recordtype&, qint64)>& take) {
        companion.read(run.first, run.records, goOn, take, run.read, filter);
    };
    return ReadInParts(runs, total, readRun, pass, progress);
}

} // namespace

bool ScanListFields(const QString& path, ScanSplit split, const PartedVisit& pass,
                    const archive::ReadProgress& progress, const archive::CardFilter* filter) {
    if (const std::unique_ptr<archive::CompanionReader> companion =
            archive::CompanionReader::OpenCurrent(path)) {
        // The parts are joined once the companion has been read through: should it fail
        // on the way, the archive is read instead, and nothing of it is kept.
        std::vector<int> joined;
        PartedVisit deferred = pass;
        deferred.join = [&](int p) { joined.push_back(p); };
        bool fellBack = false;
        const auto joinRead = qScopeGuard([&] {
            if (!fellBack)
                for (const int p : joined)
                    pass.join(p);
        });
        try {
            const bool whole =
                ReadCompanionInParts(*companion, split, deferred, progress, filter);
            if (whole && companion->worthCompacting()) archive::CompactCompanion(*companion, path);
            return whole;
        } catch (const archive::CompanionUnreadable& e) {
            archive::LogCaught("ScanListFields", e);
            fellBack = true;
        }
    }
    // The archive itself, from the first card to the last, and a new companion made on the
    // way for the next list.
    archive::CompanionBuilder companion(path);
    if (pass.begin) pass.begin(0, archive::StampAt(path).value_or(archive::FileStamp{}).size /
                                      archive::kRecordSize);
    return JoinOnePart(
        [&] {
            bool every = true;
            const bool whole = ScanArchive(
                path,
                [&](const recordtype& r, qint64 slot) {
                    companion.add(r);
                    if (filter && !filter->wanted(r)) return true;
                    return every = pass.visit(0, r, slot);
                },
                progress);
            // Made only of every card: a pass that stopped early leaves the old one.
            if (whole && every) companion.commit();
            return whole;
        },
        [&] { pass.join(0); });
}

QString Pad(const QString& text, int width) {
    if (text.size() >= width) return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString Shown(const recordtype& record, Field field) {
    return archive::Trim(record.get(field));
}

namespace {

// The list items are built straight from the records' bytes into one buffer each: a list
// of a million cards builds a million of them, and a chain of QString additions would
// allocate at every step.

// A field's stored bytes without the blanks and control characters around them, as Trim
// leaves its decoded text (the code page keeps every byte up to 32 as itself).
std::string_view Trimmed(const recordtype& r, Field field) {
    std::string_view bytes = r.raw(field);
    while (!bytes.empty() && static_cast<unsigned char>(bytes.front()) <= 32)
        bytes.remove_prefix(1);
    while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) <= 32)
        bytes.remove_suffix(1);
    return bytes;
}

// A column of the item: the texts one after another, cut or padded with blanks to `width`
// characters, as Pad does to their joined text. A stored byte is one character.
class Column {
public:
    Column(std::string& out, int width) : out_(out), left_(width) {}
    void add(std::string_view bytes) {
        const size_t n = std::min(bytes.size(), left_);
        archive::AppendCp1252AsUtf8(out_, bytes.substr(0, n));
        left_ -= n;
    }
    void addBlank() {
        if (left_ > 0) {
            out_ += ' ';
            --left_;
        }
    }
    ~Column() { out_.append(left_, ' '); }
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

private:
    std::string& out_;
    size_t left_;
};

void AddPadded(std::string& out, std::string_view bytes, int width) {
    Column(out, width).add(bytes);
}

void AddPadded(std::string& out, const recordtype& r, Field field, int width) {
    AddPadded(out, Trimmed(r, field), width);
}

void AddBrandAndModel(std::string& out, std::string_view brand, std::string_view model,
                      int width) {
    Column c(out, width);
    c.add(brand);
    c.addBlank();
    c.add(model);
}

void AddBrandAndModel(std::string& out, const recordtype& r, int width) {
    AddBrandAndModel(out, Trimmed(r, Field::varMarca), Trimmed(r, Field::varModello), width);
}

void AddWhole(std::string& out, const recordtype& r, Field field) {
    archive::AppendCp1252AsUtf8(out, Trimmed(r, field));
}

// The fields an inventory line shows, in the order its compact form holds them.
constexpr Field kInventoryFields[] = {Field::varCodice, Field::varMarca,    Field::varModello,
                                      Field::varCosto,  Field::varGiacenza, Field::varValore};
constexpr size_t kInventoryFieldCount = std::size(kInventoryFields);

} // namespace

// The code column of the lists' items: the search and low-stock lists give it the whole
// field, the inventory, which has more columns, less.
constexpr int kFullCode = 30;
constexpr int kShortCode = 20;

void AddSearchItem(const recordtype& r, std::string& out) {
    AddPadded(out, r, Field::varCodice, kFullCode);
    out += "  ";
    AddBrandAndModel(out, r, 40);
    out += "  Prezzo: ";
    AddPadded(out, r, Field::varPrezzo_con_Iva, 15);
    out += "  Giacenza: ";
    AddWhole(out, r, Field::varGiacenza);
}

void AddLowStockItem(const recordtype& r, std::string& out) {
    AddPadded(out, r, Field::varCodice, kFullCode);
    out += "  ";
    AddBrandAndModel(out, r, 40);
    out += "  Costo: ";
    AddPadded(out, r, Field::varCosto, 15);
    out += "  Giacenza: ";
    AddWhole(out, r, Field::varGiacenza);
}

namespace {

// The inventory's numbers (cost, stock, value) are its last three fields. A million items
// are held at once: a number's text, of digits and the few signs a number shows, is kept
// two characters to a byte, its length byte marked with the high bit (these fields are 15
// wide, so the bit is free). Any other text is kept as it stands.
constexpr size_t kFirstNumber = 3;
constexpr unsigned char kPacked = 0x80;
constexpr char kNumberSigns[] = "0123456789,.- "; // a character's place is its half-byte

// Each byte's place among the signs, or -1.
constexpr std::array<signed char, 256> kSignPlaces = [] {
    std::array<signed char, 256> places{};
    places.fill(-1);
    for (int i = 0; kNumberSigns[i] != '\0'; ++i)
        places[static_cast<unsigned char>(kNumberSigns[i])] = static_cast<signed char>(i);
    return places;
}();

int SignOf(char c) {
    return kSignPlaces[static_cast<unsigned char>(c)];
}

void AddNumberField(std::string& out, std::string_view bytes) {
    bool packable = bytes.size() < kPacked;
    for (size_t i = 0; packable && i < bytes.size(); ++i)
        packable = SignOf(bytes[i]) >= 0;
    if (!packable) {
        out += static_cast<char>(static_cast<unsigned char>(bytes.size()));
        out.append(bytes);
        return;
    }
    out += static_cast<char>(kPacked | bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const int high = SignOf(bytes[i]);
        const int low = i + 1 < bytes.size() ? SignOf(bytes[i + 1]) : 0;
        out += static_cast<char>(high << 4 | low);
    }
}

} // namespace

void AddInventoryFields(const recordtype& r, std::string& out) {
    for (size_t i = 0; i < kInventoryFieldCount; ++i) {
        // A field holds at most 255 bytes: its length byte says so.
        const std::string_view bytes = Trimmed(r, kInventoryFields[i]);
        if (i >= kFirstNumber) {
            AddNumberField(out, bytes);
            continue;
        }
        out += static_cast<char>(static_cast<unsigned char>(bytes.size()));
        out.append(bytes);
    }
}

namespace {

// The next field of an inventory item's compact form, taken off its front.
std::string_view TakeField(std::string_view& stored) {
    const size_t n = stored.empty() ? 0 : static_cast<unsigned char>(stored.front());
    const std::string_view field = stored.substr(std::min<size_t>(1, stored.size()), n);
    stored.remove_prefix(std::min(stored.size(), n + 1));
    return field;
}

// The same for a number, its text made in `text` when it was kept two to a byte.
std::string_view TakeNumberField(std::string_view& stored, char (&text)[kPacked]) {
    const auto lead = stored.empty() ? 0u : static_cast<unsigned char>(stored.front());
    if (!(lead & kPacked)) return TakeField(stored);
    const size_t n = lead & ~kPacked;
    const std::string_view packed = stored.substr(1, std::min(stored.size() - 1, (n + 1) / 2));
    stored.remove_prefix(1 + packed.size());
    for (size_t i = 0; i < n && i / 2 < packed.size(); ++i) {
        const auto pair = static_cast<unsigned char>(packed[i / 2]);
        text[i] = kNumberSigns[std::min<size_t>(i % 2 ? pair & 0x0F : pair >> 4, 13)];
    }
    return {text, std::min(n, 2 * packed.size())};
}

} // namespace

void ExpandInventoryItem(std::string_view stored, std::string& out) {
    std::string_view f[kInventoryFieldCount];
    char numbers[kInventoryFieldCount][kPacked];
    for (size_t i = 0; i < kInventoryFieldCount; ++i)
        f[i] = i >= kFirstNumber ? TakeNumberField(stored, numbers[i]) : TakeField(stored);
    AddPadded(out, f[0], kShortCode);
    out += "  ";
    AddBrandAndModel(out, f[1], f[2], 35);
    out += "  Costo: ";
    AddPadded(out, f[3], 12);
    out += "  Giac. ";
    AddPadded(out, f[4], 10);
    out += "  Valore: ";
    archive::AppendCp1252AsUtf8(out, f[5]);
}

void ExpandInventoryPrefix(std::string_view stored, std::string& out) {
    AddPadded(out, TakeField(stored), kShortCode);
}

void AddItem(ui::ItemList& items, ItemBuilder build, const recordtype& r) {
    build(r, items.bytes());
    items.endItem();
}

std::string AsciiLowerBytes(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool ContainsFolded(std::string_view haystack, const std::string& needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    // Fields hold at most 250 bytes: fold into a small buffer, then look.
    char folded[256];
    const size_t n = std::min(haystack.size(), sizeof folded);
    for (size_t i = 0; i < n; ++i) {
        const char c = haystack[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return std::search(folded, folded + n, needle.begin(), needle.end()) != folded + n;
}

void SearchCriteria::add(Field field, const QString& typed) {
    if (archive::Trim(typed).isEmpty()) return;
    const QByteArray encoded = archive::EncodeCp1252(typed);
    active_.push_back({field,
                       AsciiLowerBytes(std::string_view(encoded.constData(), encoded.size())),
                       Encodable(typed, encoded)});
}

std::vector<Field> SearchCriteria::fields() const {
    std::vector<Field> out;
    for (const Criterion& c : active_)
        out.push_back(c.field);
    return out;
}

bool SearchCriteria::matches(const recordtype& record) const {
    for (const Criterion& c : active_)
        if (!c.encodable || !ContainsFolded(record.raw(c.field), c.needle)) return false;
    return true;
}

std::optional<bool> IsLowStock(const recordtype& record) {
    const auto stock = archive::ParseDecimalBytes(record.raw(Field::varGiacenza));
    const auto threshold = archive::ParseDecimalBytes(record.raw(Field::varSottoscorta));
    if (!stock || !threshold) return std::nullopt;
    return *stock <= *threshold;
}

CategoryFilter::CategoryFilter(const QString& typed) {
    const QByteArray encoded = archive::EncodeCp1252(typed);
    needle_ = AsciiLowerBytes(std::string_view(encoded.constData(), encoded.size()));
    encodable_ = Encodable(typed, encoded);
}

bool CategoryFilter::matches(const recordtype& record) const {
    const std::string_view category = record.raw(Field::varTipologia);
    // A card without a category never belongs to a category's inventory.
    const bool blank = std::all_of(category.begin(), category.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 32; });
    return !blank && encodable_ && ContainsFolded(category, needle_);
}

void FindInList(ui::ListBox& list, const QString& findText, QString& oldSearch,
                ui::Desktop& desktop) {
    if (list.count() == 0) {
        desktop.message(kEmptyListMessage);
        return;
    }
    if (list.selected() < 0) list.setSelected(0);
    const QString search = archive::AsciiLower(findText);
    // The items are UTF-8, where A-Z folds byte by byte as it does character by character.
    const QByteArray needle = search.toUtf8();
    const std::string wanted(needle.constData(), size_t(needle.size()));
    std::string made;
    const auto found = [&](int i) {
        return !wanted.empty() && ContainsFolded(list.itemUtf8(i, made), wanted);
    };

    int start;
    int position;
    bool hit = false;
    if (search != oldSearch) {
        // A new text: the first item is tested at once.
        start = position = 0;
        hit = found(0);
    } else {
        // The same text again: go on from the selected item.
        start = position = list.selected();
    }
    while (!hit) {
        position = (position + 1) % list.count();
        hit = found(position);
        if (position == start) break;
    }
    if (hit) list.setSelected(position);
    oldSearch = search;
}

const ItemKind kSearchItems{&AddSearchItem, kFullCode};
const ItemKind kLowStockItems{&AddLowStockItem, kFullCode};

ChosenCard FindChosenCard(const QString& archivePath, const ItemKind& kind, const QString& selected,
                          const archive::ReadProgress& progress) {
    const QString wanted = archive::Trim(selected);
    // An item starts with its card's code padded to a fixed width: only records with that
    // code can give the same text, so the rest are passed over without building theirs.
    const int codeWidth = kind.codeWidth;
    const QString code = archive::Trim(selected.left(codeWidth));
    ChosenCard chosen;
    std::string item;
    const bool read = ScanArchive(
        archivePath,
        [&](const recordtype& r, qint64 slot) {
            if (archive::Trim(Pad(Shown(r, Field::varCodice), codeWidth)) != code) return true;
            item.clear();
            kind.build(r, item);
            if (archive::Trim(QString::fromUtf8(item.data(), qsizetype(item.size()))) == wanted) {
                chosen.record = r;
                chosen.slot = slot;
                chosen.kind = ChosenCard::Kind::Found;
            }
            return true;
        },
        progress);
    // Called off, the pass chose nothing, whatever it had seen.
    if (!read) return {ChosenCard::Kind::Cancelled, {}, 0};
    return chosen;
}

} // namespace lists
