#pragma once
// Router operations that change the shape of the history or of a sequential paste: splitting an
// item into one item per line, previewing and cancelling a sequential paste.

#include <string>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// clip.items.splitLines: one new text item per non-blank line of the text, HTML or messenger
// item named by "id" ("itemId", "endId"); {"ok": true, "count"}. Fails with "endId is
// required.", "Split lines failed." or the store's error text. Ends an armed sequential paste
// as a new copy does.
OperationResult<Json> split_clip_item_lines(const HostCore& host, const Json& params);

// clip.fifo.preview: the rows a sequential paste would take, in paste order: the given "ids"
// (two or more) oldest first, or the burst that ends at the end id among "visibleIds". Arms
// nothing; [] when there is no usable end id.
OperationResult<Json> preview_sequential_paste_items(const HostCore& host, const Json& params);

// clip.fifo.cancel: cancels the sequential paste whatever its generation and answers its
// status.
OperationResult<Json> cancel_sequential_paste_request(const HostCore& host);

}  // namespace qm
