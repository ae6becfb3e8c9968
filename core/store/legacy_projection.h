#pragma once
// The legacy projection: fills the in-memory cache tables from the older edition's document
// tables, completely at the bridge set-up and afterwards only for new, changed and vanished rows.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/store/store_error.h"

namespace qm {

struct StoreConnection;

// Projects the legacy documents into the cache tables in one transaction (all rows, or with
// `incremental` only the rows that differ from the cache) and records the data version it
// saw. Clip rows that cannot be read are left out of the cache (the file keeps them as they are)
// and become the connection's unreadable_legacy_rows. Does nothing in native mode. On failure
// the cache and that list keep their previous contents.
StoreResult<void> refresh_legacy_cache(StoreConnection& connection, bool incremental);

// One column of the favorite cache table and the SQL expression that projects it from a
// decoded favorite document.
struct ProjectionColumn {
    std::string_view column;
    std::string_view expression;
};

// The favorite cache columns in projection order (id last).
std::span<const ProjectionColumn> favorite_projection_columns();

// How `row_count` clip rows are cut for decoding: one worker per started block of 256 rows, at
// most `processors` (at least one), equal consecutive chunks. The sizes of the chunks in order;
// empty when there are no rows.
std::vector<std::size_t> plan_clip_decode_chunks(std::size_t row_count, std::size_t processors);

}  // namespace qm
