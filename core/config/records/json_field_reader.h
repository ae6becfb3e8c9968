#pragma once
// The form of the settings records (the strict field-by-field reading they share: exact keys, one
// JSON type per field; and their JSON values), with its conversions and messages. The file
// menu's own records use it too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/json_mapping.h"

namespace qm::record_json {

using ReadResult = Expected<void, std::string>;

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

// The member types of the settings records: a value is read by read_into (the message says what
// was found and expected; the record's wording names the field) and written as its JSON value,
// a number that is not finite and an absent value as null. A record file derives its own form to
// add the types only it has.
struct SettingsForm {
    template <typename T>
    static ReadResult read(const Json& value, std::string_view /*key*/, T& out) {
        return read_into(out, value);
    }
    template <typename T>
    static Json to_json(const T& value) {
        return Json(value);
    }
    static Json to_json(double value) { return finite_number_or_null(value); }
    template <typename T>
    static Json to_json(const std::optional<T>& value) {
        return value ? to_json(*value) : Json(nullptr);
    }
};

// "invalid type: <found>, expected <expected>".
std::string type_error(const Json& found, std::string_view expected);
// "invalid length <length>, expected <expected>".
std::string length_error(std::size_t length, std::string_view expected);

// The settings records' messages: a record of another JSON type is "invalid type: <found>,
// expected <record_name>" ("struct PanelSettings"), a longer array "invalid length <length>,
// expected <array_expectation>", and a field's message ends "(field `<key>`)".
struct SettingsWording {
    std::string_view record_name;
    // What a too-long array is told it should be; empty for "<record_name> with <n> elements",
    // n the record's field count, so that the text follows the field list.
    std::string_view too_long{};

    std::string missing_field(std::string_view key) const;
    std::string duplicate_field(std::string_view key) const;
    std::string too_many_values(std::size_t fields, std::size_t found) const;
    std::string array_expectation(std::size_t fields) const;
    std::string not_a_record(const Json& value) const;
    std::string in_field(std::string message, std::string_view key) const;
};

// How long a settings record's array form may be: at most one value per field, or exactly one.
enum class ArrayLength { AtMost, Exact };

// Reads a settings record through its field list (read_record_fields, with SettingsForm or a form
// derived from it). Under ArrayLength::Exact an array of another length fails first, with the
// wording's array_expectation.
template <typename Form = SettingsForm, typename Record, typename List>
Expected<Record, std::string> read_settings_record(const Json& value, const List& list,
                                                   Record record, const SettingsWording& wording,
                                                   ArrayLength length = ArrayLength::AtMost) {
    if (length == ArrayLength::Exact && value.is_array() && value.size() != field_count<List>) {
        return std::unexpected(
            length_error(value.size(), wording.array_expectation(field_count<List>)));
    }
    return read_record_fields<Form>(value, list, std::move(record), wording);
}

}  // namespace qm::record_json
