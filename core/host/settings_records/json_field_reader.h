#pragma once
// Internal to the settings records: the strict field-by-field JSON reading that every record
// reader of this folder shares (exact keys, one JSON type per field, the reader's messages).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm::record_json {

using ReadResult = std::expected<void, std::string>;

// Conversions of one value into a field; the message says what was found and expected.
ReadResult read_into(bool& out, const Json& value);
ReadResult read_into(std::int32_t& out, const Json& value);  // a JSON integer within 32 bits
ReadResult read_into(double& out, const Json& value);        // any JSON number
ReadResult read_into(std::string& out, const Json& value);
ReadResult read_into(std::vector<std::string>& out, const Json& value);

// Null gives none; anything else is read as the field's type.
template <typename T>
ReadResult read_into(std::optional<T>& out, const Json& value) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    T inner{};
    if (auto read = read_into(inner, value); !read) {
        return read;
    }
    out = std::move(inner);
    return {};
}

// "invalid type: <found>, expected <expected>".
std::string type_error(const Json& found, std::string_view expected);
// The message with the field named: "<message> (field `<key>`)".
std::string with_field(std::string_view message, std::string_view key);
std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);
// "invalid length <length>, expected <expected>".
std::string length_error(std::size_t length, std::string_view expected);

// One field of a record: its key, an optional second exact spelling, and its conversion.
template <typename Record>
struct FieldReader {
    std::string_view key;
    std::string_view alt_key;
    ReadResult (*read)(Record&, const Json&);
};

// The record type of a pointer to member.
template <typename Pointer>
struct MemberRecord;
template <typename Record, typename T>
struct MemberRecord<T Record::*> {
    using type = Record;
};

// A field read straight into one member by the matching read_into:
// `member_field<&PanelSettings::panel_style>("PanelStyle")`.
template <auto Member>
constexpr FieldReader<typename MemberRecord<decltype(Member)>::type> member_field(
    std::string_view key, std::string_view alt_key = {}) {
    using Record = typename MemberRecord<decltype(Member)>::type;
    return {key, alt_key,
            [](Record& record, const Json& value) { return read_into(record.*Member, value); }};
}

// Reads an object's members into the record by exact key (unknown keys skipped). `seen` gets
// one flag per field; a field given twice (under either spelling) fails.
template <typename Record>
ReadResult read_object_fields(const Json& object, std::span<const FieldReader<Record>> fields,
                              Record& record, std::vector<bool>& seen) {
    seen.assign(fields.size(), false);
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& field = fields[i];
            if (key != field.key && (field.alt_key.empty() || key != field.alt_key)) {
                continue;
            }
            if (seen[i]) {
                return std::unexpected(duplicate_field(field.key));
            }
            seen[i] = true;
            if (auto read = field.read(record, value); !read) {
                return std::unexpected(with_field(read.error(), field.key));
            }
            break;
        }
    }
    return {};
}

// Reads an array's elements into the fields in order; more elements than fields fail with
// `too_long` as the expectation. `seen` flags the fields that were given.
template <typename Record>
ReadResult read_array_fields(const Json& array, std::span<const FieldReader<Record>> fields,
                             Record& record, std::vector<bool>& seen, std::string_view too_long) {
    if (array.size() > fields.size()) {
        return std::unexpected(length_error(array.size(), too_long));
    }
    seen.assign(fields.size(), false);
    for (std::size_t i = 0; i < array.size(); ++i) {
        seen[i] = true;
        if (auto read = fields[i].read(record, array[i]); !read) {
            return std::unexpected(with_field(read.error(), fields[i].key));
        }
    }
    return {};
}

// Reads a record written as an object (read_object_fields) or as an array (read_array_fields,
// `too_long` the expectation for a longer one); any other value fails with the invalid-type
// message naming `record_name` ("struct PanelSettings").
template <typename Record>
ReadResult read_record_fields(const Json& value, std::span<const FieldReader<Record>> fields,
                              Record& record, std::vector<bool>& seen, std::string_view record_name,
                              std::string_view too_long) {
    if (value.is_object()) {
        return read_object_fields(value, fields, record, seen);
    }
    if (value.is_array()) {
        return read_array_fields(value, fields, record, seen, too_long);
    }
    return std::unexpected(type_error(value, record_name));
}

}  // namespace qm::record_json
