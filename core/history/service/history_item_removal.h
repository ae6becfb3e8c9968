#pragma once
// Removing one history item (clip.items.delete) and counting one use of an item, which the
// paste, typing and action paths do after they used it.

#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// clip.items.delete: removes the item named by "id" ("itemId", "endId") and queues clipChanged
// with its id removed; answers {"ok": true}. Fails with the id reader's message, the store's
// refusal or error text, or "Item not found.". The item's usage row stays.
OperationResult<Json> delete_clip_item(const HostCore& host, const Json& params);

// Counts one use of the item now (its usage row under "clip_item_" + id, created when
// missing, even for an id without an item). A failure is dropped: the caller is not told.
void record_clip_item_usage(const HostCore& host, std::string_view item_id);

}  // namespace qm
