#pragma once
// One message of the launcher link and its frame. Both directions of a launcher connection carry
// the same unit: a PipeRpcMessage written as one compact JSON object, prefixed by its length in
// four little-endian bytes. The writer and the reader here are the only code that knows the wire
// form; the connection code and the fuzz target feed bytes to PipeFrameReader.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The only protocol version written and accepted.
inline constexpr std::uint32_t kPipeRpcVersion = 1;
// A frame body holds 1 to 64 MiB of JSON, both bounds included.
inline constexpr std::uint32_t kPipeFrameMaxLength = 67108864;
inline constexpr std::size_t kPipeFrameHeaderLength = 4;

// The message kinds, compared byte for byte.
inline constexpr std::string_view kPipeTypeRequest = "request";
inline constexpr std::string_view kPipeTypeResponse = "response";
inline constexpr std::string_view kPipeTypeError = "error";
inline constexpr std::string_view kPipeTypeCancel = "cancel";

// The error codes this program writes.
inline constexpr std::string_view kPipeErrorRemote = "remote_error";
inline constexpr std::string_view kPipeErrorMethodNotFound = "method_not_found";

struct PipeRpcMessage {
    std::uint32_t version = kPipeRpcVersion;
    std::string type;
    std::int64_t id = 0;
    std::optional<std::string> method;
    // Present with a null value is written as "Payload":null; read, a null counts as absent.
    std::optional<Json> payload;
    std::optional<std::string> error_code;
    std::optional<std::string> error_message;

    bool operator==(const PipeRpcMessage&) const = default;
};

// The message's compact JSON: keys in PascalCase in the order Version, Type, Id, Method,
// Payload, ErrorCode, ErrorMessage, absent fields left out, non-ASCII written as UTF-8.
std::string pipe_message_json(const PipeRpcMessage& message);

// The 4-byte length followed by the JSON; "Pipe RPC frame length {n} is outside the allowed
// range." when the JSON is longer than kPipeFrameMaxLength bytes.
Expected<std::string, std::string> encode_pipe_frame(const PipeRpcMessage& message);

// Reads one frame body: an object with each key in PascalCase or camelCase (unknown keys
// skipped, a field given twice refused) or an array of the values in the written order;
// Version, Type and Id required; then refuses a version other than 1 with "Unsupported pipe RPC
// protocol version {v}; expected 1.". Other failures carry the JSON reader's text.
Expected<PipeRpcMessage, std::string> decode_pipe_message(std::string_view json);

// {Version 1, Type "error", Id, ErrorCode, ErrorMessage}; no Method, no Payload.
PipeRpcMessage pipe_error_message(std::int64_t id, std::string_view code, std::string_view message);

// The little-endian length of a frame header.
std::uint32_t read_pipe_frame_length(const unsigned char header[kPipeFrameHeaderLength]);

// "Invalid pipe RPC frame length {n}."
std::string invalid_pipe_frame_length_text(std::uint32_t length);

// Splits a byte stream into messages. feed() takes any number of bytes; next() yields the next
// complete message, nothing while more bytes are needed, or the text that ends the connection
// (a header outside 1..64 MiB, refused before any body byte is kept, or the decoder's text).
// After a failure the reader stays failed. A body buffer is allocated only once its length has
// passed the bound.
class PipeFrameReader {
public:
    struct NeedMore {};
    struct Failed {
        std::string text;
    };
    using Next = std::variant<NeedMore, PipeRpcMessage, Failed>;

    // Appends the bytes; returns how many were taken (all of them unless the reader has failed).
    std::size_t feed(std::string_view bytes);
    Next next();
    // Whether the stream stands between two frames (no header or body byte waiting), so that
    // its end here is a clean end and not "early eof".
    bool at_frame_boundary() const;
    bool failed() const { return failed_.has_value(); }

private:
    void finish_frame();

    unsigned char header_[kPipeFrameHeaderLength]{};
    std::size_t header_filled_ = 0;
    std::optional<std::uint32_t> body_length_;  // set once a header has passed the bound
    std::string body_;
    std::deque<Next> ready_;  // messages (and at most one failure, last) not yet taken
    std::optional<std::string> failed_;
};

}  // namespace qm
