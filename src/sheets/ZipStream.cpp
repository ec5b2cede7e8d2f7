#include "sheets/ZipStream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace sheets {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDescriptor = 0x08074b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEnd = 0x06054b50;
constexpr uint32_t kEnd64 = 0x06064b50;
constexpr uint32_t kEnd64Locator = 0x07064b50;
// The version a reader needs: 2.0 for deflate, 4.5 for the 64-bit sizes. The same number
// says who made the file, on no system in particular (its high byte 0), so no reader takes
// the empty attributes for a Unix file's permissions.
constexpr uint16_t kVersion = 20;
constexpr uint16_t kVersion64 = 45;
constexpr uint16_t kDeflated = 8;
// The sizes and checksum follow the data, in a descriptor, instead of in the header.
constexpr uint16_t kSizesAfterData = 0x0008;
// Every member carries the same instant, 1 January 1980 at midnight: the same rows give
// the same bytes.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (1 << 5) | 1;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
// A value too large for its 32-bit field, which then sits in the 64-bit extra field.
constexpr uint32_t kIn64 = 0xFFFFFFFF;

void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out += char((v >> shift) & 0xFF);
}
void Put64(std::string& out, uint64_t v) {
    for (int shift = 0; shift < 64; shift += 8)
        out += char((v >> shift) & 0xFF);
}

uint32_t Fits32(uint64_t v, const char* what) {
    if (v > kMax32) throw ZipError(std::string("zip: ") + what + " passes 4 GB");
    return uint32_t(v);
}

} // namespace

struct Deflater::Stream {
    isal_zstream z{};
    int level = 1;
    std::vector<uint8_t> levelBuffer;
    // Where the runs are compressed into, kept from one run to the next and never cleared:
    // filling a new buffer for each run with zeros would cost as much as the checksum.
    std::unique_ptr<char[]> out;
    size_t room = 0;
    void reserve(size_t bytes) {
        if (bytes <= room) return;
        out = std::make_unique_for_overwrite<char[]>(bytes);
        room = bytes;
    }
};

Deflater::Deflater(int level) : stream_(std::make_unique<Stream>()) {
    stream_->level = level;
    // The working memory of the levels above the first, and of the first at its best.
    switch (level) {
    case 1:
        stream_->levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
        break;
    case 2:
        stream_->levelBuffer.resize(ISAL_DEF_LVL2_DEFAULT);
        break;
    case 3:
        stream_->levelBuffer.resize(ISAL_DEF_LVL3_DEFAULT);
        break;
    default:
        break;
    }
}

Deflater::~Deflater() = default;

void Deflater::deflate(std::string_view data, bool last, DeflatedPiece& out) {
    const auto* in = reinterpret_cast<const uint8_t*>(data.data());
    out.crc = crc32_gzip_refl(0, in, data.size());
    out.size = data.size();
    // The library counts its buffers in 32 bits: a run larger than that goes in parts, each
    // ended on a byte boundary as the run is.
    constexpr size_t kStep = size_t(1) << 30;
    Stream& s = *stream_;
    s.reserve(std::min(data.size(), kStep) / 8 * 9 + 1024);
    size_t fed = 0;
    size_t used = 0;
    do {
        const size_t part = std::min(data.size() - fed, kStep);
        isal_zstream& z = s.z;
        for (;;) {
            isal_deflate_stateless_init(&z);
            z.level = uint32_t(s.level);
            z.level_buf = s.levelBuffer.empty() ? nullptr : s.levelBuffer.data();
            z.level_buf_size = uint32_t(s.levelBuffer.size());
            // A full flush ends the run's last block on a byte, where the next run's blocks
            // can follow.
            z.flush = FULL_FLUSH;
            z.end_of_stream = last && fed + part == data.size();
            z.next_in = const_cast<uint8_t*>(in + fed);
            z.avail_in = uint32_t(part);
            const size_t room = std::min<size_t>(s.room - used, kStep * 2);
            z.next_out = reinterpret_cast<uint8_t*>(s.out.get() + used);
            z.avail_out = uint32_t(room);
            const int result = isal_deflate_stateless(&z);
            if (result == STATELESS_OVERFLOW) {
                auto larger = std::make_unique_for_overwrite<char[]>(s.room * 2);
                std::copy_n(s.out.get(), used, larger.get());
                s.out = std::move(larger);
                s.room *= 2;
                continue;
            }
            if (result != COMP_OK) throw std::logic_error("deflate: refused its settings");
            used += room - z.avail_out;
            break;
        }
        fed += part;
    } while (fed < data.size());
    out.bytes.assign(s.out.get(), used);
}

ZipStream::ZipStream(ByteSink sink) : sink_(std::move(sink)) {}

ZipStream::~ZipStream() = default;

void ZipStream::write(const std::string& bytes) {
    if (bytes.empty()) return;
    sink_(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    written_ += bytes.size();
}

std::string ZipStream::localHeader(const Entry& entry) const {
    std::string out;
    Put32(out, kLocalHeader);
    Put16(out, entry.large ? kVersion64 : kVersion);
    Put16(out, entry.streamed ? kSizesAfterData : 0);
    Put16(out, kDeflated);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    // A streamed member's checksum and sizes come after its data.
    Put32(out, entry.streamed ? 0 : entry.crc);
    const uint32_t sizes = entry.large ? kIn64 : 0;
    Put32(out, entry.streamed ? sizes : uint32_t(entry.compressed));
    Put32(out, entry.streamed ? sizes : uint32_t(entry.size));
    Put16(out, uint16_t(entry.name.size()));
    Put16(out, entry.large ? 20 : 0);
    out += entry.name;
    if (entry.large) {
        Put16(out, kZip64Extra);
        Put16(out, 16);
        Put64(out, 0);
        Put64(out, 0);
    }
    return out;
}

void ZipStream::add(std::string_view name, std::string_view data) {
    if (open_) throw std::logic_error("zip: a member added inside another");
    whole_.deflate(data, true, scratch_);
    Entry entry;
    entry.name = std::string(name);
    entry.crc = scratch_.crc;
    entry.compressed = Fits32(scratch_.bytes.size(), "a member");
    entry.size = Fits32(scratch_.size, "a member");
    entry.offset = written_;
    write(localHeader(entry));
    write(scratch_.bytes);
    entries_.push_back(std::move(entry));
}

void ZipStream::begin(std::string_view name, bool large) {
    if (open_) throw std::logic_error("zip: a member begun inside another");
    Entry entry;
    entry.name = std::string(name);
    entry.large = large;
    entry.streamed = true;
    entry.offset = written_;
    write(localHeader(entry));
    entries_.push_back(std::move(entry));
    open_ = true;
}

void ZipStream::put(const DeflatedPiece& piece) {
    if (!open_) throw std::logic_error("zip: a piece outside a member");
    Entry& entry = entries_.back();
    entry.crc = uint32_t(crc32_combine(entry.crc, piece.crc, z_off_t(piece.size)));
    entry.compressed += piece.bytes.size();
    entry.size += piece.size;
    write(piece.bytes);
}

void ZipStream::end() {
    if (!open_) throw std::logic_error("zip: no member to end");
    open_ = false;
    const Entry& entry = entries_.back();
    std::string out;
    Put32(out, kDescriptor);
    Put32(out, entry.crc);
    if (entry.large) {
        Put64(out, entry.compressed);
        Put64(out, entry.size);
    } else {
        Put32(out, Fits32(entry.compressed, "a member"));
        Put32(out, Fits32(entry.size, "a member"));
    }
    write(out);
}

void ZipStream::finish() {
    if (open_) throw std::logic_error("zip: finished inside a member");
    const uint64_t directoryAt = written_;
    bool large = false;
    std::string out;
    for (const Entry& entry : entries_) {
        large = large || entry.large;
        Put32(out, kCentralHeader);
        Put16(out, entry.large ? kVersion64 : kVersion);
        Put16(out, entry.large ? kVersion64 : kVersion);
        Put16(out, entry.streamed ? kSizesAfterData : 0);
        Put16(out, kDeflated);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, entry.crc);
        Put32(out, entry.large ? kIn64 : Fits32(entry.compressed, "a member"));
        Put32(out, entry.large ? kIn64 : Fits32(entry.size, "a member"));
        Put16(out, uint16_t(entry.name.size()));
        Put16(out, entry.large ? 28 : 0);
        Put16(out, 0); // comment
        Put16(out, 0); // disk
        Put16(out, 0); // internal attributes
        Put32(out, 0); // external attributes
        Put32(out, entry.large ? kIn64 : Fits32(entry.offset, "a member's place"));
        out += entry.name;
        if (entry.large) {
            Put16(out, kZip64Extra);
            Put16(out, 24);
            Put64(out, entry.size);
            Put64(out, entry.compressed);
            Put64(out, entry.offset);
        }
    }
    const uint64_t directorySize = out.size();
    const uint64_t count = entries_.size();
    if (large) {
        const uint64_t end64At = directoryAt + directorySize;
        Put32(out, kEnd64);
        Put64(out, 44); // the size of what follows in this record
        Put16(out, kVersion64);
        Put16(out, kVersion64);
        Put32(out, 0); // this disk
        Put32(out, 0); // the directory's disk
        Put64(out, count);
        Put64(out, count);
        Put64(out, directorySize);
        Put64(out, directoryAt);
        Put32(out, kEnd64Locator);
        Put32(out, 0);
        Put64(out, end64At);
        Put32(out, 1); // disks
    }
    Put32(out, kEnd);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint16_t(count));
    Put16(out, uint16_t(count));
    // With the 64-bit record, a value that does not fit its field is read from there.
    Put32(out, large && directorySize > kMax32 ? kIn64 : Fits32(directorySize, "the directory"));
    Put32(out, large && directoryAt > kMax32 ? kIn64 : Fits32(directoryAt, "the directory"));
    Put16(out, 0); // comment
    write(out);
}

} // namespace sheets
