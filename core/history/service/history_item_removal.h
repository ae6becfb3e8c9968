#pragma once
// Removing history items (clip.items.delete, one by one or a selection in one transaction)
// and counting one use of an item, which the paste, typing and action paths do after they used
// it.

#include <span>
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

// clip.items.delete of each id in order, as that many calls with {"id": id} would answer: the
// first failure is the answer and the ids after it are not tried (those before it stay
// removed); {"ok": true} when every id was removed, also for none. The removals share one
// transaction and one change-journal entry, then queue one clipChanged per removed id in order.
// In legacy mode, or when the shared transaction fails, the ids go one call at a time.
OperationResult<Json> delete_clip_items_in_order(const HostCore& host,
                                                 std::span<const std::string> ids);

// Counts one use of the item now (its usage row under "clip_item_" + id, created when
// missing, even for an id without an item). A failure is dropped: the caller is not told.
void record_clip_item_usage(const HostCore& host, std::string_view item_id);

}  // namespace qm
