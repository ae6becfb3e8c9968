#include "http/loopback/blocking_route.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/util/expected.h"
#include "core/util/percent.h"
#include "core/util/text.h"

namespace qm::http {
namespace {

constexpr std::string_view kBufferFailure = "Failed to buffer the request body: ";

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::string_view trim_ascii_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_token(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '/' || c == ';' || c == ',' || c == '"') {
            return false;
        }
    }
    return true;
}

}  // namespace

Expected<std::string, HttpResponse> path_value(const HttpRequest& request, std::string_view name) {
    const auto captured = std::ranges::find(request.path_values, name, &HttpHeader::name);
    if (captured == request.path_values.end()) {
        return std::unexpected(text_response(500, "No paths parameters found for matched route"));
    }
    std::string bytes = percent_decode(captured->value);
    if (utf8_decode_error(bytes)) {
        return std::unexpected(
            text_response(400, "Invalid URL: Invalid UTF-8 in `" + std::string(name) + "`"));
    }
    return bytes;
}

HostWorkPermit::~HostWorkPermit() {
    if (pending_) {  // a moved-from permit holds nothing
        pending_->fetch_sub(1, std::memory_order_acq_rel);
    }
}

HostWorkLimit::HostWorkLimit(std::size_t capacity)
    : capacity_(capacity),
      pending_(std::make_shared<std::atomic<std::size_t>>(0)),
      refused_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

std::optional<HostWorkPermit> HostWorkLimit::try_acquire() const {
    std::size_t pending = pending_->load(std::memory_order_relaxed);
    do {
        if (pending >= capacity_) {
            refused_->fetch_add(1, std::memory_order_relaxed);
            return std::nullopt;
        }
    } while (!pending_->compare_exchange_weak(pending, pending + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed));
    return HostWorkPermit(pending_);
}

std::size_t HostWorkLimit::pending() const {
    return pending_->load(std::memory_order_acquire);
}

std::uint64_t HostWorkLimit::refused() const {
    return refused_->load(std::memory_order_relaxed);
}

HttpResponse host_busy_reply() {
    return json_error_reply(503, kHostBusyMessage);
}

HttpResponse json_reply(int status, const Json& body) {
    return json_response(status, dump_json_compact(body));
}

HttpResponse json_error_reply(int status, std::string_view message) {
    Json body = Json::object();
    body["error"] = std::string(message);
    return json_reply(status, body);
}

HttpResponse task_end_reply(const runtime::TaskEnd& end) {
    Json body = Json::object();
    body["message"] = end.description;
    return json_reply(500, body);
}

bool is_header_text(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) {
            return false;
        }
    }
    return true;
}

bool is_json_content_type(std::string_view content_type) {
    if (!is_header_text(content_type)) {
        return false;
    }
    const std::string_view essence =
        trim_ascii_space(content_type.substr(0, content_type.find(';')));
    const std::size_t slash = essence.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    const std::string_view type = essence.substr(0, slash);
    const std::string_view subtype = essence.substr(slash + 1);
    if (!is_token(type) || !is_token(subtype) || !equals_ascii_ci(type, "application")) {
        return false;
    }
    return equals_ascii_ci(subtype, "json") ||
           (subtype.size() > 5 && ends_with_ascii_ci(subtype, "+json"));
}

// The first fault is reported where its sequence starts, with the number of bytes that were
// read before the sequence proved invalid (1 to 3); a sequence cut off by the end of the input
// is "incomplete" instead.
std::optional<std::string> utf8_decode_error(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t index = 0;
    while (index < size) {
        const unsigned char first = data[index];
        if (first < 0x80) {
            ++index;
            continue;
        }
        std::size_t width = 0;
        if (in_range(first, 0xC2, 0xDF)) {
            width = 2;
        } else if (in_range(first, 0xE0, 0xEF)) {
            width = 3;
        } else if (in_range(first, 0xF0, 0xF4)) {
            width = 4;
        }
        const auto invalid = [index](std::size_t length) {
            return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
                   std::to_string(index);
        };
        if (width == 0) {
            return invalid(1);
        }
        for (std::size_t offset = 1; offset < width; ++offset) {
            if (index + offset >= size) {
                return "incomplete utf-8 byte sequence from index " + std::to_string(index);
            }
            const unsigned char byte = data[index + offset];
            bool fits = is_continuation(byte);
            if (offset == 1) {
                if (first == 0xE0) {
                    fits = in_range(byte, 0xA0, 0xBF);
                } else if (first == 0xED) {
                    fits = in_range(byte, 0x80, 0x9F);
                } else if (first == 0xF0) {
                    fits = in_range(byte, 0x90, 0xBF);
                } else if (first == 0xF4) {
                    fits = in_range(byte, 0x80, 0x8F);
                }
            }
            if (!fits) {
                return invalid(offset);
            }
        }
        index += width;
    }
    return std::nullopt;
}

Expected<Json, std::string> parse_json_text(std::string_view text) {
    auto parsed = parse_json(text, DuplicateKeys::KeepLast);
    if (parsed) {
        return std::move(*parsed);
    }
    // The reader writes its position as "line L, column C"; replies write "line L column C".
    std::string message = std::move(parsed.error().detail);
    const std::size_t at_line = message.rfind(" at line ");
    if (at_line != std::string::npos) {
        const std::size_t comma = message.find(", column ", at_line);
        if (comma != std::string::npos) {
            message.erase(comma, 1);
        }
    }
    return std::unexpected(std::move(message));
}

Expected<std::string, HttpResponse> read_raw_body(const HttpRequest& request) {
    if (request.body_too_large) {
        return std::unexpected(
            text_response(413, std::string(kBufferFailure) + "length limit exceeded"));
    }
    if (request.body_error) {
        return std::unexpected(
            text_response(400, std::string(kBufferFailure) + *request.body_error));
    }
    return request.body;
}

Expected<std::string, HttpResponse> read_text_body(const HttpRequest& request) {
    auto body = read_raw_body(request);
    if (!body) {
        return body;
    }
    if (auto error = utf8_decode_error(*body)) {
        return std::unexpected(
            text_response(400, "Request body didn't contain valid UTF-8: " + *error));
    }
    return body;
}

Expected<Json, HttpResponse> read_json_body(const HttpRequest& request) {
    const auto content_type = find_header(request.headers, "Content-Type");
    if (!content_type || !is_json_content_type(*content_type)) {
        return std::unexpected(text_response(415, std::string(kMissingJsonContentType)));
    }
    auto body = read_raw_body(request);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto parsed = parse_json_text(*body);
    if (!parsed) {
        return std::unexpected(
            text_response(400, "Failed to parse the request body as JSON: " + parsed.error()));
    }
    return std::move(*parsed);
}

Expected<std::optional<Json>, HttpResponse> read_optional_json_body(const HttpRequest& request) {
    if (!find_header(request.headers, "Content-Type")) {
        return std::optional<Json>();
    }
    auto body = read_json_body(request);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    return std::optional<Json>(std::move(*body));
}

Expected<std::optional<Json>, std::string> parse_optional_json_body(std::string_view body) {
    if (auto error = utf8_decode_error(body)) {
        return std::unexpected(std::move(*error));
    }
    if (is_blank(body)) {
        return std::optional<Json>();
    }
    auto parsed = parse_json_text(body);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return std::optional<Json>(std::move(*parsed));
}

Expected<std::optional<Json>, HttpResponse> json_body_or_error_reply(std::string_view body) {
    auto parsed = parse_optional_json_body(body);
    if (!parsed) {
        return std::unexpected(json_error_reply(500, parsed.error()));
    }
    return std::move(*parsed);
}

Expected<std::optional<Json>, HttpResponse> json_body_or_error_reply(const HttpRequest& request) {
    auto raw = read_raw_body(request);
    if (!raw) {
        return std::unexpected(std::move(raw.error()));
    }
    return json_body_or_error_reply(*raw);
}

}  // namespace qm::http
