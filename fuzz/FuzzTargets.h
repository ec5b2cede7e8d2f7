#pragma once

#include <cstddef>
#include <cstdint>

// The entry points of the fuzzers: each takes any bytes and must neither crash nor break
// its own invariants (a broken one aborts). The libFuzzer programs call them, and so does
// the ordinary test that replays the stored corpus on every test run.
namespace fuzz {

// The number rules: reading, formatting, rounding and normalising number texts, and the
// card boxes' exit rules.
int Numbers(const std::uint8_t* data, std::size_t size);
// The record decoder: any 4950 bytes as a stored card, every field read back.
int Record(const std::uint8_t* data, std::size_t size);
// The CSV reader of the import, headings included.
int Csv(const std::uint8_t* data, std::size_t size);
// The workbook reader (.xlsx). Bytes that start like a zip package are read as a whole
// file. Any other bytes are the first worksheet's XML, then, after a NUL byte, the shared
// strings and, after another, the styles, packed into a package with a plain workbook
// around them: so the fuzzer works on the XML, not on the package's checksums.
int Xlsx(const std::uint8_t* data, std::size_t size);
// The OpenDocument reader (.ods): a whole file, or the content.xml of a package made around
// the bytes, as for Xlsx.
int Ods(const std::uint8_t* data, std::size_t size);
// The stock book's reader: every line of the bytes as a row of Movimenti.csv, and as a day
// typed GG/MM/AAAA.
int Journal(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
