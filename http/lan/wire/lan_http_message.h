#pragma once
// The messages of the LAN port's own small HTTP/1.1 dialect: one request as the request layer
// read it, one reply held in memory, the reason phrases, the problem document every refusal
// carries, the reply head, and the small readers of a request's target and headers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm::http {

// The content type of every JSON reply on the LAN port.
inline constexpr std::string_view kLanJsonContentType = "application/json; charset=utf-8";
// The content type of a reply without content (204).
inline constexpr std::string_view kLanEmptyContentType = "application/octet-stream";

// Every request whose path is this prefix, or lies below it, is a phone-sync request.
inline constexpr std::string_view kSyncPathPrefix = "/wyndlace/sync/v1";
inline constexpr std::string_view kSyncPairPath = "/wyndlace/sync/v1/pair";
inline constexpr std::string_view kSyncEventsPath = "/wyndlace/sync/v1/events";

// One header as received, name and value trimmed. A name repeated in a request (ASCII case
// ignored) is merged into its first entry, the values joined by ", ".
struct LanHttpHeader {
    std::string name;
    std::string value;
    bool operator==(const LanHttpHeader&) const = default;
};

// Where a body that is not held in memory goes as it arrives (an attachment upload, into its
// staging file): written in pieces on the blocking pool, one piece at a time.
class LanBodySink {
public:
    virtual ~LanBodySink() = default;
    // Takes the next bytes of the body. After a failure the rest of the body is read and
    // dropped, so that the request is still answered; the failure is the sink's to report.
    virtual bool write(std::string_view bytes) = 0;
};

// One request read on the LAN port.
struct LanHttpRequest {
    std::string method;  // ASCII upper case
    std::string path;    // before the first "?", percent-decoded, invalid UTF-8 as U+FFFD
    std::string query;   // after the first "?", as received
    std::vector<LanHttpHeader> headers;
    std::string body;  // at most the declared length; fewer when the peer stopped early
    std::uint64_t declared_length = 0;  // the Content-Length, 0 without one
    bool keep_alive = false;
    bool body_complete = false;  // the whole declared body arrived
    // Set when the body went to this sink instead of `body` (which is then empty).
    std::shared_ptr<LanBodySink> body_sink;
    // The sender proved itself (a paired device's or phone's token) before the body was read.
    bool authenticated = false;
    // The connection's remote address as the request layer knows it ("" when it does not):
    // what tries of a pairing code are counted by.
    std::string remote_address;
};

// One reply held in memory.
struct LanHttpResponse {
    std::uint16_t status = 200;
    std::string content_type{kLanJsonContentType};
    std::string body;
    bool operator==(const LanHttpResponse&) const = default;
};

// The reason phrase of the status line and of a problem document's "title": "OK", "No Content",
// "Bad Request", "Unauthorized", "Forbidden", "Not Found", "Method Not Allowed", "Insufficient
// Storage"; "Internal Server Error" for every other status (413, 500 and 503 among them).
std::string_view lan_status_reason(std::uint16_t status);

// The problem document, compact: {"status":N,"title":reason,"detail":message}.
std::string lan_error_body_json(std::uint16_t status, std::string_view message);

// The reply with the status and the problem document as JSON.
LanHttpResponse lan_error_response(std::uint16_t status, std::string_view message);

// 200 with the value written as compact JSON (non-ASCII characters as themselves).
LanHttpResponse lan_json_response(const Json& value);

// 204 without a body.
LanHttpResponse lan_no_content_reply();

// The phone-sync error document, compact: {"error":message}.
std::string sync_error_body_json(std::string_view message);

// The head of a reply, exactly: status line, Content-Type, Content-Length, "Cache-Control:
// no-store", Connection ("keep-alive" or "close"), blank line. No other header is written.
std::string format_lan_response_head(std::uint16_t status, std::string_view content_type,
                                     std::uint64_t content_length, bool keep_alive);

// True for "/wyndlace/sync/v1" and every path below it ("/wyndlace/sync/v1/...").
bool is_sync_path(std::string_view path);

// The largest body a phone-sync request may declare: none for a GET, 32 MiB for a path ending
// in "/media", 6,307,840 bytes for the events path, 65,536 for any other.
std::uint64_t sync_body_limit(std::string_view method, std::string_view path);

// The bytes with every "%" and two hexadecimal digits decoded (anything else, "+" included,
// copied), read as UTF-8 with invalid sequences made U+FFFD.
std::string percent_decode_path(std::string_view text);

// The value of the first header whose name equals `name` ignoring ASCII case.
std::optional<std::string> request_header_value(const std::vector<LanHttpHeader>& headers,
                                                std::string_view name);

// An optional "+" then one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace qm::http
