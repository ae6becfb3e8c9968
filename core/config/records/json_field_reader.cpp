#include "core/config/records/json_field_reader.h"

namespace qm::record_json {

ReadResult read_into(bool& out, const Json& value) {
    if (!value.is_boolean()) {
        return std::unexpected(type_error(value, "a boolean"));
    }
    out = value.get<bool>();
    return {};
}

ReadResult read_into(std::int32_t& out, const Json& value) {
    if (!value.is_number_integer()) {
        return std::unexpected(type_error(value, "i32"));
    }
    const auto number = integer_in_range<std::int32_t>(value);
    if (!number) {
        // An integer literal is written back exactly as it was read.
        return std::unexpected("invalid value: integer `" + value.dump() + "`, expected i32");
    }
    out = *number;
    return {};
}

ReadResult read_into(double& out, const Json& value) {
    if (!value.is_number()) {
        return std::unexpected(type_error(value, "f64"));
    }
    out = value.get<double>();
    return {};
}

ReadResult read_into(std::string& out, const Json& value) {
    if (!value.is_string()) {
        return std::unexpected(type_error(value, "a string"));
    }
    out = value.get<std::string>();
    return {};
}

ReadResult read_into(std::vector<std::string>& out, const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(type_error(value, "a sequence"));
    }
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) {
            return std::unexpected(type_error(element, "a string"));
        }
        texts.push_back(element.get<std::string>());
    }
    out = std::move(texts);
    return {};
}

std::string type_error(const Json& found, std::string_view expected) {
    std::string message = "invalid type: ";
    message += json_type_description(found);
    message += ", expected ";
    message += expected;
    return message;
}

std::string length_error(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string SettingsWording::missing_field(std::string_view key) const {
    return "missing field `" + std::string(key) + "`";
}

std::string SettingsWording::duplicate_field(std::string_view key) const {
    return "duplicate field `" + std::string(key) + "`";
}

std::string SettingsWording::too_many_values(std::size_t fields, std::size_t found) const {
    return length_error(found, array_expectation(fields));
}

std::string SettingsWording::array_expectation(std::size_t fields) const {
    if (!too_long.empty()) {
        return std::string(too_long);
    }
    return std::string(record_name) + " with " + std::to_string(fields) +
           (fields == 1 ? " element" : " elements");
}

std::string SettingsWording::not_a_record(const Json& value) const {
    return type_error(value, record_name);
}

std::string SettingsWording::in_field(std::string message, std::string_view key) const {
    message += " (field `";
    message += key;
    message += "`)";
    return message;
}

}  // namespace qm::record_json
