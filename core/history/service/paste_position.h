#pragma once
// Pasting the history item that stands at a position of the history, counted from the top, for
// commands that name an item by number instead of by id.

#include <cstdint>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// Pastes the item at `index` (0 the top; negative: the top item, counted in time order) through
// the host's item paste. The order is pinned first, then newest first, when `pinned_first` and
// `index` is not negative; else newest first with pinned items in their place by time; equal
// times by sub-index. Answers {"ok", "id", "index", "pinnedFirst", "next", "count": 1}, or
// {"executed": false, "next", "pinnedFirst"} when no item stands there; fails with a store
// error's display text or the paste's own message. `next` is only echoed.
Expected<Json, std::string> paste_clip_item_at_position(const HostCore& host, std::int32_t index,
                                                        bool pinned_first, bool next);

}  // namespace qm
