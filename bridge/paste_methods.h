#pragma once
// Router operations that paste history items into another application: the items written to
// the clipboard and the paste chord sent to the window that should receive them (the window the
// user came from when the request came from the history window or the program is in front,
// else the foreground window). Use counts change only after a complete paste.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// clip.items.paste: the item named by "id"; {"ok": true}. "id is required.", "Item not
// found.", the target's own text, or "Operation failed.".
OperationResult<Json> paste_clip_item(const HostCore& host, const Json& params);

// clip.items.paste.batch: the items of "ids" in the order "mode" gives ("ascending",
// "descending" by creation time; otherwise the request's order).
OperationResult<Json> paste_clip_items_batch(const HostCore& host, const Json& params);

// clip.items.paste.plainText and clip.items.paste.standardText: the items' merged text only.
OperationResult<Json> paste_clip_items_plain_text(const HostCore& host, const Json& params);

}  // namespace qm
