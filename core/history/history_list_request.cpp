/*
 * Turns raw JSON params into a ClipListRequest by handing the shared record reader a table of
 * fields, a reader for each field type and the wording of the errors. A failed read ends as an
 * empty result, so a caller gets a whole request or none. The other functions work on a request
 * afterwards: they settle the web session id, for which the raw params are still needed, and bring
 * skip and take into range. No state is kept between calls.
 */
#include "core/history/history_list_request.h"

#include <string_view>
#include <tuple>
#include <utility>

#include "core/util/expected.h"
#include "core/util/json_mapping.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

using ReadStep = Expected<void, std::string>;

// The reasons are never shown: an unreadable request silently becomes the default request.
struct RequestWording {
    std::string missing_field(std::string_view key) const {
        return "missing field " + std::string(key);
    }
    std::string duplicate_field(std::string_view key) const {
        return "duplicate field " + std::string(key);
    }
    std::string too_many_values(std::size_t fields, std::size_t found) const {
        return "expected " + std::to_string(fields) + " values, found " + std::to_string(found);
    }
    std::string not_a_record(const Json& value) const {
        return "expected a request, found " + json_type_description(value);
    }
    std::string in_field(std::string error, std::string_view key) const {
        return std::string(key) + ": " + error;
    }
};

// Returns the error already wrapped as unexpected, so that a reader can return it directly as its
// ReadStep.
std::unexpected<std::string> wrong_type(const Json& value, std::string_view expected) {
    return std::unexpected("expected " + std::string(expected) + ", found " +
                           json_type_description(value));
}

// The request's member types: texts, integers within 32 signed bits, raw values and the nested
// filter records; null stands for an absent optional value.
struct RequestForm {
    static ReadStep read(const Json& value, std::string_view, std::optional<std::string>& out) {
        if (value.is_null()) {
            out = std::nullopt;
            return {};
        }
        if (!value.is_string()) {
            return wrong_type(value, "a string");
        }
        out = value.get<std::string>();
        return {};
    }
    static ReadStep read(const Json& value, std::string_view, std::int32_t& out) {
        const std::optional<std::int32_t> number = integer_in_range<std::int32_t>(value);
        if (!number) {
            return wrong_type(value, "a 32-bit integer");
        }
        out = *number;
        return {};
    }
    // A value that is not null goes to the plain integer overload, which writes into the 0 that
    // emplace has just made. When that read fails, `out` is left holding 0 instead of nothing;
    // this goes unseen because a failed request is dropped whole.
    static ReadStep read(const Json& value, std::string_view key,
                         std::optional<std::int32_t>& out) {
        if (value.is_null()) {
            out = std::nullopt;
            return {};
        }
        return read(value, key, out.emplace());
    }
    // The value is copied as it came. A date of the wrong shape does not fail the request here; it
    // is parsed when the creation window is resolved.
    static ReadStep read(const Json& value, std::string_view, std::optional<Json>& out) {
        out = value.is_null() ? std::nullopt : std::optional<Json>(value);
        return {};
    }
    static ReadStep read(const Json& value, std::string_view,
                         std::optional<ClipFilterItemDto>& out) {
        if (value.is_null()) {
            out = std::nullopt;
            return {};
        }
        auto item = deserialize_clip_filter_item_dto(value);
        if (!item) {
            return std::unexpected(std::move(item.error()));
        }
        out = std::move(*item);
        return {};
    }
    // Null is passed on like other values, unlike in the other optional readers, so the
    // deserializer decides what a null filter means.
    static ReadStep read(const Json& value, std::string_view,
                         std::optional<ClipProcessFilterSpec>& out) {
        auto spec = deserialize_clip_process_filter_spec(value);
        if (!spec) {
            return std::unexpected(std::move(spec.error()));
        }
        out = std::move(*spec);
        return {};
    }
};

using record_json::field;

// The order matters as much as the names: the array form is matched by position, so its fourth
// value is `skip`. Moving an entry changes what existing callers' arrays mean.
constexpr std::tuple kRequestFields{
    field("query", &ClipListRequest::query),
    field("type", &ClipListRequest::type),
    field("filterItem", &ClipListRequest::filter_item),
    field("skip", &ClipListRequest::skip),
    field("take", &ClipListRequest::take),
    field("sortType", &ClipListRequest::sort_type),
    field("usageFilter", &ClipListRequest::usage_filter),
    field("createTimeFilter", &ClipListRequest::create_time_filter),
    field("createTimeFilterStart", &ClipListRequest::create_time_filter_start),
    field("createTimeFilterEnd", &ClipListRequest::create_time_filter_end),
    field("createTimeFilterDate", &ClipListRequest::create_time_filter_date),
    field("processFilter", &ClipListRequest::process_filter),
    field("projection", &ClipListRequest::projection),
    field("webSessionId", &ClipListRequest::web_session_id),
};

}  // namespace

std::optional<ClipListRequest> read_clip_list_request(const Json& params) {
    auto request = record_json::read_record_fields<RequestForm>(
        params, kRequestFields, ClipListRequest{}, RequestWording{});
    // The error text ends here. The caller learns just that the params did not read and can take
    // default_clip_list_request instead.
    if (!request) {
        return std::nullopt;
    }
    return std::move(*request);
}

// Replaces the member default of 100 for `take` with 0. effective_take turns both into a page of
// 100, but the two requests do not compare equal.
ClipListRequest default_clip_list_request() {
    ClipListRequest request;
    request.skip = 0;
    request.take = 0;
    return request;
}

Expected<std::string, std::string> resolve_web_session_id(const ClipListRequest& request,
                                                          const Json& params) {
    // Presence decides here, not content: a request holding two blanks skips both fallbacks, trims
    // to nothing and fails, even when the params carry a usable sessionId.
    std::optional<std::string> session = request.web_session_id;
    if (!session) {
        session = non_empty_string_member(params, "webSessionId");
    }
    if (!session) {
        session = non_empty_string_member(params, "sessionId");
    }
    if (session) {
        // The view points into `session`, a local, so the result has to be copied into a string of
        // its own before returning.
        const std::string_view trimmed = trim_unicode(*session);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::unexpected(std::string("webSessionId is required."));
}

// For example 0 and -5 give 100, 250 stays 250 and 900 gives 500. A take of 0 therefore asks for a
// default page, not for an empty one.
std::int32_t effective_take(std::int32_t take) {
    if (take < 1) {
        return kDefaultPageTake;
    }
    return take > kMaxPageTake ? kMaxPageTake : take;
}

std::int32_t effective_skip(std::int32_t skip) {
    return skip < 0 ? 0 : skip;
}

}  // namespace qm
