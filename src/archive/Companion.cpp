#include "archive/Companion.h"

#include "archive/ErrorLog.h"
#include "archive/JournalFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace archive {

namespace {

// The fields kept, in record order: those the search looks in, and those the search and
// the low-stock list show or judge (the cost, the price with VAT, the stock, the threshold).
constexpr std::array<Field, 14> kKept{
    Field::varCodice,       Field::varTipologia,      Field::varMarca,
    Field::varModello,      Field::varAccessori,      Field::varDescrizione,
    Field::varFornitore,    Field::varCosto,          Field::varDocumento,
    Field::varPrezzo_con_Iva, Field::varCollocazione, Field::varGiacenza,
    Field::varSottoscorta,  Field::varNote,
};

// A card's entry: for each kept field its length byte and its stored bytes, as
// recordtype::raw gives them. The longest entry is every field full (no field is wider
// than 250 characters).
constexpr qint64 kMaxEntry = qint64(kKept.size()) * (1 + 250);

void AppendEntry(std::string& out, const recordtype& card) {
    for (const Field f : kKept) {
        const std::string_view bytes = card.raw(f);
        out += char(quint8(bytes.size()));
        out.append(bytes);
    }
}

// Which of the kept fields to take out of an entry: bit i for kKept[i].
using FieldMask = unsigned;
constexpr FieldMask kAllKept = (1u << kKept.size()) - 1;

FieldMask MaskOf(const std::vector<Field>& fields) {
    FieldMask mask = 0;
    for (const Field f : fields) {
        const auto at = std::find(kKept.begin(), kKept.end(), f);
        // A field the companion does not keep cannot be judged on it.
        if (at == kKept.end()) throw CompanionUnreadable("field not kept");
        mask |= 1u << (at - kKept.begin());
    }
    return mask;
}

// Puts the fields of `mask` of the entry at `p` (at most `end`) into the record; returns
// where the next entry starts, or nullptr when the entry does not fit or holds a length no
// field has. With no field asked for it only finds the next entry.
const char* TakeEntry(const char* p, const char* end, recordtype& card,
                      FieldMask mask = kAllKept) {
    for (size_t i = 0; i < kKept.size(); ++i) {
        if (p >= end) return nullptr;
        const FieldInfo& info = Info(kKept[i]);
        const int length = quint8(*p);
        if (length > info.width || end - (p + 1) < length) return nullptr;
        if (mask >> i & 1u) {
            std::uint8_t* at = card.data() + info.offset;
            at[0] = std::uint8_t(length);
            std::memcpy(at + 1, p + 1, size_t(length));
        }
        p += 1 + length;
    }
    return p;
}

// The heading, 128 bytes, numbers little-endian: the mark, the proof, the cards, where the
// parts of the file end, the checksum of the cards written since it was made, and last the
// checksum of the heading itself. After it come the entries of the cards it was made with
// (slot order), the file offsets of every kRunStep-th of them, then the cards written since,
// each an 8-byte slot and its entry.
constexpr char kMark[8] = {'S', 'T', 'K', 'I', 'D', 'X', '0', '1'};
constexpr qint64 kHeadingSize = 128;
constexpr qint64 kBlockBytes = 1 << 20;

struct Heading {
    ArchiveProof proof;
    qint64 count = 0;     // cards of the archive
    qint64 baseCount = 0; // cards the file was made with
    qint64 baseEnd = 0;   // end of their entries, start of the run offsets
    qint64 laterStart = 0;
    qint64 length = 0; // end of the cards written since
    quint64 laterChecksum = kChecksumStart;
};

QByteArray HeadingBytes(const Heading& h) {
    QByteArray out(kHeadingSize, '\0');
    char* p = out.data();
    std::memcpy(p, kMark, 8);
    const quint64 values[] = {h.proof.archive.device,
                              h.proof.archive.inode,
                              quint64(h.proof.archive.size),
                              quint64(h.proof.archive.modifiedNs),
                              quint64(h.proof.bookSize),
                              quint64(h.count),
                              quint64(h.baseCount),
                              quint64(h.baseEnd),
                              quint64(h.laterStart),
                              quint64(h.length),
                              h.laterChecksum};
    for (size_t i = 0; i < std::size(values); ++i)
        PutLittle(p + 8 + 8 * i, values[i]);
    PutLittle(p + kHeadingSize - 8, Checksum(p, kHeadingSize - 8));
    return out;
}

std::optional<Heading> ParseHeading(const QByteArray& bytes) {
    if (bytes.size() != kHeadingSize) return std::nullopt;
    const char* p = bytes.constData();
    if (std::memcmp(p, kMark, 8) != 0 ||
        GetLittle(p + kHeadingSize - 8) != Checksum(p, kHeadingSize - 8))
        return std::nullopt;
    const auto at = [p](int i) { return GetLittle(p + 8 + 8 * i); };
    Heading h;
    h.proof.archive = {at(0), at(1), qint64(at(2)), qint64(at(3))};
    h.proof.bookSize = qint64(at(4));
    h.count = qint64(at(5));
    h.baseCount = qint64(at(6));
    h.baseEnd = qint64(at(7));
    h.laterStart = qint64(at(8));
    h.length = qint64(at(9));
    h.laterChecksum = at(10);
    const qint64 runs = (h.baseCount + CompanionReader::kRunStep - 1) / CompanionReader::kRunStep;
    if (h.baseCount < 0 || h.count < h.baseCount || h.baseEnd < kHeadingSize ||
        h.laterStart != h.baseEnd + 8 * runs || h.length < h.laterStart)
        return std::nullopt;
    return h;
}

std::optional<Heading> ReadHeading(int fd, const QString& path) {
    return ParseHeading(ReadBytes(fd, 0, kHeadingSize, path));
}

} // namespace

QString CompanionPathBeside(const QString& archivePath) {
    return QFileInfo(archivePath).dir().filePath(kCompanionFileName);
}

std::optional<ArchiveProof> ProofOf(const QString& archivePath) {
    const std::optional<FileStamp> archive = StampAt(archivePath);
    if (!archive) return std::nullopt;
    const std::optional<FileStamp> book = StampAt(JournalPathBeside(archivePath));
    return ArchiveProof{*archive, book ? book->size : 0};
}

CompanionReader::CompanionReader(const QString& path) : path_(path), fd_(path, O_RDONLY) {}

CompanionReader::~CompanionReader() = default;

std::unique_ptr<CompanionReader> CompanionReader::OpenCurrent(const QString& archivePath) {
    const std::optional<ArchiveProof> proof = ProofOf(archivePath);
    if (!proof) return nullptr;
    std::unique_ptr<CompanionReader> reader(new CompanionReader(CompanionPathBeside(archivePath)));
    if (!reader->fd_.isOpen()) return nullptr;
    const int fd = reader->fd_.get();
    try {
        const std::optional<Heading> h = ReadHeading(fd, reader->path_);
        if (!h || h->proof != *proof || FileSize(fd, reader->path_) < h->length) return nullptr;
        reader->proof_ = h->proof;
        reader->count_ = h->count;
        reader->baseCount_ = h->baseCount;
        reader->baseEnd_ = h->baseEnd;

        const QByteArray runs = ReadBytes(fd, h->baseEnd, h->laterStart - h->baseEnd, reader->path_);
        qint64 previous = kHeadingSize;
        for (qsizetype i = 0; i + 8 <= runs.size(); i += 8) {
            const qint64 start = qint64(GetLittle(runs.constData() + i));
            if (start < previous || start > h->baseEnd) return nullptr;
            reader->runStarts_.push_back(previous = start);
        }

        // The cards written since: checked whole, then the latest copy of each slot kept.
        const QByteArray later = ReadBytes(fd, h->laterStart, h->length - h->laterStart,
                                           reader->path_);
        if (later.size() != h->length - h->laterStart ||
            Checksum(later.constData(), later.size()) != h->laterChecksum)
            return nullptr;
        reader->later_.assign(later.constData(), size_t(later.size()));
        const char* begin = reader->later_.data();
        const char* end = begin + reader->later_.size();
        recordtype scratch;
        std::vector<std::pair<qint64, size_t>> written;
        for (const char* p = begin; p < end;) {
            if (end - p < 8) return nullptr;
            const qint64 slot = qint64(GetLittle(p));
            if (slot < 1 || slot > h->count) return nullptr;
            written.emplace_back(slot, size_t(p + 8 - begin));
            p = TakeEntry(p + 8, end, scratch);
            if (!p) return nullptr;
        }
        std::stable_sort(written.begin(), written.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& s : written) {
            if (!reader->laterSlots_.empty() && reader->laterSlots_.back().first == s.first)
                reader->laterSlots_.back() = s;
            else
                reader->laterSlots_.push_back(s);
        }
        // Every card appended since must be there.
        const auto appended = std::count_if(reader->laterSlots_.begin(), reader->laterSlots_.end(),
                                            [&](const auto& s) { return s.first > h->baseCount; });
        if (appended != h->count - h->baseCount) return nullptr;
    } catch (const ArchiveError& e) {
        LogCaught("CompanionReader::OpenCurrent", e);
        return nullptr;
    }
    return reader;
}

void CompanionReader::read(qint64 first, qint64 records, const std::function<bool()>& goOn,
                           const std::function<bool(const recordtype&, qint64 slot)>& visit,
                           std::atomic<qint64>& read, const CardFilter* filter) const {
    const qint64 last = std::min(count_, first + records);
    if (first % kRunStep != 0 || first < 0 || first > last) throw CompanionUnreadable("bad run");
    // With a filter, the fields it judges on are taken first, and the others only for the
    // cards it wants.
    const FieldMask judged = filter ? MaskOf(filter->fields) : kAllKept;
    const FieldMask rest = kAllKept & ~judged;
    recordtype card;
    auto later = std::lower_bound(laterSlots_.begin(), laterSlots_.end(), first + 1,
                                  [](const auto& s, qint64 slot) { return s.first < slot; });
    const char* laterEnd = later_.data() + later_.size();
    // The latest copy of the slot when it was written since, else nothing.
    const auto laterEntry = [&](qint64 slot) -> const char* {
        if (later == laterSlots_.end() || later->first != slot) return nullptr;
        return later_.data() + (later++)->second;
    };
    // The card of an entry whose judged fields are taken already, visited when wanted.
    const auto offer = [&](const char* entry, const char* end, qint64 slot) {
        if (filter && !filter->wanted(card)) return true;
        if (rest != 0) TakeEntry(entry, end, card, rest);
        return visit(card, slot);
    };
    qint64 slot = first;
    const qint64 baseLast = std::min(last, baseCount_);
    if (slot < baseLast) {
        const size_t run = size_t(first / kRunStep);
        qint64 offset = runStarts_.at(run);
        const qint64 end = baseLast == baseCount_ ? baseEnd_
                                                  : runStarts_.at(size_t(baseLast / kRunStep));
        std::string block(size_t(std::min(kBlockBytes, end - offset)) + size_t(kMaxEntry), '\0');
        size_t held = 0; // bytes of the block not yet taken
        size_t from = 0;
        while (slot < baseLast && goOn()) {
            // Refill: what is left of the last block goes to its start.
            std::memmove(block.data(), block.data() + from, held);
            from = 0;
            const qint64 want = std::min<qint64>(qint64(block.size() - held), end - offset);
            qint64 got = 0;
            try {
                got = ReadAt(fd_.get(), block.data() + held, want, offset, path_);
            } catch (const ArchiveError& e) {
                throw CompanionUnreadable(e.what());
            }
            if (got != want) throw CompanionUnreadable("companion cut short");
            offset += got;
            held += size_t(got);
            const bool atEnd = offset == end;
            const char* p = block.data();
            const char* stop = p + held;
            // An entry is taken once it is surely whole: kMaxEntry bytes are there, or the
            // run's bytes have all been read.
            while (slot < baseLast && (atEnd || stop - p >= kMaxEntry)) {
                ++slot;
                const char* newer = laterEntry(slot);
                const char* next = TakeEntry(p, stop, card, newer ? 0 : judged);
                if (!next) throw CompanionUnreadable("companion entry torn");
                const bool more = newer ? (TakeEntry(newer, laterEnd, card, judged),
                                           offer(newer, laterEnd, slot))
                                        : offer(p, stop, slot);
                if (!more) {
                    read = slot - first;
                    return;
                }
                p = next;
            }
            from = size_t(p - block.data());
            held -= from;
            read = slot - first;
            if (atEnd && slot < baseLast) throw CompanionUnreadable("companion cut short");
        }
    }
    // The cards appended since the companion was made.
    while (slot < last && goOn()) {
        ++slot;
        const char* newer = laterEntry(slot);
        if (!newer) throw CompanionUnreadable("appended card missing");
        TakeEntry(newer, laterEnd, card, judged);
        const bool more = offer(newer, laterEnd, slot);
        read = slot - first;
        if (!more) return;
    }
}

bool CompanionReader::worthCompacting() const {
    return qint64(later_.size()) > baseEnd_ / 4;
}

void CompactCompanion(const CompanionReader& companion, const QString& archivePath) {
    CompanionBuilder builder(archivePath);
    if (builder.proof_ != companion.proof_) return;
    std::atomic<qint64> read{0};
    try {
        companion.read(
            0, companion.count(), [] { return true; },
            [&](const recordtype& card, qint64) {
                builder.add(card);
                return true;
            },
            read);
    } catch (const CompanionUnreadable& e) {
        LogCaught("CompactCompanion", e);
        return;
    }
    builder.commit();
}

CompanionBuilder::CompanionBuilder(const QString& archivePath, const SaveFileFactory& saveFile)
    : archivePath_(archivePath), proof_(ProofOf(archivePath)) {
    // Where the archive may only be read, nothing is added beside it either.
    if (!proof_ || ::access(QFile::encodeName(archivePath).constData(), W_OK) != 0) return;
    file_ = saveFile(CompanionPathBeside(archivePath));
    if (!file_->open(QIODevice::WriteOnly)) {
        // A folder where nothing can be written: the lists read the archive, as before.
        file_.reset();
        return;
    }
    buffer_.reserve(size_t(kBlockBytes + kMaxEntry));
    buffer_.assign(size_t(kHeadingSize), '\0');
}

CompanionBuilder::~CompanionBuilder() {
    if (file_) file_->cancelWriting();
}

void CompanionBuilder::giveUp(const char* why) {
    if (file_) {
        LogCaught("CompanionBuilder", std::runtime_error(why));
        file_->cancelWriting();
        file_.reset();
    }
}

void CompanionBuilder::writeOut() {
    if (!file_ || buffer_.empty()) return;
    if (file_->write(buffer_.data(), qint64(buffer_.size())) != qint64(buffer_.size())) {
        giveUp("cannot write the companion");
        return;
    }
    written_ += qint64(buffer_.size());
    buffer_.clear();
}

void CompanionBuilder::add(const recordtype& card) {
    if (!file_) return;
    if (cards_ % CompanionReader::kRunStep == 0)
        runStarts_.push_back(written_ + qint64(buffer_.size()));
    AppendEntry(buffer_, card);
    ++cards_;
    if (qint64(buffer_.size()) >= kBlockBytes) writeOut();
}

bool CompanionBuilder::commit() {
    if (!file_) return false;
    Heading h;
    h.count = h.baseCount = cards_;
    h.baseEnd = written_ + qint64(buffer_.size());
    for (const qint64 start : runStarts_) {
        char bytes[8];
        PutLittle(bytes, quint64(start));
        buffer_.append(bytes, 8);
    }
    h.laterStart = h.length = h.baseEnd + 8 * qint64(runStarts_.size());
    writeOut();
    // The archive changed while it was read: what was made may not be what it holds.
    if (ProofOf(archivePath_) != proof_) giveUp("the archive changed while it was read");
    if (!file_) return false;
    h.proof = *proof_;
    const QByteArray heading = HeadingBytes(h);
    if (!file_->seek(0) || file_->write(heading) != heading.size()) {
        giveUp("cannot write the companion's heading");
        return false;
    }
    const bool done = file_->commit();
    if (!done) LogCaught("CompanionBuilder", std::runtime_error("cannot put the companion in place"));
    file_.reset();
    return done;
}

void KeepCompanion(ArchiveFile& file, const std::vector<WrittenCard>& cards, qint64 bookBefore) {
    const QString path = CompanionPathBeside(file.path());
    try {
        const FileHandle fd(path, O_RDWR);
        // None, or none this copy may write: the next list reads the archive.
        if (!fd.isOpen()) return;
        std::optional<Heading> h = ReadHeading(fd.get(), path);
        if (!h || h->proof.archive != file.stampAtLock() || h->proof.bookSize != bookBefore)
            return;
        // The cards in the order they were written: an appended card follows the last one.
        std::string entries;
        qint64 count = h->count;
        for (const WrittenCard& written : cards) {
            if (written.slot < 1 || written.slot > count + 1) return;
            std::string entry(8, '\0');
            PutLittle(entry.data(), quint64(written.slot));
            AppendEntry(entry, *written.card);
            entries += entry;
            if (written.slot == count + 1) ++count;
        }
        // Written where the cards written since end: whatever a torn write left past that
        // is no part of the file.
        PutAt(file.port(), fd.get(), entries.data(), qint64(entries.size()), h->length, path);
        h->length += qint64(entries.size());
        h->laterChecksum = Checksum(entries.data(), qint64(entries.size()), h->laterChecksum);
        h->count = count;
        file.restampUnderLock();
        const std::optional<FileStamp> book = StampAt(JournalPathBeside(file.path()));
        h->proof = {file.stampAtLock(), book ? book->size : 0};
        const QByteArray heading = HeadingBytes(*h);
        PutAt(file.port(), fd.get(), heading.constData(), heading.size(), 0, path);
    } catch (const ArchiveError& e) {
        LogCaught("KeepCompanion", e);
    }
}

void KeepCompanion(ArchiveFile& file, qint64 slot, const recordtype& card, qint64 bookBefore) {
    KeepCompanion(file, {{slot, &card}}, bookBefore);
}

} // namespace archive
