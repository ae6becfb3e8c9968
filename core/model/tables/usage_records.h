#pragma once
// How often and how recently an item was used, kept apart from the item in usage_info, one row
// per used item under its usage key ("clip_item_" or "favor_item_" followed by the item's id).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/store/shared_store.h"
#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm {

// The usage-key prefixes of history items and favorites.
inline constexpr std::string_view kClipUsageKeyPrefix = "clip_item_";
inline constexpr std::string_view kFavorUsageKeyPrefix = "favor_item_";

// The usage of one item. No row reads as (absent, 0).
struct ItemUsage {
    std::optional<Instant> last_use;  // millisecond precision
    std::int32_t usage_count = 0;

    bool operator==(const ItemUsage&) const = default;
};

// The usage stored under the key.
Result<ItemUsage> select_usage_info(StoreConnection& store, std::string_view usage_key);
// Records one use now: the count goes up by one (wrapping at 32 bits); returns the new usage.
Result<ItemUsage> record_item_usage(StoreConnection& store, std::string_view usage_key);
// Counts one use of the history item now (its row under "clip_item_" + id, created when missing,
// even for an id without an item), under the store's lock. A failure is dropped: the use is a
// statistic, and losing one never stops the action that used the item.
void record_clip_item_use(const SharedStore& store, std::string_view item_id);

}  // namespace qm
