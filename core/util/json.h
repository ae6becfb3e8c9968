#pragma once
// JSON for records and the wire: a compact writer that produces the exact bytes the stored and
// sent forms require, and a strict reader that rejects a key given twice. Records declare their
// JSON form in core/util/json_mapping.h.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/util/core_error.h"
#include "core/util/expected.h"
#include "core/util/json_members.h"

namespace qm {

// Objects keep their members in the order they were added (json_members.h).
using Json = nlohmann::basic_json<JsonMembers>;

// Growing an array or an object moves the values it holds; a copy would recurse through them.
static_assert(std::is_nothrow_move_constructible_v<Json> &&
              std::is_nothrow_move_constructible_v<Json::object_t::value_type>);

// The deepest nesting of arrays and objects that a JSON text may have: 128 levels are read, the
// 129th is refused. Records and configuration files nest a handful of levels, requests and
// peers' messages a few more; the bound keeps every recursive walk of a value (copy, compare,
// write) far from the end of a thread's stack.
inline constexpr std::size_t kJsonMaxDepth = 128;

// Appends the text as a JSON string: '"' and '\' escaped with a backslash, U+0008, U+0009,
// U+000A, U+000C, U+000D as \b \t \n \f \r, every other character below U+0020 as \u00xx
// (lower-case hex), everything else (solidus and non-ASCII included) as its UTF-8 bytes.
// Malformed UTF-8 is written as U+FFFD.
void append_json_string(std::string& out, std::string_view text);
std::string json_quote(std::string_view text);

// The value as JSON, or null when it is absent.
template <typename T>
Json optional_to_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The integer when the value is an integer literal (not a fraction or exponent form) within
// the range of T; absent for anything else.
template <std::integral T>
std::optional<T> integer_in_range(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
    }
    return std::nullopt;
}

// The number as JSON; JSON cannot express NaN or an infinity, so those become null.
Json finite_number_or_null(double value);

// A JSON value written compactly (no white space) with the escaping above.
std::string dump_json_compact(const Json& value);
// A JSON value indented by `indent` spaces per level (configuration files use 2).
std::string dump_json_pretty(const Json& value, int indent = 2);

// Writes one compact JSON value into a string, member by member, placing the commas.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view value);
    JsonWriter& optional_string(const std::optional<std::string>& value);  // null when absent
    JsonWriter& string_array(const std::vector<std::string>& values);
    JsonWriter& null();
    JsonWriter& boolean(bool value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& unsigned_integer(std::uint64_t value);
    JsonWriter& value(const Json& value);
    // An already written JSON value, appended as it is.
    JsonWriter& raw(std::string_view json_text);

private:
    void before_value();

    std::string& out_;
    std::vector<bool> first_;  // per open container: no member written yet
    bool after_key_ = false;
};

// What a parse does with a key that an object holds twice.
enum class DuplicateKeys {
    Reject,     // the parse fails naming the key
    KeepFirst,  // the first value stays; later ones are dropped with everything in them
    KeepLast,   // the last value stays, in the place of the key's first occurrence
};

// Parses exactly one JSON value under parse_json_strict's rules, with the given treatment of
// repeated keys.
Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates);

// Tells, from the member names leading from the root to an object (an array element counts as
// an empty name), whether a key repeated in that object keeps its last value.
using KeepLastDuplicatesIn = std::function<bool(const std::vector<std::string>& path)>;

// parse_json_strict, except that in the objects `keeps_last` names a repeated key keeps its last
// value, in the place of its first occurrence (maps keyed by id where the later entry wins, in
// records whose own fields may not repeat).
Result<Json> parse_json_keeping_last_in(std::string_view text,
                                        const KeepLastDuplicatesIn& keeps_last);

// Parses exactly one JSON value; white space may surround it, nothing else may follow (neither
// a byte-order mark before it nor a NUL byte after it). Arrays and objects nested more than
// kJsonMaxDepth deep fail with "arrays and objects nested deeper than 128 levels at line L,
// column C" (the bracket that opens the 129th level). An object that holds the same key twice
// fails with a message naming the key. Integers stay integers (signed or unsigned 64-bit) and
// anything with a fraction or exponent is a float. Errors are the JSON case of CoreError with a
// message that says what and where ("... at line 1, column 20").
Result<Json> parse_json_strict(std::string_view text);

// How many arrays and objects the deepest part of the value sits in (0 for a scalar, 1 for a
// flat array); walked without recursion, so any value can be measured.
std::size_t json_nesting_depth(const Json& value);

// "a string", "an integer", "a number", "a boolean", "null", "an array", "an object":
// for reader error messages.
std::string json_type_description(const Json& value);

}  // namespace qm
