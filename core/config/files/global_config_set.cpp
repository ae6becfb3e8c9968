#include "core/config/files/global_config_set.h"

#include "core/config/config_defaults.h"
#include "core/config/config_record_loading.h"
#include "core/config/config_writers.h"
#include "core/config/files/config_loaders.h"

namespace qm {

Expected<FavorSettings, std::string> load_favor_config(const std::filesystem::path& path) {
    const FavorSettings defaults;
    return load_config_record(path, defaults, serialize_favor_settings(defaults),
                              deserialize_favor_settings);
}

std::filesystem::path favor_config_file(const DataLayout& layout) {
    return layout.configs / "FavorConfig.json";
}

Expected<GlobalAppConfig, std::string> load_global_app_config(
    const std::filesystem::path& configs_folder) {
    const GlobalAppConfig defaults = default_global_app_config();
    return load_config_record(configs_folder / "GlobalConfig.json", defaults,
                              global_app_config_to_json(defaults), read_global_app_config);
}

Expected<PanelSettings, std::string> load_panel_config(
    const std::filesystem::path& configs_folder) {
    const PanelSettings defaults = default_panel_settings();
    auto panel = load_config_record(configs_folder / "PanelConfig.json", defaults,
                                    panel_settings_to_json(defaults), read_panel_settings);
    if (panel) {
        (void)sync_config_string_pair(*panel);
    }
    return panel;
}

Expected<UserSettings, std::string> load_user_config(const std::filesystem::path& configs_folder) {
    const UserSettings defaults;
    auto user = load_config_record(configs_folder / "UserConfig.json", defaults,
                                   user_settings_to_json(defaults), read_user_settings);
    if (user) {
        clamp_reopen_limits(*user);
    }
    return user;
}

Expected<MenuGlobalSettings, std::string> load_global_menu_config(
    const std::filesystem::path& configs_folder) {
    const MenuGlobalSettings defaults;
    return load_config_record(configs_folder / "GlobalMenuConfig.json", defaults,
                              menu_global_settings_to_json(defaults), read_menu_global_settings);
}

Expected<GlobalConfigSet, std::string> load_global_config_set(
    const std::filesystem::path& configs_folder) {
    GlobalConfigSet set;
    const std::filesystem::path panel_path = configs_folder / "PanelConfig.json";
    const GlobalAppConfig app_defaults = default_global_app_config();
    const PanelSettings panel_defaults = default_panel_settings();
    const UserSettings user_defaults;
    const MenuGlobalSettings menu_defaults;

    // In file order; the first failure stops before a later file is read.
    Expected<void, std::string> loaded = assign_loaded(
        set.app,
        load_config_record(configs_folder / "GlobalConfig.json", app_defaults,
                           global_app_config_to_json(app_defaults), read_global_app_config));
    if (loaded) {
        loaded = assign_loaded(set.panel, load_config_record(panel_path, panel_defaults,
                                                             panel_settings_to_json(panel_defaults),
                                                             read_panel_settings));
    }
    if (loaded) {
        loaded = assign_loaded(
            set.user, load_config_record(configs_folder / "UserConfig.json", user_defaults,
                                         user_settings_to_json(user_defaults), read_user_settings));
    }
    if (loaded) {
        loaded = assign_loaded(
            set.menu, load_config_record(configs_folder / "GlobalMenuConfig.json", menu_defaults,
                                         menu_global_settings_to_json(menu_defaults),
                                         read_menu_global_settings));
    }
    if (loaded) {
        // The template carries the file menu's list of opened folders, so that the list is found
        // in any letter case; the file menu's other keys stay untouched.
        loaded = assign_loaded(
            set.file_menu,
            load_config_record(configs_folder / "FileMenuConfig.json", FileMenuSettings{},
                               file_menu_settings_template(), read_file_menu_settings));
    }
    if (loaded) {
        loaded = assign_loaded(set.favor, load_favor_config(configs_folder / "FavorConfig.json"));
    }
    if (loaded) {
        loaded = assign_loaded(set.favor_menu,
                               load_favor_menu_data(configs_folder / "user_favorMenu.json"));
    }
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }

    clamp_reopen_limits(set.user);
    if (sync_config_string_pair(set.panel)) {
        // The loaded record keeps the paired value even when the file cannot take it.
        (void)save_panel_config(panel_path, set.panel);
    }
    return set;
}

}  // namespace qm
