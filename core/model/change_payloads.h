#pragma once
// The payloads of the change events "clipChanged" and "favoritesChanged" (the change itself,
// or a request to reload when too much changed), and the fields of a quick-paste row.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "core/util/time.h"

namespace qm {

// Most changed and removed items together that a payload still lists one by one.
inline constexpr std::size_t kMaxDeltaChanges = 48;

// {ts, op:"delta", items, ids} for 1 to kMaxDeltaChanges changes, else {ts, op:"reload"}.
// `now` is the time stamp (milliseconds since the epoch, truncated).
Json build_clip_changed_payload(std::span<const ClipRecord> changed,
                                std::span<const std::string> removed_ids, Instant now = now_utc());
// {ts, op:"delta", upsertIds, ids} for up to kMaxDeltaChanges ids (none included), else
// {ts, op:"reload"}.
Json build_favorites_changed_payload(std::span<const std::string> upsert_ids,
                                     std::span<const std::string> removed_ids,
                                     Instant now = now_utc());

// What the quick-paste overlay shows for one clip, taken from the clip's list row.
struct QuickPasteRowFields {
    std::string kind;  // the ClipKind name
    std::string display_text;
    std::string summary;
    std::string title;
    std::vector<std::string> file_paths;
    std::uint64_t file_count = 0;

    bool operator==(const QuickPasteRowFields&) const = default;
};

// The quick-paste fields of a clip (its row without a query).
QuickPasteRowFields build_quick_paste_row_json(const ClipRecord& record);

}  // namespace qm
