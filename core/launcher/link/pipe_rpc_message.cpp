#include "core/launcher/link/pipe_rpc_message.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/util/core_error.h"

namespace qm {

namespace {

// One field of the message: its written (PascalCase) key and the camelCase key read as well.
struct FieldKeys {
    std::string_view pascal;
    std::string_view camel;
};

constexpr std::array<FieldKeys, 7> kFields{{
    {"Version", "version"},
    {"Type", "type"},
    {"Id", "id"},
    {"Method", "method"},
    {"Payload", "payload"},
    {"ErrorCode", "errorCode"},
    {"ErrorMessage", "errorMessage"},
}};
constexpr std::size_t kRequiredFields = 3;

std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

std::string field_type_text(std::string_view key, std::string_view expected, const Json& value) {
    return fmt::format("invalid type: {}, expected {} for field \"{}\"",
                       json_type_description(value), expected, key);
}

// The seven values of the message in the written order, absent ones null.
Expected<PipeRpcMessage, std::string> message_from_values(
    const std::array<const Json*, 7>& values) {
    for (std::size_t i = 0; i < kRequiredFields; ++i) {
        if (values[i] == nullptr) {
            return fail(fmt::format("missing field \"{}\"", kFields[i].pascal));
        }
    }
    PipeRpcMessage message;
    const std::optional<std::uint32_t> version = integer_in_range<std::uint32_t>(*values[0]);
    if (!version) {
        return fail(
            field_type_text(kFields[0].pascal, "an integer from 0 to 4294967295", *values[0]));
    }
    message.version = *version;
    if (!values[1]->is_string()) {
        return fail(field_type_text(kFields[1].pascal, "a string", *values[1]));
    }
    message.type = values[1]->get<std::string>();
    const std::optional<std::int64_t> id = integer_in_range<std::int64_t>(*values[2]);
    if (!id) {
        return fail(field_type_text(kFields[2].pascal, "a signed 64-bit integer", *values[2]));
    }
    message.id = *id;
    std::array<std::optional<std::string>*, 7> texts{nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     &message.method,
                                                     nullptr,
                                                     &message.error_code,
                                                     &message.error_message};
    for (std::size_t i = 3; i < values.size(); ++i) {
        const Json* value = values[i];
        if (value == nullptr || value->is_null()) {
            continue;
        }
        if (texts[i] == nullptr) {
            message.payload = *value;
        } else if (value->is_string()) {
            *texts[i] = value->get<std::string>();
        } else {
            return fail(field_type_text(kFields[i].pascal, "a string or null", *value));
        }
    }
    if (message.version != kPipeRpcVersion) {
        return fail(fmt::format("Unsupported pipe RPC protocol version {}; expected {}.",
                                message.version, kPipeRpcVersion));
    }
    return message;
}

// The keys of the top-level object in the order written, repeats included (nlohmann's event
// reader; only run on text the strict reader has accepted).
class TopLevelKeys final : public nlohmann::json_sax<Json> {
public:
    std::vector<std::string> keys;
    std::string error;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        return true;
    }
    bool key(string_t& key) override {
        if (depth_ == 1) {
            keys.push_back(key);
        }
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& failure) override {
        error = failure.what();
        return false;
    }

private:
    std::size_t depth_ = 0;
};

// The message's seven values from an object: each key in either spelling; a field given twice
// (in one spelling or both) is refused, other keys are skipped.
Expected<std::array<const Json*, 7>, std::string> object_values(const Json& object,
                                                                std::string_view json,
                                                                bool keys_repeat) {
    std::array<const Json*, 7> values{};
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            if (key != kFields[i].pascal && key != kFields[i].camel) {
                continue;
            }
            if (values[i] != nullptr) {
                return fail(fmt::format("duplicate field \"{}\"", kFields[i].pascal));
            }
            values[i] = &value;
        }
    }
    if (keys_repeat) {
        // Some object holds a key twice, and the value kept only the last: a repeat at the top
        // level among the message's own fields is refused; elsewhere it is of no account.
        TopLevelKeys reader;
        if (!Json::sax_parse(json, &reader)) {
            return fail(std::move(reader.error));
        }
        std::array<bool, 7> seen{};
        for (const std::string& key : reader.keys) {
            for (std::size_t i = 0; i < kFields.size(); ++i) {
                if (key == kFields[i].pascal || key == kFields[i].camel) {
                    if (seen[i]) {
                        return fail(fmt::format("duplicate field \"{}\"", kFields[i].pascal));
                    }
                    seen[i] = true;
                }
            }
        }
    }
    return values;
}

}  // namespace

std::string pipe_message_json(const PipeRpcMessage& message) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.key("Version").unsigned_integer(message.version);
    writer.key("Type").string(message.type);
    writer.key("Id").integer(message.id);
    if (message.method) {
        writer.key("Method").string(*message.method);
    }
    if (message.payload) {
        writer.key("Payload").value(*message.payload);
    }
    if (message.error_code) {
        writer.key("ErrorCode").string(*message.error_code);
    }
    if (message.error_message) {
        writer.key("ErrorMessage").string(*message.error_message);
    }
    writer.end_object();
    return out;
}

Expected<std::string, std::string> encode_pipe_frame(const PipeRpcMessage& message) {
    std::string json = pipe_message_json(message);
    if (json.empty() || json.size() > kPipeFrameMaxLength) {
        return fail(
            fmt::format("Pipe RPC frame length {} is outside the allowed range.", json.size()));
    }
    const auto length = static_cast<std::uint32_t>(json.size());
    std::string frame;
    frame.reserve(kPipeFrameHeaderLength + json.size());
    for (std::size_t i = 0; i < kPipeFrameHeaderLength; ++i) {
        frame.push_back(static_cast<char>((length >> (8 * i)) & 0xFFu));
    }
    frame += json;
    return frame;
}

Expected<PipeRpcMessage, std::string> decode_pipe_message(std::string_view json) {
    // A repeated key is an error only among the message's own fields; the strict read finds
    // none in nearly every message, and only when it does is the text read again keeping the
    // last of each repeated key.
    bool keys_repeat = false;
    Result<Json> parsed = parse_json(json, DuplicateKeys::Reject);
    if (!parsed) {
        Result<Json> kept = parse_json(json, DuplicateKeys::KeepLast);
        if (!kept) {
            return fail(std::move(parsed.error().detail));
        }
        parsed = std::move(kept);
        keys_repeat = true;
    }
    if (parsed->is_array()) {
        if (parsed->size() > kFields.size()) {
            return fail(fmt::format("invalid length {}, expected at most {} elements",
                                    parsed->size(), kFields.size()));
        }
        std::array<const Json*, 7> values{};
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            values[i] = &(*parsed)[i];
        }
        return message_from_values(values);
    }
    if (!parsed->is_object()) {
        return fail(fmt::format("invalid type: {}, expected a pipe RPC message object",
                                json_type_description(*parsed)));
    }
    QM_ASSIGN_OR_RETURN(const auto values, object_values(*parsed, json, keys_repeat));
    return message_from_values(values);
}

PipeRpcMessage pipe_error_message(std::int64_t id, std::string_view code,
                                  std::string_view message) {
    PipeRpcMessage error;
    error.type = std::string(kPipeTypeError);
    error.id = id;
    error.error_code = std::string(code);
    error.error_message = std::string(message);
    return error;
}

std::uint32_t read_pipe_frame_length(const unsigned char header[kPipeFrameHeaderLength]) {
    return static_cast<std::uint32_t>(header[0]) | (static_cast<std::uint32_t>(header[1]) << 8) |
           (static_cast<std::uint32_t>(header[2]) << 16) |
           (static_cast<std::uint32_t>(header[3]) << 24);
}

std::string invalid_pipe_frame_length_text(std::uint32_t length) {
    return fmt::format("Invalid pipe RPC frame length {}.", length);
}

std::size_t PipeFrameReader::feed(std::string_view bytes) {
    std::size_t taken = 0;
    while (taken < bytes.size() && !failed_) {
        if (!body_length_) {
            const std::size_t wanted =
                std::min(kPipeFrameHeaderLength - header_filled_, bytes.size() - taken);
            std::copy_n(bytes.data() + taken, wanted, header_ + header_filled_);
            header_filled_ += wanted;
            taken += wanted;
            if (header_filled_ < kPipeFrameHeaderLength) {
                break;
            }
            const std::uint32_t length = read_pipe_frame_length(header_);
            if (length == 0 || length > kPipeFrameMaxLength) {
                failed_ = invalid_pipe_frame_length_text(length);
                ready_.emplace_back(Failed{*failed_});
                break;
            }
            body_length_ = length;
            body_.reserve(length);
            continue;
        }
        const std::size_t wanted =
            std::min<std::size_t>(*body_length_ - body_.size(), bytes.size() - taken);
        body_.append(bytes.data() + taken, wanted);
        taken += wanted;
        if (body_.size() == *body_length_) {
            finish_frame();
        }
    }
    return taken;
}

void PipeFrameReader::finish_frame() {
    Expected<PipeRpcMessage, std::string> decoded = decode_pipe_message(body_);
    body_ = std::string();
    body_length_.reset();
    header_filled_ = 0;
    if (decoded) {
        ready_.emplace_back(std::move(*decoded));
    } else {
        failed_ = decoded.error();
        ready_.emplace_back(Failed{std::move(decoded.error())});
    }
}

PipeFrameReader::Next PipeFrameReader::next() {
    if (ready_.empty()) {
        return failed_ ? Next(Failed{*failed_}) : Next(NeedMore{});
    }
    Next next = std::move(ready_.front());
    ready_.pop_front();
    return next;
}

bool PipeFrameReader::at_frame_boundary() const {
    return !body_length_ && header_filled_ == 0;
}

}  // namespace qm
