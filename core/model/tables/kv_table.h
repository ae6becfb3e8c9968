#pragma once
// The store's key-value table: small documents kept under a fixed key each (one row per key).

#include <optional>
#include <string>
#include <string_view>

#include "core/util/core_error.h"

namespace qm {

struct StoreConnection;

// The value stored under `key`; none when no row has that key. A value that is not text fails.
Result<std::optional<std::string>> read_kv_value(StoreConnection& store, std::string_view key);

// Stores `value` under `key`, replacing the value a row with that key held (behind the store's
// write guard).
Result<void> write_kv_value(StoreConnection& store, std::string_view key, std::string_view value);

}  // namespace qm
