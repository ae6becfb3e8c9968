#include "core/history/history_list_request.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/util/expected.h"
#include "core/util/json_mapping.h"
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

std::unexpected<std::string> wrong_type(const Json& value, std::string_view expected) {
    return std::unexpected("expected " + std::string(expected) + ", found " +
                           json_type_description(value));
}

template <std::optional<std::string> ClipListRequest::*Member>
ReadStep read_optional_text(const Json& value, std::string_view, ClipListRequest& request) {
    if (value.is_null()) {
        request.*Member = std::nullopt;
        return {};
    }
    if (!value.is_string()) {
        return wrong_type(value, "a string");
    }
    request.*Member = value.get<std::string>();
    return {};
}

template <std::int32_t ClipListRequest::*Member>
ReadStep read_required_int(const Json& value, std::string_view, ClipListRequest& request) {
    const std::optional<std::int32_t> number = integer_in_range<std::int32_t>(value);
    if (!number) {
        return wrong_type(value, "a 32-bit integer");
    }
    request.*Member = *number;
    return {};
}

template <std::optional<std::int32_t> ClipListRequest::*Member>
ReadStep read_optional_int(const Json& value, std::string_view, ClipListRequest& request) {
    if (value.is_null()) {
        request.*Member = std::nullopt;
        return {};
    }
    const std::optional<std::int32_t> number = integer_in_range<std::int32_t>(value);
    if (!number) {
        return wrong_type(value, "a 32-bit integer");
    }
    request.*Member = *number;
    return {};
}

template <std::optional<Json> ClipListRequest::*Member>
ReadStep read_raw_value(const Json& value, std::string_view, ClipListRequest& request) {
    request.*Member = value.is_null() ? std::nullopt : std::optional<Json>(value);
    return {};
}

ReadStep read_filter_item(const Json& value, std::string_view, ClipListRequest& request) {
    if (value.is_null()) {
        request.filter_item = std::nullopt;
        return {};
    }
    auto item = deserialize_clip_filter_item_dto(value);
    if (!item) {
        return std::unexpected(std::move(item.error()));
    }
    request.filter_item = std::move(*item);
    return {};
}

ReadStep read_process_filter(const Json& value, std::string_view, ClipListRequest& request) {
    auto spec = deserialize_clip_process_filter_spec(value);
    if (!spec) {
        return std::unexpected(std::move(spec.error()));
    }
    request.process_filter = std::move(*spec);
    return {};
}

using RequestField = record_json::FieldRule<ClipListRequest, std::string>;

constexpr std::array<RequestField, 14> kRequestFields = {{
    {"query", "", &read_optional_text<&ClipListRequest::query>},
    {"type", "", &read_optional_text<&ClipListRequest::type>},
    {"filterItem", "", &read_filter_item},
    {"skip", "", &read_required_int<&ClipListRequest::skip>},
    {"take", "", &read_required_int<&ClipListRequest::take>},
    {"sortType", "", &read_optional_int<&ClipListRequest::sort_type>},
    {"usageFilter", "", &read_optional_int<&ClipListRequest::usage_filter>},
    {"createTimeFilter", "", &read_optional_int<&ClipListRequest::create_time_filter>},
    {"createTimeFilterStart", "", &read_raw_value<&ClipListRequest::create_time_filter_start>},
    {"createTimeFilterEnd", "", &read_raw_value<&ClipListRequest::create_time_filter_end>},
    {"createTimeFilterDate", "", &read_raw_value<&ClipListRequest::create_time_filter_date>},
    {"processFilter", "", &read_process_filter},
    {"projection", "", &read_optional_text<&ClipListRequest::projection>},
    {"webSessionId", "", &read_optional_text<&ClipListRequest::web_session_id>},
}};

// A non-empty string member of the raw params.
std::optional<std::string> non_empty_string_member(const Json& params, std::string_view key) {
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto found = params.find(key);
    if (found == params.end() || !found->is_string()) {
        return std::nullopt;
    }
    std::string text = found->get<std::string>();
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<ClipListRequest> read_clip_list_request(const Json& params) {
    auto request = record_json::read_record_fields(params, kRequestFields, ClipListRequest{},
                                                   RequestWording{});
    if (!request) {
        return std::nullopt;
    }
    return std::move(*request);
}

ClipListRequest default_clip_list_request() {
    ClipListRequest request;
    request.skip = 0;
    request.take = 0;
    return request;
}

Expected<std::string, std::string> resolve_web_session_id(const ClipListRequest& request,
                                                          const Json& params) {
    std::optional<std::string> session = request.web_session_id;
    if (!session) {
        session = non_empty_string_member(params, "webSessionId");
    }
    if (!session) {
        session = non_empty_string_member(params, "sessionId");
    }
    if (session) {
        const std::string_view trimmed = trim_unicode(*session);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::unexpected(std::string("webSessionId is required."));
}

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
