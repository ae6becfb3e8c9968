#pragma once
// Giving the heap's free pages back to the system after a large structure went away (a history
// reload, an index rebuilt, a burst of requests), so that the resident size follows what is in
// use.

namespace qm {

// Returns the allocator's free memory to the system. Under AddressSanitizer it does nothing: the
// sanitizer's own allocator serves the program, and trimming the C library's arenas beside it
// can fault while other threads allocate.
void give_back_free_memory();

// Sets how the allocator keeps free memory, once at the start of the process before any thread
// runs: a few shared arenas, a fixed threshold above which the free top of any arena goes back to
// the system when a free reaches it, and a fixed size from which blocks are mapped on their own.
void configure_allocator();

}  // namespace qm
