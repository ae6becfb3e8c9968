#pragma once
// A consistent copy of the open database in a new file, for a move of the data folder.

#include <filesystem>
#include <string>

#include "core/util/expected.h"

struct sqlite3;

namespace qm {

// Copies every page of the connection's main database into `target` (which must not exist) in
// one pass, so no write of another connection or thread can land half in it, flushes it to the
// disk and checks the copy's integrity. Fails with SQLite's or the system's text; a failed copy
// is deleted. The caller holds the connection for the whole call.
Expected<void, std::string> write_store_snapshot(sqlite3* source,
                                                 const std::filesystem::path& target);

}  // namespace qm
