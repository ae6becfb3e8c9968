/*
 * Sorts phone-sync requests into routes and turns their raw text into checked values, keeping no
 * state between calls. The route is chosen from method and path first; the path helpers then cut
 * out an id or key, and the body and query readers parse the rest. Bad bodies and queries come
 * back as 400 failures with their text. An id cut from a path is still unchecked and has to pass
 * validate_sync_identifier separately.
 */
#include "http/lan/sync/endpoints/sync_request_rules.h"

#include <utility>

#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/model/sync_records.h"
#include "core/util/route_query.h"
#include "http/lan/wire/lan_http_message.h"

namespace qm::http {

namespace {

SyncFailure bad_request(std::string_view text) {
    return SyncFailure{.status = 400, .message = std::string(text)};
}

}  // namespace

Expected<void, std::string> validate_sync_identifier(std::string_view text) {
    if (!is_valid_sync_identifier(text)) {
        return std::unexpected(std::string(kInvalidSyncIdentifierText));
    }
    return {};
}

// The result points into `path`, so it must not outlive it. Nothing requires a slash after the
// prefix, but "/wyndlace/sync/v1x/events" leaves "x/events", which matches no route.
std::string_view sync_path_remainder(std::string_view path) {
    if (!path.starts_with(kSyncPathPrefix)) {
        return {};
    }
    return path.substr(kSyncPathPrefix.size());
}

// A known path with another method, or a method in lower case, ends as kUnknown like an unknown
// path.
SyncRoute sync_request_route(std::string_view method, std::string_view path) {
    if (method == "POST" && path == kSyncPairPath) {
        return SyncRoute::kPair;
    }
    const std::string_view remainder = sync_path_remainder(path);
    if (method == "GET" && remainder == "/events") {
        return SyncRoute::kPollEvents;
    }
    if (method == "GET" && remainder.starts_with("/blobs/")) {
        return SyncRoute::kBlob;
    }
    if (method == "PUT" && remainder.size() >= 8 && remainder.starts_with("/events/") &&
        remainder.ends_with("/media")) {
        return SyncRoute::kMediaUpload;
    }
    if (method == "POST" && remainder == "/events") {
        return SyncRoute::kEventUpload;
    }
    if (method == "POST" && remainder == "/acks") {
        return SyncRoute::kAck;
    }
    return SyncRoute::kUnknown;
}

// "/events/a1/media" gives "a1", and so does "/events//events/a1/media", because both loops strip
// repeats. The result can be empty, as for "/events//media".
std::string media_upload_event_id(std::string_view remainder) {
    constexpr std::string_view kLead = "/events/";
    constexpr std::string_view kTrail = "/media";
    while (remainder.starts_with(kLead)) {
        remainder.remove_prefix(kLead.size());
    }
    while (remainder.ends_with(kTrail)) {
        remainder.remove_suffix(kTrail.size());
    }
    return std::string(remainder);
}

std::string blob_download_key(std::string_view remainder) {
    constexpr std::string_view kLead = "/blobs/";
    while (remainder.starts_with(kLead)) {
        remainder.remove_prefix(kLead.size());
    }
    return std::string(remainder);
}

// The comparison is case-sensitive and includes the dot: "a.JPG" and "a.jpeg" are both reported as
// PNG.
std::string blob_content_type(const std::filesystem::path& path) {
    return path.extension() == ".jpg" ? "image/jpeg" : "image/png";
}

Expected<Json, SyncFailure> read_sync_json_body(std::string_view body) {
    auto parsed = parse_json_strict(body);
    if (!parsed) {
        return std::unexpected(bad_request(parsed.error().detail));
    }
    return std::move(*parsed);
}

Expected<Json, SyncFailure> read_pairing_request(std::string_view body) {
    auto parsed = read_sync_json_body(body);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    Json request = std::move(*parsed);
    if (!request.is_object()) {
        return std::unexpected(bad_request("Unsupported sync version."));
    }
    // The type is tested before the value, so 1.0 and "1" are refused although they look like
    // version 1.
    const auto version = request.find("version");
    if (version == request.end() || !version->is_number_integer() ||
        integer_in_range<std::uint64_t>(*version) != std::optional<std::uint64_t>(1)) {
        return std::unexpected(bad_request("Unsupported sync version."));
    }
    // A `name` that is present, even as null, is left alone. Otherwise the value is copied out
    // first, so nothing relies on the `device_name` iterator once the insert changes the object.
    if (!request.contains("name")) {
        const auto device_name = request.find("deviceName");
        Json name = device_name != request.end() ? *device_name : Json(nullptr);
        request["name"] = std::move(name);
    }
    return request;
}

Expected<void, SyncFailure> check_sync_ack_request(std::string_view body) {
    auto parsed = read_sync_json_body(body);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    const Json& ack = *parsed;
    // Both pointers refer into `parsed` and stay null for a body that is not an object, so valid
    // JSON such as [] is answered with "eventId missing.".
    const Json* event_id = nullptr;
    const Json* status = nullptr;
    if (ack.is_object()) {
        if (const auto found = ack.find("eventId"); found != ack.end()) {
            event_id = &*found;
        }
        if (const auto found = ack.find("status"); found != ack.end()) {
            status = &*found;
        }
    }
    if (!event_id || !event_id->is_string()) {
        return std::unexpected(bad_request("eventId missing."));
    }
    if (!validate_sync_identifier(event_id->get_ref<const std::string&>())) {
        return std::unexpected(bad_request(kInvalidSyncIdentifierText));
    }
    if (!status || !status->is_string()) {
        return std::unexpected(bad_request("Invalid acknowledgement status."));
    }
    if (!parse_sync_ack_status(status->get_ref<const std::string&>())) {
        return std::unexpected(bad_request("Invalid acknowledgement status."));
    }
    return {};
}

// A `replay` of 1 or "true" counts as false and is not an error; the boolean test must come before
// get, which throws on another type.
bool is_replay_upload(const Json& body) {
    if (!body.is_object()) {
        return false;
    }
    const auto replay = body.find("replay");
    return replay != body.end() && replay->is_boolean() && replay->get<bool>();
}

Expected<SyncPollQuery, SyncFailure> read_sync_poll_query(std::string_view query) {
    SyncPollQuery out;
    // Only a missing parameter takes the default; one that is present but unreadable, such as
    // after=abc, is refused.
    const auto after = parse_decimal_u64(raw_route_query_value(query, "after").value_or("0"));
    if (!after) {
        return std::unexpected(bad_request("Invalid cursor."));
    }
    const auto wait = parse_decimal_u64(raw_route_query_value(query, "waitMs").value_or("25000"));
    if (!wait) {
        return std::unexpected(bad_request("Invalid waitMs."));
    }
    out.after = *after;
    // Too long a wait is shortened, not refused: 60000 becomes 25000, while 0 stays 0.
    out.wait_ms = std::min(*wait, kSyncPollMaxWaitMs);
    out.resuming = raw_route_query_value(query, "resuming") == std::optional<std::string>("1");
    return out;
}

}  // namespace qm::http
