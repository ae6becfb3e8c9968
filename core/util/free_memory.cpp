#include "core/util/free_memory.h"

#include <malloc.h>

namespace qm {

namespace {

// The allocator gives each new thread an arena of its own, up to eight per core. A burst of host
// work (the blocking pool grown to hundreds of threads, each search with its own helpers) spreads
// its memory over all of them, and what an arena frees at its top stays with it: after a flood
// the process kept hundreds of MB it no longer used. A few shared arenas hand it back when
// trimmed.
constexpr int kMallocArenas = 4;

// malloc_trim cuts only the main arena's top; the top of a thread's arena goes back only when a
// free leaves it above the trim threshold, and by default glibc raises that threshold to twice
// the largest mapped block freed so far (up to 64 MiB). After the editor freed a document of tens
// of MB on a worker thread, that thread's arena kept its top of about 40 MB for good. A fixed
// threshold keeps the arenas' tops at most this large.
constexpr int kMallocTrimThreshold = 4 << 20;
// Fixing the trim threshold also fixes the size from which a block is mapped on its own, which
// glibc would otherwise raise up to this same size as mapped blocks are freed. Left at its start
// (128 KiB), every copy of a document of some MB would be mapped and faulted in afresh (the
// editor's save of a 10 MiB table took 0.2 s longer), and a search's lists of a few hundred KiB on
// every keystroke too.
constexpr int kMallocMmapThreshold = 32 << 20;

}  // namespace

void configure_allocator() {
    ::mallopt(M_ARENA_MAX, kMallocArenas);
    ::mallopt(M_TRIM_THRESHOLD, kMallocTrimThreshold);
    ::mallopt(M_MMAP_THRESHOLD, kMallocMmapThreshold);
}

void give_back_free_memory() {
#if !defined(__SANITIZE_ADDRESS__)
    (void)::malloc_trim(0);
#endif
}

}  // namespace qm
