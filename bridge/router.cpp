#include "bridge/router.h"

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/method_table.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kInvalidRequest = "Invalid RPC request.";
constexpr std::string_view kUnknownMethodPrefix = "Unknown method: ";

// One request as read from the body; `params` is null when absent.
struct HostRequest {
    std::string id;
    std::string method;
    Json params;
};

std::size_t skip_json_white_space(std::string_view text, std::size_t offset) {
    while (offset < text.size() && is_ascii_white_space(text[offset])) {
        ++offset;
    }
    return offset;
}

// "line L, column C" of a byte offset, counted as the JSON reader counts them (1-based; lines
// end at LF; columns count bytes), so that every fault of the envelope reads alike.
std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

// The offsets of the values of the top-level object's members, or of the top-level array's
// elements, in text order. The text has been read successfully already, so a plain scan that
// skips strings and counts brackets finds them: at depth 1 a value starts after every ':' of an
// object and after the '[' and every ',' of an array.
std::vector<std::size_t> top_level_value_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    std::size_t i = skip_json_white_space(text, 0);
    if (i == text.size()) {
        return offsets;
    }
    const bool is_array = text[i] == '[';
    int depth = 0;
    bool in_string = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '{':
            case '[':
                ++depth;
                if (depth == 1 && is_array) {
                    const std::size_t next = skip_json_white_space(text, i + 1);
                    if (next < text.size() && text[next] != ']') {
                        offsets.push_back(next);
                    }
                }
                break;
            case '}':
            case ']':
                --depth;
                break;
            case ':':
                if (depth == 1 && !is_array) {
                    offsets.push_back(skip_json_white_space(text, i + 1));
                }
                break;
            case ',':
                if (depth == 1 && is_array) {
                    offsets.push_back(skip_json_white_space(text, i + 1));
                }
                break;
            default:
                break;
        }
    }
    return offsets;
}

// The fault text of a top-level value (member or element `index`) of the wrong kind.
std::string wrong_member_type(std::string_view body, std::size_t index, const Json& value,
                              std::string_view name) {
    const auto offsets = top_level_value_offsets(body);
    const std::size_t offset = index < offsets.size() ? offsets[index] : 0;
    return "invalid type: " + json_type_description(value) + ", expected a string for `" +
           std::string(name) + "` at " + position_text(body, offset);
}

// Moves the text out of `value` into `target`; the fault text when it is not a string.
Expected<void, std::string> take_string(Json& value, std::string& target, std::string_view body,
                                        std::size_t index, std::string_view name) {
    if (!value.is_string()) {
        return std::unexpected(wrong_member_type(body, index, value, name));
    }
    target = std::move(value.get_ref<std::string&>());
    return {};
}

// Reads the envelope: the request, none for the body `null`, or the reader's fault text.
Expected<std::optional<HostRequest>, std::string> read_host_request(std::string_view body) {
    auto parsed = parse_json_strict(body);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error().detail));
    }
    Json& root = *parsed;
    HostRequest request;
    if (root.is_null()) {
        return std::optional<HostRequest>{};
    }
    if (root.is_object()) {
        std::size_t index = 0;
        for (auto member = root.begin(); member != root.end(); ++member, ++index) {
            const std::string& key = member.key();
            Expected<void, std::string> taken;
            if (key == "id") {
                taken = take_string(member.value(), request.id, body, index, "id");
            } else if (key == "method") {
                taken = take_string(member.value(), request.method, body, index, "method");
            } else if (key == "params") {
                request.params = std::move(member.value());
            }
            if (!taken) {
                return std::unexpected(std::move(taken.error()));
            }
        }
        return request;
    }
    const std::size_t start = skip_json_white_space(body, 0);
    if (root.is_array()) {
        if (root.size() != 3) {
            return std::unexpected("invalid length " + std::to_string(root.size()) +
                                   ", expected an array of 3 elements (id, method, params) at " +
                                   position_text(body, start));
        }
        if (auto taken = take_string(root[0], request.id, body, 0, "id"); !taken) {
            return std::unexpected(std::move(taken.error()));
        }
        if (auto taken = take_string(root[1], request.method, body, 1, "method"); !taken) {
            return std::unexpected(std::move(taken.error()));
        }
        request.params = std::move(root[2]);
        return request;
    }
    return std::unexpected("invalid type: " + json_type_description(root) +
                           ", expected an object, an array of 3 elements or null at " +
                           position_text(body, start));
}

HostResponse failure(std::string id, HostErrorCode code, std::string message) {
    HostResponse response;
    response.id = std::move(id);
    response.ok = false;
    response.error = HostError{code, std::move(message)};
    return response;
}

}  // namespace

std::string_view host_error_code_name(HostErrorCode code) {
    switch (code) {
        case HostErrorCode::BadRequest:
            return "BAD_REQUEST";
        case HostErrorCode::NotSupported:
            return "NOT_SUPPORTED";
        case HostErrorCode::NotFound:
            return "NOT_FOUND";
        case HostErrorCode::WriteConflict:
            return "WRITE_CONFLICT";
        case HostErrorCode::Busy:
            return "BUSY";
        case HostErrorCode::InternalError:
            break;
    }
    return "INTERNAL_ERROR";
}

std::pair<HostErrorCode, std::string> classify_host_error(OperationError error) {
    // A conflict text made as a plain message (the store's transaction check) carries the
    // code in its words: the reply gives the code its own member and the text without it.
    constexpr std::string_view kConflictPrefix = "WRITE_CONFLICT:";
    if (error.message.starts_with(kConflictPrefix)) {
        error.message.erase(0, kConflictPrefix.size());
        if (error.kind == OperationErrorKind::Failed)
            error.kind = OperationErrorKind::WriteConflict;
    }
    HostErrorCode code = HostErrorCode::InternalError;
    switch (error.kind) {
        case OperationErrorKind::InvalidParams:
            code = HostErrorCode::BadRequest;
            break;
        case OperationErrorKind::NotFound:
            code = HostErrorCode::NotFound;
            break;
        case OperationErrorKind::WriteConflict:
            code = HostErrorCode::WriteConflict;
            break;
        case OperationErrorKind::NotSupported:
            code = HostErrorCode::NotSupported;
            break;
        case OperationErrorKind::Failed:
            break;
    }
    return {code, std::move(error.message)};
}

namespace {

// The request of a body, or the reply that refuses it.
std::variant<HostRequest, HostResponse> read_envelope(std::string_view body) {
    auto read = read_host_request(body);
    if (!read) {
        return failure(std::string(), HostErrorCode::BadRequest, std::move(read.error()));
    }
    if (!read->has_value()) {
        return failure(std::string(), HostErrorCode::BadRequest, std::string(kInvalidRequest));
    }
    HostRequest& request = **read;
    if (is_blank(request.id) || is_blank(request.method)) {
        return failure(std::move(request.id), HostErrorCode::BadRequest,
                       std::string(kInvalidRequest));
    }
    return std::move(request);
}

HostResponse failed_reply(std::string id, OperationError error) {
    auto [code, text] = classify_host_error(std::move(error));
    return failure(std::move(id), code, std::move(text));
}

HostResponse run_request(const HostCore& host, HostRequest& request) {
    const HostMethod* method = find_host_method(request.method);
    HostOperationResult outcome;
    if (method != nullptr) {
        outcome = method->operation(host, request.params);
    } else {
        outcome = std::unexpected(
            OperationError::not_supported(std::string(kUnknownMethodPrefix) + request.method));
    }
    if (!outcome) {
        return failed_reply(std::move(request.id), std::move(outcome.error()));
    }
    HostResponse response;
    response.id = std::move(request.id);
    response.ok = true;
    response.result = std::move(*outcome);
    return response;
}

}  // namespace

HostResponse dispatch_host_request(const HostCore& host, std::string_view body) {
    auto read = read_envelope(body);
    if (HostResponse* refused = std::get_if<HostResponse>(&read)) {
        return std::move(*refused);
    }
    return run_request(host, std::get<HostRequest>(read));
}

Json host_response_json(const HostResponse& response) {
    return host_response_json(HostResponse(response));
}

Json host_response_json(HostResponse&& response) {
    Json reply = Json::object();
    reply["id"] = std::move(response.id);
    reply["ok"] = response.ok;
    if (response.result) {
        reply["result"] = std::move(*response.result);
    }
    if (response.error) {
        Json error = Json::object();
        error["code"] = host_error_code_name(response.error->code);
        error["message"] = std::move(response.error->message);
        reply["error"] = std::move(error);
    }
    return reply;
}

Json run_host_request(const HostCore& host, std::string_view body) {
    return host_response_json(dispatch_host_request(host, body));
}

std::string run_host_request_text(const HostCore& host, std::string_view body) {
    auto read = read_envelope(body);
    if (HostResponse* refused = std::get_if<HostResponse>(&read)) {
        return dump_json_compact(host_response_json(std::move(*refused)));
    }
    HostRequest& request = std::get<HostRequest>(read);
    const HostMethod* method = find_host_method(request.method);
    if (method == nullptr || method->write_result == nullptr) {
        return dump_json_compact(host_response_json(run_request(host, request)));
    }
    // The members host_response_json puts before the result, then the result's own text.
    std::string reply;
    JsonWriter envelope(reply);
    envelope.begin_object().key("id").string(request.id).key("ok").boolean(true).key("result");
    if (auto written = method->write_result(host, request.params, reply); !written) {
        return dump_json_compact(
            host_response_json(failed_reply(std::move(request.id), std::move(written.error()))));
    }
    reply.push_back('}');
    return reply;
}

}  // namespace qm
