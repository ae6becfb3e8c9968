/*
 * Builds the LAN port's in-memory replies and reads small pieces of a request. An error reply
 * grows from the inside out: reason phrase, problem document, then the response around it. The
 * request reader applies the parsing helpers to a head before its body is read, so sync_body_limit
 * is compared with the length that parse_decimal_u64 made of the Content-Length value. The
 * functions share no state.
 */
#include "http/lan/wire/lan_http_message.h"

#include <fmt/format.h>

#include <limits>

#include "core/lan/protocol/lan_protocol.h"
#include "core/util/percent.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::http {

std::string_view lan_status_reason(std::uint16_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        default:
            // The failure phrases are the ones a peer's failure is described with.
            return lan_reason_phrase(status);
    }
}

std::string lan_error_body_json(std::uint16_t status, std::string_view message) {
    std::string out = fmt::format("{{\"status\":{},\"title\":", status);
    append_json_string(out, lan_status_reason(status));
    out += ",\"detail\":";
    append_json_string(out, message);
    out += '}';
    return out;
}

LanHttpResponse lan_error_response(std::uint16_t status, std::string_view message) {
    return {.status = status,
            .content_type = std::string(kLanJsonContentType),
            .body = lan_error_body_json(status, message)};
}

LanHttpResponse lan_json_response(const Json& value) {
    return {.status = 200,
            .content_type = std::string(kLanJsonContentType),
            .body = dump_json_compact(value)};
}

LanHttpResponse lan_no_content_reply() {
    return {.status = 204, .content_type = std::string(kLanEmptyContentType), .body = {}};
}

std::string sync_error_body_json(std::string_view message) {
    std::string out = "{\"error\":";
    append_json_string(out, message);
    out += '}';
    return out;
}

std::string format_lan_response_head(std::uint16_t status, std::string_view content_type,
                                     std::uint64_t content_length, bool keep_alive) {
    return fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: "
        "no-store\r\nConnection: {}\r\n\r\n",
        status, lan_status_reason(status), content_type, content_length,
        keep_alive ? "keep-alive" : "close");
}

bool is_sync_path(std::string_view path) {
    if (!path.starts_with(kSyncPathPrefix)) {
        return false;
    }
    const std::string_view rest = path.substr(kSyncPathPrefix.size());
    // The next character must end the segment: "/wyndlace/sync/v1/pair" leaves "/pair" and
    // matches, while "/wyndlace/sync/v10" leaves "0" and does not.
    return rest.empty() || rest.front() == '/';
}

std::uint64_t sync_body_limit(std::string_view method, std::string_view path) {
    // The comparison is case-sensitive and relies on parse_head having upper-cased the method. A
    // GET declaring even one byte exceeds this limit and is refused with 413.
    if (method == "GET") {
        return 0;
    }
    if (path.ends_with("/media")) {
        return 33554432;
    }
    if (path == kSyncEventsPath) {
        return 6307840;
    }
    return 65536;
}

std::string percent_decode_path(std::string_view text) {
    // Decoding comes first because escapes can produce invalid bytes: "%FF" is plain ASCII until
    // decoded, so an earlier UTF-8 pass would miss it.
    return to_valid_utf8(percent_decode(text));
}

std::optional<std::string> request_header_value(const std::vector<LanHttpHeader>& headers,
                                                std::string_view name) {
    for (const LanHttpHeader& header : headers) {
        if (equals_ascii_ci(header.name, name)) {
            return header.value;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Catches a lone "+" as well as empty text, which would otherwise pass the loop and return 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, digit 5 still fits and gives the maximum, but digit 6 lowers the
        // bound to 1844674407370955160 and is rejected.
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace qm::http
