#pragma once
// Router operations that put history items on the clipboard without pasting them anywhere: no
// window is brought forward, no key is sent, no event is queued and no use is counted. Both
// write under the host's paste lock, so that they never interleave with a paste.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// clip.items.copy: the items of "ids" (one: its own formats; several: their texts and files
// merged) on the clipboard; {"ok": true}. "Request body is required." for null params, "ids is
// empty." without a usable id, "Operation failed." when nothing could be copied.
OperationResult<Json> copy_clip_items(const HostCore& host, const Json& params);

// clip.items.copyGif: the image item named by "id" ("itemId", "endId") written as a GIF file
// into the data root's Image/ClipboardExports folder, and that file on the clipboard; {"ok":
// true}. Fails with the id reader's text, "Not an image.", the item's, the file's or the
// export's own text, "GIF file not found." or the write's own text.
OperationResult<Json> copy_clip_item_as_gif(const HostCore& host, const Json& params);

}  // namespace qm
