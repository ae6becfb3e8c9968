#include "ui/settings/field_editors.h"

#include "core/util/text.h"

namespace qm {

std::string choice_trigger_label(const Json& field) {
    const auto value_it = field.find("value");
    const bool value_is_text = value_it != field.end() && value_it->is_string();
    const std::string value = value_is_text ? value_it->get<std::string>() : std::string();
    if (value_is_text) {
        const auto items = field.find("selectionItems");
        if (items != field.end() && items->is_array()) {
            for (const Json& item : *items) {
                if (!item.is_object())
                    continue;
                const auto key = item.find("key");
                if (key == item.end() || !key->is_string() ||
                    !equals_ascii_ci(key->get_ref<const std::string&>(), value))
                    continue;
                const auto name = item.find("name");
                if (name != item.end() && name->is_string())
                    return name->get<std::string>();
                break;
            }
        }
    }
    return value.empty() ? std::string("\u2014") : value;
}

bool is_visual_choice_field(std::string_view config_id, std::string_view key) {
    return (config_id == "panel" && key == "PanelStyle") ||
           (config_id == "global" && key == "UiThemeMode");
}

int theme_mode_chip_columns(float window_width) {
    return window_width <= 560 ? 2 : 4;
}

}  // namespace qm
