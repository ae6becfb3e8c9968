#include "core/config/forms/settings_form_values.h"

#include <utility>

namespace qm {

const Json* form_value(const Json& values, std::string_view key) {
    if (!values.is_object()) {
        return nullptr;
    }
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}

std::optional<std::string> form_text(const Json& values, std::string_view key) {
    const Json* value = form_value(values, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<bool> form_bool(const Json& values, std::string_view key) {
    const Json* value = form_value(values, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::int64_t> form_integer(const Json& values, std::string_view key) {
    const Json* value = form_value(values, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return integer_in_range<std::int64_t>(*value);
}

std::optional<double> form_number(const Json& values, std::string_view key) {
    const Json* value = form_value(values, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

void assign_form_text(std::string& field, const Json& values, std::string_view key) {
    if (auto text = form_text(values, key)) {
        field = std::move(*text);
    }
}

void assign_form_bool(bool& field, const Json& values, std::string_view key) {
    if (auto flag = form_bool(values, key)) {
        field = *flag;
    }
}

}  // namespace qm
