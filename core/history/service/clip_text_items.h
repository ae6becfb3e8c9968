#pragma once
// Adding history items without the clipboard: typed or pasted text as one item or one item per
// line (clip.items.addText, favor.addText), and the storing of a batch of new items that the
// file split reuses. A new item ends an armed sequential paste as a new copy does.

#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// The source process name of items added as text.
inline constexpr std::string_view kManualSourceName = "manual";

// The lines of `text` as separate pieces: a line ends at LF, CR or CR LF; empty lines are left
// out; every other line is kept exactly (spaces included), in order.
std::vector<std::string> split_text_line_pieces(std::string_view text);

// clip.items.addText and favor.addText: params {"text" (or "Text"), "lineByLine" (or
// "LineByLine")}. Answers {"ok", "count", "createdIds"}; a missing or empty text answers ok
// false without storing anything. Fails only with the store's error text.
OperationResult<Json> add_clip_text_items(const HostCore& host, const Json& params);

// Stores new records in one transaction (forced: no skipping of equal content), each stamped
// with one creation and update time and its batch position as sub-index, then queues
// clipChanged with all of them. Answers their ids in batch order (empty batch: nothing done),
// or the store's failure with nothing stored.
OperationResult<std::vector<std::string>> insert_new_clip_records(const HostCore& host,
                                                                  std::vector<ClipRecord> records);

// Ends an armed sequential paste because a new item entered the history ("new-copy", bound to
// the session's current generation); skipped while a quick-paste commit is pasting.
void end_sequential_paste_for_new_item(const HostCore& host);

}  // namespace qm
