// The quillmarsh program.

#include "core/util/file_modes.h"
#include "core/util/free_memory.h"
#include "ui/app/run_flow.h"

int main(int argc, char** argv) {
    // Before anything is created or any thread runs: whatever creates a file in this process
    // (the store, the log, Qt, a library) makes it for this user alone.
    qm::make_new_files_private();
    qm::configure_allocator();
    return qm::process_main(argc, argv);
}
