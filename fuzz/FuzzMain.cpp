// The libFuzzer program of one entry point of FuzzTargets.h, the one STOCKARO_FUZZ_ENTRY
// names; `make fuzz` builds one program per entry point.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::STOCKARO_FUZZ_ENTRY(data, size);
}
