#include "core/config/files/config_loaders.h"

#include <array>

#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/config_writers.h"
#include "core/config/forms/settings_form_merges.h"
#include "core/config/ui_language/process_ui_language.h"

namespace qm {
namespace {

constexpr std::string_view kTextActionFile = "TextActionData.json";

// The known fields of a text action, in the order their canonical keys are looked up.
constexpr std::array<std::string_view, 8> kTextActionKeys{
    "Type", "Title", "Description", "Simulate", "SimulateDelay", "Group", "Data", "Id"};

}  // namespace

Expected<GlobalHotkeys, std::string> load_global_hotkeys(const std::filesystem::path& path) {
    const GlobalHotkeys defaults = default_global_hotkeys();
    return load_config_record(path, defaults, global_hotkeys_to_json(defaults),
                              deserialize_global_hotkeys);
}

std::string format_hotkey_compat_warning(std::string_view error) {
    std::string message =
        process_ui_string("GlobalConfig 快捷键字段不兼容：",
                          "GlobalConfig has a shortcut field this version cannot read: ");
    message += error;
    return message;
}

Expected<std::vector<Json>, std::string> load_text_action_data(const std::filesystem::path& path) {
    QM_ASSIGN_OR_RETURN(const auto loaded, load_config_json_file(path));
    if (!loaded) {
        return std::vector<Json>{};
    }
    QM_ASSIGN_OR_RETURN(const auto actions, check_config_key_case(*loaded, "Actions"));
    if (!actions || !actions->is_array()) {
        return std::unexpected(process_ui_string("TextActionData.Actions 必须是数组。",
                                                 "TextActionData.Actions must be a list."));
    }
    std::vector<Json> entries;
    entries.reserve(actions->size());
    for (const Json& element : *actions) {
        QM_ASSIGN_OR_RETURN(Json entry, normalize_text_action_entry(element));
        entries.push_back(std::move(entry));
    }
    return entries;
}

Expected<Json, std::string> normalize_text_action_entry(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(process_ui_string(
            "TextActionData 包含非对象操作。", "TextActionData has an action that is no object."));
    }
    Json action = value;
    for (const std::string_view key : kTextActionKeys) {
        const std::vector<std::string> keys = config_object_keys(action);
        auto spelling = find_config_field(kTextActionFile, keys, key);
        if (!spelling) {
            return std::unexpected(std::move(spelling.error()));
        }
        if (!spelling->has_value()) {
            continue;
        }
        Json field = action.at(**spelling);
        if (key == "Type") {
            auto type = normalize_config_field_value(kTextActionFile, "Type", field);
            if (!type) {
                return std::unexpected(std::move(type.error()));
            }
            field = std::move(*type);
        }
        rename_config_member(action, **spelling, std::string(key), std::move(field));
    }
    return action;
}

Expected<FavorMenuData, std::string> load_favor_menu_data(const std::filesystem::path& path) {
    return load_config_record(path, FavorMenuData{}, favor_menu_data_template(),
                              deserialize_favor_menu_data);
}

}  // namespace qm
