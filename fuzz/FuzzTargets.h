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

} // namespace fuzz
