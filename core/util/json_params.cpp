/*
 * Looks up members of a JSON value and returns them as plain C++ types, with an empty result for a
 * missing key and a wrong type alike. The typed readers fetch through json_member and test the
 * type before converting, since a mismatched conversion would throw.
 */
#include "core/util/json_params.h"

#include "core/util/text.h"

namespace qm {

const Json* json_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    // Points into the object's own member vector, so adding or erasing a member can leave the
    // pointer dangling.
    return found == object.end() ? nullptr : &*found;
}

// Presence decides, not type: for {"a": null, "b": 1} and keys a, b the result is a's null, and b
// is not tried.
const Json* first_json_member(const Json& object, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const Json* member = json_member(object, key)) {
            return member;
        }
    }
    return nullptr;
}

std::optional<std::string> string_member(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

// No copy is made, so the object must outlive the view unchanged.
std::optional<std::string_view> string_member_view(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    return std::string_view(member->get_ref<const std::string&>());
}

std::optional<std::string> non_empty_string_member(const Json& object, std::string_view key) {
    std::optional<std::string> text = string_member(object, key);
    // Only zero length counts as empty here; " " passes, while trimmed_string turns it down.
    if (text && text->empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> trimmed_string(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode(value->get_ref<const std::string&>());
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> trimmed_string_member(const Json& object, std::string_view key) {
    return trimmed_string(json_member(object, key));
}

std::optional<bool> bool_member(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    if (member == nullptr || !member->is_boolean()) {
        return std::nullopt;
    }
    return member->get<bool>();
}

std::optional<double> number_member(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    if (member == nullptr || !member->is_number()) {
        return std::nullopt;
    }
    // Integers beyond 2^53 can lose precision: 9007199254740993 comes back as 9007199254740992.
    return member->get<double>();
}

}  // namespace qm
