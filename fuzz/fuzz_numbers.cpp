// libFuzzer program for fuzz::Numbers (see FuzzTargets.h); built by `make fuzz`.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::Numbers(data, size);
}
