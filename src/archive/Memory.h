#pragma once

namespace archive {

// Tells the C library's allocator to keep memory the program frees, up to a bound, and hand
// it out again, instead of giving it back to the system at once. For the work that needs it:
// the setting is the process's, and stays.
//
// An import moves cards of 4,950 bytes by the thousand, a batch at a time, through buffers
// of a few megabytes made and freed again batch after batch. By default glibc maps each such
// buffer afresh and gives its pages back when it is freed, or trims them off the top of the
// heap, so each batch pays for its pages again: on some runs more than half of an import's
// time went to those page faults. Elsewhere, as for the lists, the default is the better
// one: kept memory raises their peak by a few megabytes.
void KeepFreedMemory();

} // namespace archive
