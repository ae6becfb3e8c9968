#include "core/config/files/ui_preferences_file.h"

#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"

#include <optional>
#include <utility>

namespace qm {
namespace {

// The text under `key` (any letter case) of the object in `file`; none for any fault.
std::optional<std::string> chosen_language_text(const std::filesystem::path& file,
                                                std::string_view key) {
    auto located = locate_config_file(file);
    if (!located) {
        return std::nullopt;
    }
    auto loaded = read_located_config_json_file(*located, ConfigMessageFor::Log);
    if (!loaded || !loaded->has_value() || !(*loaded)->is_object()) {
        return std::nullopt;
    }
    auto member = check_config_key_case(**loaded, key);
    if (!member || !member->has_value() || !(*member)->is_string()) {
        return std::nullopt;
    }
    return (*member)->get<std::string>();
}

}  // namespace

UiLanguageCode read_chosen_ui_language(const std::filesystem::path& configs_folder) {
    for (const auto& [file, key] : {std::pair<std::string_view, std::string_view>{
                                        "GlobalConfig.json", "UiLanguage"},
                                    {kClipConfigFile, "uiLanguage"}}) {
        if (auto text = chosen_language_text(configs_folder / file, key)) {
            return parse_ui_language(*text);
        }
    }
    return UiLanguageCode::System;
}

Expected<void, std::string> resolve_startup_ui_language(const std::filesystem::path& configs_folder,
                                                        GlobalConfigSet& global,
                                                        ClipConfigDto& clip) {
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

}  // namespace qm
