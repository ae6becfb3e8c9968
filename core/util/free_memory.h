#pragma once
// Giving the heap's free pages back to the system after a large structure went away (a history
// reload, an index rebuilt, a burst of requests), so that the resident size follows what is in
// use.

namespace qm {

// Returns the allocator's free memory to the system. Under AddressSanitizer it does nothing: the
// sanitizer's own allocator serves the program, and trimming the C library's arenas beside it
// can fault while other threads allocate.
void give_back_free_memory();

}  // namespace qm
