#pragma once
// The full records of every id in a caller's list, for operations that must refuse the whole
// request when one id is unknown. (The history search uses a lenient counterpart that skips
// unknown ids.)

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/expected.h"

namespace qm {

struct StoreConnection;

// A position in an id list.
struct ClipIdCursor {
    std::span<const std::string> ids;
    std::size_t next = 0;
};

// Reads the record of the cursor's next id and advances. None at the end of the ids, and none
// with `failure` set to "Clipboard item <id> was not found." when the id cannot be read (not
// found or a store error; the store's own error is not kept).
std::optional<ClipRecord> next_clip_item_by_id(ClipIdCursor& cursor, StoreConnection& store,
                                               std::optional<std::string>& failure);

// The records of the ids, one per id in list order (a repeated id gives its record again), or
// the failure text of the first id that cannot be read (nothing after it is read).
Expected<std::vector<ClipRecord>, std::string> collect_clip_items_by_ids(
    StoreConnection& store, std::span<const std::string> ids);

}  // namespace qm
