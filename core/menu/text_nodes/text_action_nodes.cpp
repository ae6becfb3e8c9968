#include "core/menu/text_nodes/text_action_nodes.h"

#include <string>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/text_actions/text_action_types.h"
#include "core/text_actions/text_actions.h"

namespace qm {

namespace {

// The text under the first of the two keys present, when it is a non-empty string.
const std::string* usable_text(const Json& action, std::string_view first,
                               std::string_view second) {
    const Json* value = first_member(action, first, second);
    if (value == nullptr || !value->is_string()) {
        return nullptr;
    }
    const std::string& text = value->get_ref<const std::string&>();
    return text.empty() ? nullptr : &text;
}

std::string type_summary(const Json& action) {
    const std::string_view type = canonical_text_action_type(first_member(action, "Type", "type"));
    const std::string_view label = text_action_type_label(type);
    const Json* data = first_member(action, "Data", "data");
    if (data == nullptr) {
        return text_action_summary(default_text_action_data(type), type, label);
    }
    return text_action_summary(*data, type, label);
}

}  // namespace

std::string_view text_action_fallback_title() {
    return process_ui_text("文本操作", "Text action");
}

std::string text_action_description(const Json& action) {
    if (const std::string* description = usable_text(action, "Description", "description")) {
        return *description;
    }
    if (const std::string* tips = usable_text(action, "Tips", "tips")) {
        return *tips;
    }
    return type_summary(action);
}

std::string text_action_title(const Json& action) {
    if (const std::string* title = usable_text(action, "Title", "title")) {
        return *title;
    }
    std::string description = text_action_description(action);
    if (description.empty()) {
        return std::string(text_action_fallback_title());
    }
    const std::size_t line_end = description.find('\n');
    if (line_end == std::string::npos) {
        return description;
    }
    std::string_view line(description.data(), line_end);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

MenuNode build_text_action_node(std::size_t position, const Json& action) {
    MenuNode node = new_command_node_owned(text_action_title(action), "text",
                                           Json{{"actionId", std::to_string(position)}});
    node.description = text_action_description(action);
    node.has_context_menu = true;
    return node;
}

}  // namespace qm
