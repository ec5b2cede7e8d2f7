#include "archive/Memory.h"

#include <malloc.h>

namespace archive {

void KeepFreedMemory() {
    // Buffers up to 16 MB come from the heap, and up to 64 MB freed at its top stays there.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace archive
