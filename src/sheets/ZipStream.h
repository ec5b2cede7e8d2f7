#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A zip file written front to back into a sink, never going back over what it wrote: the
// sink may be a file written whole and renamed over its target. A member is either given
// whole, or streamed as pieces of deflate data compressed wherever they were made (on
// several threads at once), its checksum and sizes following it.
namespace sheets {

using ByteSink = std::function<void(const QByteArray&)>;

// A size or an offset that the zip's form cannot hold.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes compressed as one run of a member's deflate data, with their checksum and size, so
// runs compressed apart are joined into one member.
struct DeflatedPiece {
    std::string bytes;
    uint32_t crc = 0;
    uint64_t size = 0;
};

// A deflate compressor (Intel's ISA-L, several times as fast as zlib at a like ratio) that
// can be used again and again on the thread that owns it.
class Deflater {
public:
    // `level` from 0, the fastest, to 3.
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // `data` compressed into `out` as a run of its own: ended on a byte boundary so that
    // the next run follows it in the same member, or, when `last`, ending the member's data.
    // Each run starts with no memory of the one before it, which costs a little compression
    // and lets every run be made on its own.
    void deflate(std::string_view data, bool last, DeflatedPiece& out);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

class ZipStream {
public:
    explicit ZipStream(ByteSink sink);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // A member written whole, compressed here. `name` is ASCII.
    void add(std::string_view name, std::string_view data);
    // A member streamed in pieces, in order, the last deflated as last; end() closes it.
    // `large` gives it the 64-bit sizes, for a member that may pass 4 GB either way.
    void begin(std::string_view name, bool large);
    void put(const DeflatedPiece& piece);
    void end();
    // The directory of the members, which ends the file. Throws ZipError when a size or an
    // offset does not fit the form chosen.
    void finish();

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed = 0;
        uint64_t size = 0;
        uint64_t offset = 0;
        bool large = false;
        bool streamed = false;
    };
    void write(const std::string& bytes);
    std::string localHeader(const Entry& entry) const;

    ByteSink sink_;
    uint64_t written_ = 0;
    std::vector<Entry> entries_;
    bool open_ = false; // a streamed member is being written
    Deflater whole_{2};
    DeflatedPiece scratch_;
};

} // namespace sheets
