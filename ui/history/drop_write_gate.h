#pragma once
// The quit's wait for accepted drop writes (core/drop/accepted_drop_writes.h): a quit writer of
// the DropWrites kind. Its exit lock refuses new accepted writes while a quit runs and allows
// them again when the quit is given up; its flush waits, checking every 10 ms with no time
// limit, until no write it found is pending, takes those writes out of the registry and answers
// with the failed writes' texts joined by line feeds, or success when none failed.

#include "core/drop/accepted_drop_writes.h"
#include "ui/history/quit_gate.h"

namespace qm {

// The writer for `registry` (the program's unless a test gives its own); the registry must
// outlive the writer's registration.
QuitWriter accepted_drop_writes_quit_writer(
    AcceptedWriteRegistry& registry = accepted_drop_writes());

}  // namespace qm
