#pragma once
// How often and how recently an item was used, kept apart from the item in usage_info, one row
// per used item under its usage key ("clip_item_" or "favor_item_" followed by the item's id).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm {

struct StoreConnection;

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

}  // namespace qm
