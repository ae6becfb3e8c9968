#include "core/host/settings/ui_preferences_file.h"

#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/util/atomic_file.h"

namespace qm {

std::expected<void, std::string> resolve_startup_ui_language(
    const std::filesystem::path& configs_folder, GlobalConfigSet& global, ClipConfigDto& clip) {
    auto loaded = load_config_json_file(configs_folder / "GlobalConfig.json");
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    bool from_global = false;
    if (loaded->has_value()) {
        auto member = check_config_key_case(**loaded, "UiLanguage");
        if (!member) {
            return std::unexpected(std::move(member.error()));
        }
        from_global = member->has_value();
    }
    const UiLanguageCode code =
        parse_ui_language(from_global ? global.app.ui_language : clip.ui_language);
    const std::string canonical(ui_language_setting_text(code));
    global.app.ui_language = canonical;
    clip.ui_language = canonical;
    return {};
}

UiPreferences load_ui_preferences(const std::filesystem::path& data_root) {
    const auto bytes = read_file_if_exists(data_root / kUiPreferencesFileName);
    if (!bytes || !bytes->has_value()) {
        return UiPreferences{};
    }
    const auto value = parse_json_strict(**bytes);
    if (!value) {
        return UiPreferences{};
    }
    auto preferences = deserialize_ui_preferences(*value);
    return preferences ? std::move(*preferences) : UiPreferences{};
}

std::expected<void, std::string> save_ui_preferences_file(const std::filesystem::path& data_root,
                                                          const UiPreferences& preferences) {
    const std::filesystem::path path = data_root / kUiPreferencesFileName;
    const auto stored = read_file_if_exists(path);
    if (!stored) {
        return std::unexpected("读取 " + path.string() + " 失败: " + stored.error());
    }
    Json object = Json::object();
    if (stored->has_value()) {
        // Only an object has members to keep; any other content was read as the defaults and
        // is replaced.
        if (auto existing = parse_json(**stored, DuplicateKeys::KeepLast);
            existing && existing->is_object()) {
            object = std::move(*existing);
        }
    }
    const Json fields = ui_preferences_to_json(preferences);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        object[it.key()] = it.value();
    }
    return save_config_file(path, object);
}

}  // namespace qm
