// The quillmarsh program.

#include <malloc.h>

#include "core/util/file_modes.h"
#include "ui/app/run_flow.h"

namespace {

// The allocator gives each new thread an arena of its own, up to eight per core. A burst of host
// work (the blocking pool grown to hundreds of threads, each search with its own helpers) spreads
// its memory over all of them, and what an arena frees at its top stays with it: after a flood
// the process kept hundreds of MB it no longer used. A few shared arenas hand it back when
// trimmed.
constexpr int kMallocArenas = 4;

}  // namespace

int main(int argc, char** argv) {
    // Before anything is created or any thread runs: whatever creates a file in this process
    // (the store, the log, Qt, a library) makes it for this user alone.
    qm::make_new_files_private();
    ::mallopt(M_ARENA_MAX, kMallocArenas);
    return qm::process_main(argc, argv);
}
