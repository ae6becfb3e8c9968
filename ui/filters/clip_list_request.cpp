/*
 * Flattens one history query and its paging values into a JSON object, with limits applied on the
 * way. Every member is set on each call, and absent values become null, so the receiver sees the
 * same set of keys each time.
 */
#include "ui/filters/clip_list_request.h"

#include <algorithm>

#include "core/util/text.h"

namespace qm {

namespace {

Json optional_value(const std::optional<Json>& value) {
    return value ? *value : Json(nullptr);
}

// A date of blanks only counts as not given; " 2024-01-05 " is sent without its spaces.
Json trimmed_or_null(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    return trimmed.empty() ? Json(nullptr) : Json(std::string(trimmed));
}

}  // namespace

Json build_clip_list_request(const HistoryQuery& filter, std::string_view query, std::uint64_t skip,
                             std::uint64_t take, std::string_view web_session_id) {
    Json request = Json::object();
    request["type"] = filter.type;
    request["filterItem"] = optional_value(filter.filter_item);
    request["processFilter"] = optional_value(filter.process_filter);
    request["query"] = std::string(query);
    // Out-of-range paging is clamped, not refused: a take of 900 becomes 500 and a take of 1 stays
    // 1.
    request["skip"] = std::min(skip, kMaxRequestSkip);
    request["take"] = take == 0 ? kDefaultRequestTake : std::min(take, kMaxRequestTake);
    request["sortType"] = filter.sort_type;
    request["usageFilter"] = filter.usage_filter;
    request["createTimeFilter"] = filter.create_time_filter;
    request["createTimeFilterStart"] = trimmed_or_null(filter.create_time_filter_start);
    request["createTimeFilterEnd"] = trimmed_or_null(filter.create_time_filter_end);
    request["createTimeFilterDate"] = trimmed_or_null(filter.create_time_filter_date);
    request["webSessionId"] = std::string(web_session_id);
    return request;
}

}  // namespace qm
