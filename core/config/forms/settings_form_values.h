#pragma once
// The values a settings form sends back, read leniently: a member counts only when it stands
// under exactly its key and has the JSON type the field takes; anything else is passed over, so
// the field keeps what it held. `values` that is not an object has no members.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The member under exactly this key; none when absent or when `values` is not an object.
const Json* form_value(const Json& values, std::string_view key);

// The member when it is a JSON string.
std::optional<std::string> form_text(const Json& values, std::string_view key);
// The member when it is a JSON boolean.
std::optional<bool> form_bool(const Json& values, std::string_view key);
// The member when it is a JSON integer that fits a signed 64-bit value (a number with a
// fraction or an exponent is not an integer).
std::optional<std::int64_t> form_integer(const Json& values, std::string_view key);
// The member when it is any JSON number.
std::optional<double> form_number(const Json& values, std::string_view key);

// Sets the field from the member when it has the field's type; otherwise leaves it.
void assign_form_text(std::string& field, const Json& values, std::string_view key);
void assign_form_bool(bool& field, const Json& values, std::string_view key);

}  // namespace qm
