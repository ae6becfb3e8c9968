#pragma once
// Two bulk operations on the history: splitting a file item that holds several paths into one
// new file item per path (clip.items.splitFiles), and removing duplicate items among selected
// items or in the whole history (clip.items.distinct).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// The source process name of the items a file split creates.
inline constexpr std::string_view kSplitSourceName = "split";
// The one refusal of a file split (missing item, not a file item, fewer than two paths, only
// blank paths).
inline constexpr std::string_view kSplitFilesFailedMessage = "Split files failed.";

// A split of one stored item into new items, the shape shared by the file and line splits: reads
// the item named by "id" ("itemId", "endId"), lets `make_pieces` turn it into new records (none:
// the split is refused), stores them on top and answers {"ok": true, "count"}. Fails with the id
// reader's message, `refusal` (missing item or nothing to split), or a store error's display
// text. A split that stored items marks the history retention clean-up due and ends an armed
// sequential paste as a new copy does.
OperationResult<Json> split_clip_item(
    const HostCore& host, const Json& params, std::string_view refusal,
    const std::function<std::vector<ClipRecord>(const ClipRecord& item)>& make_pieces);

// clip.items.splitFiles: adds one new file item per non-blank path of the item named by "id"
// ("itemId", "endId"), in stored order, the first on top; the item itself stays. Answers
// {"ok": true, "count"}; fails with the id reader's message, kSplitFilesFailedMessage, or a
// store error's display text. Like added text, a split that stored items marks the history
// retention clean-up due and ends an armed sequential paste as a new copy does.
OperationResult<Json> split_clip_item_files(const HostCore& host, const Json& params);

// clip.items.distinct: among the items listed in "ids" when "scope" is "selected" (ASCII case
// ignored) and the list is not empty, else in the whole history, keeps the first item of each
// group with equal identity keys (selection order, or history order: pinned, then newest) and
// removes the others in one transaction. Answers {"ok": true, "count": rows removed}; fails
// with a store error's display text, removing nothing.
OperationResult<Json> remove_duplicate_clip_items(const HostCore& host, const Json& params);

}  // namespace qm
