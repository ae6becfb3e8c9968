#include "core/util/json.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Writes the escape of an ASCII byte into `buffer` and returns its length; 0 when the byte
// stands for itself inside a JSON string.
std::size_t escape_ascii(unsigned char c, char (&buffer)[6]) {
    static constexpr char kHex[] = "0123456789abcdef";
    buffer[0] = '\\';
    switch (c) {
        case '"':
            buffer[1] = '"';
            return 2;
        case '\\':
            buffer[1] = '\\';
            return 2;
        case '\b':
            buffer[1] = 'b';
            return 2;
        case '\t':
            buffer[1] = 't';
            return 2;
        case '\n':
            buffer[1] = 'n';
            return 2;
        case '\f':
            buffer[1] = 'f';
            return 2;
        case '\r':
            buffer[1] = 'r';
            return 2;
        default:
            if (c >= 0x20) {
                return 0;
            }
            buffer[1] = 'u';
            buffer[2] = '0';
            buffer[3] = '0';
            buffer[4] = kHex[c >> 4];
            buffer[5] = kHex[c & 0x0F];
            return 6;
    }
}

std::string dump_json(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// 1-based line and byte column of a byte offset, counted as the JSON parser counts them.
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

// Offset of the opening quote of the string whose closing quote ends just before `end`.
std::size_t string_start(std::string_view text, std::size_t end) {
    std::size_t i = end >= 2 ? end - 2 : 0;
    while (i > 0) {
        if (text[i] == '"') {
            std::size_t backslashes = 0;
            while (backslashes < i && text[i - 1 - backslashes] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                return i;
            }
        }
        --i;
    }
    return 0;
}

// Reads bytes of the text for the JSON parser and records how far it has read, so that the
// builder can say where a duplicate key stands.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* position, const char** reached)
        : position_(position), reached_(reached) {}

    const char& operator*() const { return *position_; }
    TrackingIterator& operator++() {
        ++position_;
        *reached_ = position_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return position_ == other.position_; }

private:
    const char* position_;
    const char** reached_;
};

// Builds the value from the parser's events like nlohmann's own DOM builder, but refuses a key
// that the object being built already holds. Objects are appended to directly (the duplicate
// test has already looked the key up), which keeps building linear for large objects.
class StrictDomBuilder {
public:
    StrictDomBuilder(Json& root, std::string_view text, const char** reached,
                     DuplicateKeys duplicates)
        : root_(root), text_(text), reached_(reached), duplicates_(duplicates) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) {
        return put(Json(value));
    }
    bool string(Json::string_t& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t /*elements*/) { return open(Json(Json::value_t::object)); }

    bool key(Json::string_t& name) {
        if (skip_depth_ > 0) {
            return true;
        }
        Frame& frame = stack_.back();
        auto& members = frame.value->get_ref<Json::object_t&>();
        if (is_duplicate(frame, members, name)) {
            if (duplicates_ == DuplicateKeys::KeepFirst) {
                skip_next_ = true;
                return true;
            }
            const std::size_t end = static_cast<std::size_t>(*reached_ - text_.data());
            error_ = "duplicate field `" + name + "` at " +
                     position_text(text_, string_start(text_, end));
            return false;
        }
        members.emplace_back(std::move(name), nullptr);
        member_ = &members.back().second;
        return true;
    }

    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) { return open(Json(Json::value_t::array)); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& error) {
        // Drop nlohmann's "[json.exception.parse_error.101] " tag; a syntax error then says
        // what and where, a number out of range only what, so its place is added.
        std::string_view message = error.what();
        if (const std::size_t tag_end = message.find("] "); tag_end != std::string_view::npos) {
            message.remove_prefix(tag_end + 2);
        }
        error_ = std::string(message);
        if (!message.starts_with("parse error")) {
            const std::size_t end = std::min(position, text_.size());
            const std::size_t start = end - std::min(end, last_token.size());
            error_ += " at " + position_text(text_, start);
        }
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // Objects with more members than this keep a hash set of their keys; smaller ones are
    // searched in place, which is faster for the records' few dozen members.
    static constexpr std::size_t kLinearSearchLimit = 32;

    struct Frame {
        Json* value;
        std::unique_ptr<std::unordered_set<std::string>> keys;
    };

    static bool is_duplicate(Frame& frame, const Json::object_t& members, const std::string& name) {
        if (members.size() < kLinearSearchLimit) {
            for (const auto& member : members) {
                if (member.first == name) {
                    return true;
                }
            }
            return false;
        }
        if (!frame.keys) {
            frame.keys = std::make_unique<std::unordered_set<std::string>>();
            for (const auto& member : members) {
                frame.keys->insert(member.first);
            }
        }
        return !frame.keys->insert(name).second;
    }

    // Places a value in the container being built (or as the root) and returns where it is.
    Json* place(Json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *stack_.back().value;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    // A value of a repeated key (kept-first mode) is dropped together with everything in it.
    bool put(Json&& value) {
        if (skip_depth_ == 0 && !skip_next_) {
            place(std::move(value));
        }
        skip_next_ = false;
        return true;
    }

    bool open(Json&& container) {
        if (skip_depth_ > 0 || skip_next_) {
            ++skip_depth_;
            skip_next_ = false;
            return true;
        }
        Json* placed = place(std::move(container));
        stack_.push_back({placed, nullptr});
        return true;
    }

    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
        } else {
            stack_.pop_back();
        }
        return true;
    }

    Json& root_;
    std::string_view text_;
    const char** reached_;
    DuplicateKeys duplicates_;
    std::vector<Frame> stack_;
    bool skip_next_ = false;      // the next value belongs to a repeated key
    std::size_t skip_depth_ = 0;  // depth inside a dropped container
    Json* member_ = nullptr;
    std::string error_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    // Bytes that stand for themselves are copied in runs.
    std::size_t run_start = 0;
    std::size_t i = 0;
    const auto flush = [&](std::size_t end) {
        out.append(text.substr(run_start, end - run_start));
    };
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const Utf8Char ch = decode_utf8_at(text, i);
            // A well-formed U+FFFD is three bytes led by 0xEF; any other U+FFFD is a malformed
            // sequence that the decoder replaced.
            if (ch.code_point == 0xFFFD && !(ch.length == 3 && byte == 0xEF)) {
                flush(i);
                out.append(kReplacementUtf8);
                run_start = i + ch.length;
            }
            i += ch.length;
            continue;
        }
        char escape[6];
        const std::size_t escape_length = escape_ascii(byte, escape);
        if (escape_length != 0) {
            flush(i);
            out.append(escape, escape_length);
            run_start = i + 1;
        }
        ++i;
    }
    flush(i);
    out.push_back('"');
}

std::string json_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

std::string dump_json_compact(const Json& value) {
    return dump_json(value, -1);
}

std::string dump_json_pretty(const Json& value, int indent) {
    return dump_json(value, indent < 0 ? 0 : indent);
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) {
            out_.push_back(',');
        }
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_.push_back('{');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_.push_back('}');
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_.push_back(']');
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_.push_back(':');
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
    before_value();
    append_json_string(out_, value);
    return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& value) {
    return value ? string(*value) : null();
}

JsonWriter& JsonWriter::string_array(const std::vector<std::string>& values) {
    begin_array();
    for (const std::string& value : values) {
        string(value);
    }
    return end_array();
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_.append("null");
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    before_value();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::value(const Json& value) {
    before_value();
    out_.append(dump_json_compact(value));
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
    before_value();
    out_.append(json_text);
    return *this;
}

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates) {
    // The parser would skip a byte-order mark silently; here it is content before the value.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(CoreError::json(
            "parse error at line 1, column 1: unexpected byte-order mark before the JSON value"));
    }
    Json root;
    const char* reached = text.data();
    StrictDomBuilder builder(root, text, &reached, duplicates);
    try {
        const bool ok = Json::sax_parse(TrackingIterator(text.data(), &reached),
                                        TrackingIterator(text.data() + text.size(), &reached),
                                        &builder, Json::input_format_t::json, /*strict=*/true);
        if (!ok) {
            return std::unexpected(CoreError::json(builder.error()));
        }
        // The parser takes a NUL byte for the end of the input; a NUL anywhere inside the
        // value fails above, so one found now stands after the value, which is not allowed.
        if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
            return std::unexpected(CoreError::json(
                "parse error at " + position_text(text, nul) +
                ": syntax error while parsing value - unexpected NUL byte; expected end of input"));
        }
    } catch (const Json::exception& error) {
        return std::unexpected(CoreError::json(error.what()));
    }
    return root;
}

std::string json_type_description(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return "a string";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "null";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::binary:
            return "binary data";
    }
    return "a value";
}

Result<Json> parse_json_strict(std::string_view text) {
    return parse_json(text, DuplicateKeys::Reject);
}

}  // namespace qm
