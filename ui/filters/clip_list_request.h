#pragma once
// The history list's query of one load and the JSON request it becomes: the params object of
// clip.items.search that the live history window sends for the selected category tab, process
// preset and filter values.

#include <cstdint>
#include <string_view>

#include "core/util/json.h"
#include "ui/lists/history_query.h"

namespace qm {

// Largest skip a request carries (the largest signed 32-bit value).
inline constexpr std::uint64_t kMaxRequestSkip = 2147483647;
// Page size of a request that asks for 0 items, and the largest page size.
inline constexpr std::uint64_t kDefaultRequestTake = 100;
inline constexpr std::uint64_t kMaxRequestTake = 500;

// The clip.items.search params, members in this order: "type", "filterItem", "processFilter"
// (null when absent), "query" (unchanged), "skip" (at most kMaxRequestSkip), "take" (100 for 0,
// else at most 500), "sortType", "usageFilter", "createTimeFilter", the three date texts
// trimmed of white space (null when empty) and "webSessionId".
Json build_clip_list_request(const HistoryQuery& filter, std::string_view query, std::uint64_t skip,
                             std::uint64_t take, std::string_view web_session_id);

}  // namespace qm
