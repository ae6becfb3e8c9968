#include "core/model/launcher_action_data.h"

#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The messages are chosen by the UI language when a parse fails: they reach the window that
// took the data (a drop, an import, a favorite's row).
std::string invalid_format_text() {
    return process_ui_string("Ulvoran 动作数据格式无效。", "The Ulvoran action data is not valid.");
}

std::string not_an_object_text() {
    return process_ui_string("Ulvoran 动作数据必须是对象。",
                             "The Ulvoran action data must be an object.");
}

std::string missing_id_text() {
    return process_ui_string("未设置 Ulvoran 动作 ID。", "No Ulvoran launcher action ID is set.");
}

std::string invalid_id_character_text() {
    return process_ui_string("Ulvoran 动作 ID 包含无效字符。",
                             "The Ulvoran action ID holds a character that is not allowed.");
}

// The first member whose key equals the name in ASCII lower case (same length).
const Json* find_key(const Json& object, std::string_view name) {
    for (const auto& [key, value] : object.items()) {
        if (equals_ascii_ci(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::string> string_of(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// The first matching key's value when it is a string, else the nested fallback.
std::optional<std::string> read_field(const Json& action, std::string_view key,
                                      std::string_view outer, std::string_view inner) {
    if (std::optional<std::string> value = string_of(find_key(action, key))) {
        return value;
    }
    return find_nested_action_text(action, outer, inner);
}

bool is_control_character(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

Expected<ActionItemData, std::string> parse_action_item_data(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    ActionItemData data;
    if (trimmed.empty()) {
        return data;
    }
    const char first = trimmed.front();
    if (first != '{' && first != '[' && first != '"') {
        data.id = std::string(trimmed);
        return data;
    }

    // The readers below look at the first matching key in document order, so a repeated key
    // keeps its first value.
    const Result<Json> root = parse_json(trimmed, DuplicateKeys::KeepFirst);
    if (!root) {
        return std::unexpected(invalid_format_text());
    }
    if (!root->is_object()) {
        return std::unexpected(not_an_object_text());
    }

    const Json* action = &*root;
    if (find_key(*root, "id") == nullptr) {
        const Json* envelope = find_key(*root, "action");
        if (envelope == nullptr) {
            envelope = find_key(*root, "actionitem");
        }
        if (envelope != nullptr) {
            if (!envelope->is_object()) {
                return std::unexpected(not_an_object_text());
            }
            action = envelope;
        }
    }

    data.id = std::string(trim_unicode(string_of(find_key(*action, "id")).value_or("")));
    data.title = string_of(find_key(*action, "title"));
    if (!data.title) {
        data.title = read_field(*action, "name", "Presentation", "Title");
    }
    data.description = read_field(*action, "description", "Presentation", "Description");
    data.icon = read_field(*action, "icon", "Presentation", "Icon");
    data.template_id = read_field(*action, "templateid", "SourceActionInfo", "Id");
    data.shared_action_id =
        read_field(*action, "sharedactionid", "SharedActionInfo", "SharedActionId");
    return data;
}

std::optional<std::string> find_nested_action_text(const Json& object, std::string_view outer,
                                                   std::string_view inner) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const Json* nested = find_key(object, outer);
    if (nested == nullptr || !nested->is_object()) {
        return std::nullopt;
    }
    return string_of(find_key(*nested, inner));
}

Expected<void, std::string> validate_action_id(std::string_view id) {
    if (id.empty()) {
        return std::unexpected(missing_id_text());
    }
    for (std::size_t i = 0; i < id.size();) {
        const Utf8Char ch = decode_utf8_at(id, i);
        if (is_control_character(ch.code_point)) {
            return std::unexpected(invalid_id_character_text());
        }
        i += ch.length;
    }
    return {};
}

Expected<std::string, std::string> parse_launcher_action_id(std::string_view data) {
    Expected<ActionItemData, std::string> parsed = parse_action_item_data(data);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    if (Expected<void, std::string> valid = validate_action_id(parsed->id); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return std::move(parsed->id);
}

}  // namespace qm
