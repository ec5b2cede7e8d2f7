// stockaro-make-archive [--carte N] [--seme S] FILE
//
// Writes an archive of N made-up cards (100000 unless told) to FILE, the same file for the
// same N and seed. For the benchmarks, and for trying the windows on a large archive.

#include "ArchiveMaker.h"

#include "archive/Record.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "uso: stockaro-make-archive [--carte N] [--seme S] FILE\n");
    return 2;
}

bool ParseCount(const char* text, long long min, long long& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < min) return false;
    out = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    long long cards = bench::kDefaultCards;
    long long seed = static_cast<long long>(bench::kDefaultSeed);
    QString file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--carte" && i + 1 < argc) {
            if (!ParseCount(argv[++i], 0, cards)) return Usage();
        } else if (arg == "--seme" && i + 1 < argc) {
            if (!ParseCount(argv[++i], 0, seed)) return Usage();
        } else if (!arg.empty() && arg[0] != '-' && file.isEmpty()) {
            file = QString::fromLocal8Bit(argv[i]);
        } else {
            return Usage();
        }
    }
    if (file.isEmpty()) return Usage();

    const auto start = std::chrono::steady_clock::now();
    QString error;
    if (!bench::MakeArchive(file, cards, static_cast<std::uint64_t>(seed), &error)) {
        std::fprintf(stderr, "stockaro-make-archive: %s\n", qPrintable(error));
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld schede scritte in %s (%.1f MB, %.2f s)\n", cards, qPrintable(file),
                double(cards) * archive::kRecordSize / 1e6, seconds);
    return 0;
}
