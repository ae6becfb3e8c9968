#include "core/config/files/startup_hotkeys.h"

#include <string_view>
#include <vector>

#include "core/config/config_json.h"
#include "core/config/config_writers.h"
#include "core/config/files/config_loaders.h"
#include "core/config/forms/settings_form_merges.h"
#include "core/config/ui_language/process_ui_language.h"

namespace qm {
namespace {

constexpr std::string_view kGlobalConfigFile = "GlobalConfig.json";

}  // namespace

Expected<GlobalHotkeys, std::string> load_startup_hotkeys(
    const std::filesystem::path& configs_folder) {
    const std::filesystem::path hotkeys_path = configs_folder / "GlobalHotkeys.json";
    auto loaded = load_config_json_file(configs_folder / kGlobalConfigFile);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        return load_global_hotkeys(hotkeys_path);
    }
    const Json& global = **loaded;
    if (!global.is_object()) {
        return std::unexpected(
            process_ui_string("GlobalConfig 必须是对象。", "GlobalConfig must be a JSON object."));
    }

    const std::vector<std::string> keys = config_object_keys(global);
    bool any_hotkey = false;
    for (const auto& field : kGlobalHotkeyFields) {
        auto spelling = find_config_field(kGlobalConfigFile, keys, field.key);
        if (!spelling) {
            return std::unexpected(std::move(spelling.error()));
        }
        any_hotkey = any_hotkey || spelling->has_value();
    }
    if (!any_hotkey) {
        return load_global_hotkeys(hotkeys_path);
    }

    auto normalized = normalize_config_json(kGlobalConfigFile, "", global,
                                            global_hotkeys_to_json(default_global_hotkeys()));
    if (!normalized) {
        return std::unexpected(std::move(normalized.error()));
    }
    auto hotkeys = deserialize_global_hotkeys(*normalized);
    if (!hotkeys) {
        return std::unexpected(format_hotkey_compat_warning(hotkeys.error()));
    }
    return std::move(*hotkeys);
}

}  // namespace qm
