#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "core/store/store_error.h"

struct sqlite3;

namespace qm {

// Registers the six scalar functions that the legacy bridge's SQL calls (cache-loading flag,
// document write, usage document, document read, timestamp and document revision) on a
// legacy-mode connection. `cache_loading` is read at every call of the loading-flag function;
// `legacy_data_folder` is the older edition's image folder beside the database file.
StoreResult<void> register_store_sql_functions(sqlite3* db,
                                               std::shared_ptr<std::atomic<bool>> cache_loading,
                                               const std::filesystem::path& legacy_data_folder);

}  // namespace qm
