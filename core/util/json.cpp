#include "core/util/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/util/json_scan.h"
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

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The compact text of a value, written straight into one string: strings go through
// append_json_string (which escapes exactly as the library's dump does) with their plain runs
// copied whole, integers through to_chars. Floats, binary and discarded values are rare and
// keep the library's own forms.
void append_compact(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                append_json_string(out, key);
                out.push_back(':');
                append_compact(out, member);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& element : value) {
                if (!first) {
                    out.push_back(',');
                }
                first = false;
                append_compact(out, element);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::string:
            append_json_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out.append(value.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::null:
            out.append("null");
            return;
        case Json::value_t::number_integer:
            append_integer(out, value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            append_integer(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
        case Json::value_t::binary:
        case Json::value_t::discarded:
            out.append(dump_json(value, -1));
            return;
    }
}

// A close upper bound of the compact text's size, so that the text is written without
// growing its string again and again.
std::size_t compact_size_hint(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            std::size_t size = 2;
            for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
                size += key.size() + 4 + compact_size_hint(member);
            }
            return size;
        }
        case Json::value_t::array: {
            std::size_t size = 2;
            for (const Json& element : value) {
                size += 1 + compact_size_hint(element);
            }
            return size;
        }
        case Json::value_t::string:
            return value.get_ref<const std::string&>().size() + 2;
        default:
            return 8;
    }
}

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
        if (json_scan::is_plain_string_byte(byte)) {
            i = static_cast<std::size_t>(
                json_scan::skip_plain_string_bytes(text.data() + i, text.data() + text.size()) -
                text.data());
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

Json finite_number_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

std::string dump_json_compact(const Json& value) {
    std::string out;
    out.reserve(compact_size_hint(value));
    append_compact(out, value);
    return out;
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
    append_compact(out_, value);
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
    before_value();
    out_.append(json_text);
    return *this;
}

std::size_t json_nesting_depth(const Json& value) {
    struct Open {
        const Json* container;
        std::size_t depth;
    };
    std::size_t deepest = 0;
    std::vector<Open> pending;
    if (value.is_structured()) {
        pending.push_back({&value, 1});
    }
    while (!pending.empty()) {
        const Open open = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, open.depth);
        for (const Json& element : *open.container) {
            if (element.is_structured()) {
                pending.push_back({&element, open.depth + 1});
            }
        }
    }
    return deepest;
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

}  // namespace qm
