#pragma once
// The request of a history page (the params of clip.items.search): its reading from an object
// or from the 14-value array form, the silent fall-back to the default request, the caller's
// web session and the paging clamps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/records/clip_filter_items.h"
#include "core/config/records/clip_process_filter.h"
#include "core/util/json.h"

namespace qm {

// One history page request, fields in the order of the array form.
struct ClipListRequest {
    std::optional<std::string> query;
    std::optional<std::string> type;
    std::optional<ClipFilterItemDto> filter_item;
    std::int32_t skip = 0;
    std::int32_t take = 100;
    std::optional<std::int32_t> sort_type;
    std::optional<std::int32_t> usage_filter;
    std::optional<std::int32_t> create_time_filter;
    // The raw date values, read only when their window code needs them.
    std::optional<Json> create_time_filter_start;
    std::optional<Json> create_time_filter_end;
    std::optional<Json> create_time_filter_date;
    std::optional<ClipProcessFilterSpec> process_filter;
    std::optional<std::string> projection;
    std::optional<std::string> web_session_id;

    bool operator==(const ClipListRequest&) const = default;
};

// Page sizes: a take below 1 asks for the default, larger ones are held to the maximum.
inline constexpr std::int32_t kDefaultPageTake = 100;
inline constexpr std::int32_t kMaxPageTake = 500;

// Reads the params: an object (camelCase keys, unknown keys ignored, a key given twice fails)
// or an array of up to 14 values in field order; each value of the type its field takes
// (integers within 32 signed bits; skip and take never null). None when anything is off.
std::optional<ClipListRequest> read_clip_list_request(const Json& params);

// What an unreadable request becomes: every field absent, skip 0 and take 0.
ClipListRequest default_clip_list_request();

// The request's webSessionId when it holds one (even empty); else the raw params' non-empty
// string "webSessionId", else their non-empty string "sessionId"; trimmed. Fails with
// "webSessionId is required." when that leaves nothing.
Expected<std::string, std::string> resolve_web_session_id(const ClipListRequest& request,
                                                          const Json& params);

// The page size to use: below 1 the default, above the maximum the maximum.
std::int32_t effective_take(std::int32_t take);
// The rows to skip: negative values count as 0.
std::int32_t effective_skip(std::int32_t skip);

}  // namespace qm
