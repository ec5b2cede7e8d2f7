#pragma once

namespace archive {

// Tells the C library's allocator to keep memory the program frees, up to a bound, and hand
// it out again, instead of giving it back to the system at once. Called first thing by each
// front end: the setting is the process's.
//
// The program moves cards of 4,950 bytes by the thousand (an import's batches, the runs of
// the archive's passes) through buffers of a few megabytes, made and freed again over and
// over. By default glibc maps each such buffer afresh and gives its pages back when it is
// freed, or trims them off the top of the heap, so each one pays for its pages again: on
// some runs more than half of an import's time went to those page faults.
void KeepFreedMemory();

} // namespace archive
