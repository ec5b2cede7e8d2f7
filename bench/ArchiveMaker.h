#pragma once

#include <QString>

#include <cstdint>

// A made-up but believable archive for the benchmarks: Italian categories, brands,
// suppliers, money texts with a comma, stock around the threshold, a few deleted cards.
// The same card count and seed always give the same file, byte for byte.
namespace bench {

constexpr std::int64_t kDefaultCards = 100000;
constexpr std::uint64_t kDefaultSeed = 1;

// Writes `cards` records to `path`, replacing any file there. The records go to a
// temporary file first and are renamed into place only when complete, so an interrupted
// run never leaves a half archive that looks finished. Returns false and fills `error`
// when the file cannot be written.
bool MakeArchive(const QString& path, std::int64_t cards, std::uint64_t seed, QString* error);

// Whole records in the file at `path`; -1 when it does not exist or cannot be measured.
std::int64_t CardsIn(const QString& path);

} // namespace bench
