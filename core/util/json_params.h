#pragma once
// Single members of a request's parameters (or of any JSON object), read leniently: a member of
// another JSON type counts as absent, and so does every member of a value that is not an
// object. The caller decides what an absent member means (a default or its own error text). A
// record that is read strictly, failing on a wrong type, declares its JSON form instead
// (json_mapping.h).

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

// The member `key`, whatever its value; null when there is none.
const Json* json_member(const Json& object, std::string_view key);

// The first of `keys` that the object has, whatever its value; null when it has none.
const Json* first_json_member(const Json& object, std::initializer_list<std::string_view> keys);

// The member's text when it is a string (an empty one too).
std::optional<std::string> string_member(const Json& object, std::string_view key);
// The same, viewing the object's own text.
std::optional<std::string_view> string_member_view(const Json& object, std::string_view key);

// The member's text when it is a string of at least one character.
std::optional<std::string> non_empty_string_member(const Json& object, std::string_view key);

// The value's text without the white space around it (trim_unicode) when it is a string that is
// not blank; none for a null pointer.
std::optional<std::string> trimmed_string(const Json* value);
// The same for the member `key`.
std::optional<std::string> trimmed_string_member(const Json& object, std::string_view key);

// The member's value when it is true or false.
std::optional<bool> bool_member(const Json& object, std::string_view key);

// The member's value when it is a number of any form.
std::optional<double> number_member(const Json& object, std::string_view key);

// The member's value when it is an integer literal within the range of T (integer_in_range).
template <std::integral T>
std::optional<T> integer_member(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member != nullptr ? integer_in_range<T>(*member) : std::nullopt;
}

}  // namespace qm
