#pragma once
// JSON for records and the wire: a compact writer that produces the exact bytes the stored and
// sent forms require, a strict reader that rejects a key given twice, and the field-by-field
// reading of a record from its object or array form.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/util/core_error.h"
#include "core/util/expected.h"

namespace qm {

using Json = nlohmann::ordered_json;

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

// Parses exactly one JSON value; white space may surround it, nothing else may follow (neither
// a byte-order mark before it nor a NUL byte after it). An object that holds the same key twice
// fails with a message naming the key. Integers stay integers (signed or unsigned 64-bit) and
// anything with a fraction or exponent is a float. Errors are the JSON case of CoreError with a
// message that says what and where ("... at line 1, column 20").
Result<Json> parse_json_strict(std::string_view text);

// "a string", "an integer", "a number", "a boolean", "null", "an array", "an object":
// for reader error messages.
std::string json_type_description(const Json& value);

namespace record_json {

// Whether a field missing from the JSON fails the read or keeps the record's value.
enum class Absent { Fails, Defaults };

// One field of a record's JSON form: its key, an optional second exact spelling (empty for
// none), how a value is read into the record (given the first spelling, for messages), what a
// missing field means, and (may be null) a default for a missing field that is not the record's.
template <typename Record, typename Error>
struct FieldRule {
    std::string_view key;
    std::string_view alt_key;
    Expected<void, Error> (*read)(const Json& value, std::string_view key, Record& record);
    Absent absent = Absent::Defaults;
    void (*fill_default)(Record& record) = nullptr;
};

// The record type of a pointer to member, for making a FieldRule from a member.
template <typename Pointer>
struct MemberRecord;
template <typename Record, typename T>
struct MemberRecord<T Record::*> {
    using type = Record;
};

// The messages of a family of records, so that each family keeps its own wording.
template <typename Wording, typename Error>
concept RecordWording = requires(const Wording& wording, const Json& value, std::string_view key,
                                 std::size_t count, Error error) {
    { wording.missing_field(key) } -> std::same_as<Error>;    // an Absent::Fails field
    { wording.duplicate_field(key) } -> std::same_as<Error>;  // given twice, in any spelling
    // An array with more values (`found`) than the record has fields (`fields`).
    { wording.too_many_values(count, count) } -> std::same_as<Error>;
    { wording.not_a_record(value) } -> std::same_as<Error>;  // neither an object nor an array
    // A field reader's error, as the record's reader reports it.
    { wording.in_field(std::move(error), key) } -> std::same_as<Error>;
};

// Reads `record` (holding the values that missing fields keep) from an object (members in any
// order, matched by exact key; unknown keys skipped; a field given twice fails) or an array of
// the values in field order (missing trailing values count as missing fields; more values than
// fields fail). Nothing is partly read: on failure no record is returned.
template <typename Record, typename Error, std::size_t N, RecordWording<Error> Wording>
Expected<Record, Error> read_record_fields(const Json& value,
                                           const std::array<FieldRule<Record, Error>, N>& fields,
                                           Record record, const Wording& wording) {
    std::array<bool, N> seen{};
    const auto read_one = [&](std::size_t index, const Json& field_value) {
        seen[index] = true;
        auto read = fields[index].read(field_value, fields[index].key, record);
        return read ? Expected<void, Error>{}
                    : std::unexpected(wording.in_field(std::move(read.error()), fields[index].key));
    };

    if (value.is_object()) {
        for (const auto& [key, field_value] : value.items()) {
            for (std::size_t i = 0; i < N; ++i) {
                if (key != fields[i].key &&
                    (fields[i].alt_key.empty() || key != fields[i].alt_key)) {
                    continue;
                }
                if (seen[i]) {
                    return std::unexpected(wording.duplicate_field(fields[i].key));
                }
                if (auto read = read_one(i, field_value); !read) {
                    return std::unexpected(std::move(read.error()));
                }
                break;
            }
        }
    } else if (value.is_array()) {
        if (value.size() > N) {
            return std::unexpected(wording.too_many_values(N, value.size()));
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto read = read_one(i, value[i]); !read) {
                return std::unexpected(std::move(read.error()));
            }
        }
    } else {
        return std::unexpected(wording.not_a_record(value));
    }

    for (std::size_t i = 0; i < N; ++i) {
        if (seen[i]) {
            continue;
        }
        if (fields[i].absent == Absent::Fails) {
            return std::unexpected(wording.missing_field(fields[i].key));
        }
        if (fields[i].fill_default != nullptr) {
            fields[i].fill_default(record);
        }
    }
    return record;
}

}  // namespace record_json

}  // namespace qm
