#include "core/config/records/global_config.h"

#include <tuple>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::field;
using record_json::SettingsForm;

constexpr std::tuple kPanelFields{
    field("ShowWindowLocation1", &PanelSettings::show_window_location1).required(),
    field("ShowWindowLocation2", &PanelSettings::show_window_location2),
    field("FolderDefaultClickAction", &PanelSettings::folder_default_click_action).required(),
    field("FileDefaultClickAction", &PanelSettings::file_default_click_action).required(),
    field("PanelStyle", &PanelSettings::panel_style).required(),
    field("DefaultPanelFavorId", &PanelSettings::default_panel_favor_id),
    field("WindowBackground", &PanelSettings::window_background),
    field("FontColor", &PanelSettings::font_color),
    field("DefaultIconColor", &PanelSettings::default_icon_color),
    field("ButtonBackground", &PanelSettings::button_background),
    field("DefaultClickAction", &PanelSettings::default_click_action),
    field("BigIconWidth", &PanelSettings::big_icon_width),
    field("BigIconHeight", &PanelSettings::big_icon_height),
    field("BigIconFontSize", &PanelSettings::big_icon_font_size),
    field("SmallIconFontSize", &PanelSettings::small_icon_font_size),
    field("SmallWidth", &PanelSettings::small_width),
    field("SmallMinHeight", &PanelSettings::small_min_height),
    field("OnlyIconSize", &PanelSettings::only_icon_size),
};

constexpr std::tuple kGlobalAppFields{
    field("UiThemeMode", &GlobalAppConfig::ui_theme_mode).required(),
    field("UiLanguage", &GlobalAppConfig::ui_language),
    field("WindowBackgroundColor", &GlobalAppConfig::window_background_color).required(),
    field("FontForegroundColor", &GlobalAppConfig::font_foreground_color).required(),
    field("WindowBackgroundImagePath", &GlobalAppConfig::window_background_image_path).required(),
    field("WindowBackgroundBlend", &GlobalAppConfig::window_background_blend).required(),
    field("WindowBackgroundFrostedGlass", &GlobalAppConfig::window_background_frosted_glass)
        .required(),
    field("LaunchAtStartup", &GlobalAppConfig::launch_at_startup).required(),
    field("RunAsAdministrator", &GlobalAppConfig::run_as_administrator).required(),
};

constexpr std::tuple kUserFields{
    field("SaveReOpenHistory", &UserSettings::save_re_open_history).required(),
    field("ReOpenHistoryLimit", &UserSettings::re_open_history_limit),
    field("ReOpenMenuLimit", &UserSettings::re_open_menu_limit),
};

constexpr auto kMenuFields = record_json::all_required(std::tuple{
    field("MenuFontSize", &MenuGlobalSettings::menu_font_size),
    field("MenuMaxWidth", &MenuGlobalSettings::menu_max_width),
    field("MaxSingleLoadCount", &MenuGlobalSettings::max_single_load_count),
    field("ShowMenuLocation", &MenuGlobalSettings::show_menu_location),
    field("ShowSettingItem", &MenuGlobalSettings::show_setting_item),
    field("ShowAdderMenuItem", &MenuGlobalSettings::show_adder_menu_item),
    field("ShowWindowMenuItem", &MenuGlobalSettings::show_window_menu_item),
    field("ExpandWindowMenu", &MenuGlobalSettings::expand_window_menu),
    field("ShowBookMarksMenu", &MenuGlobalSettings::show_book_marks_menu),
    field("Grouping", &MenuGlobalSettings::grouping),
    field("QuickLoadSubmenu", &MenuGlobalSettings::quick_load_submenu),
});

// The opened folders are written only when there are any.
constexpr std::tuple kFileMenuFields{
    field("ExpandOpenedFolder", &FileMenuSettings::expand_opened_folder),
    field("Files", &FileMenuSettings::files),
    field("FileSortType", &FileMenuSettings::file_sort_type),
    field("ShowType", &FileMenuSettings::show_type),
    field("ShowExtension", &FileMenuSettings::show_extension),
    field("FileSearchParttern", &FileMenuSettings::file_search_parttern),
    field("ShowHiddenFiles", &FileMenuSettings::show_hidden_files),
    field("SplitDirAndFile", &FileMenuSettings::split_dir_and_file),
    field(kFileMenuOpenedFoldersKey, &FileMenuSettings::opened_folders).omitted_when_empty(),
};

}  // namespace

Json global_app_config_to_json(const GlobalAppConfig& config) {
    return record_json::to_json_object<SettingsForm>(config, kGlobalAppFields);
}

Expected<GlobalAppConfig, std::string> read_global_app_config(const Json& value) {
    return record_json::read_settings_record(
        value, kGlobalAppFields, GlobalAppConfig{},
        record_json::SettingsWording{"struct GlobalAppConfig"});
}

Json panel_settings_to_json(const PanelSettings& settings) {
    return record_json::to_json_object<SettingsForm>(settings, kPanelFields);
}

Expected<PanelSettings, std::string> read_panel_settings(const Json& value) {
    return record_json::read_settings_record(value, kPanelFields, PanelSettings{},
                                             record_json::SettingsWording{"struct PanelSettings"});
}

Json user_settings_to_json(const UserSettings& settings) {
    return record_json::to_json_object<SettingsForm>(settings, kUserFields);
}

Expected<UserSettings, std::string> read_user_settings(const Json& value) {
    return record_json::read_settings_record(value, kUserFields, UserSettings{},
                                             record_json::SettingsWording{"struct UserSettings"});
}

Json menu_global_settings_to_json(const MenuGlobalSettings& settings) {
    return record_json::to_json_object<SettingsForm>(settings, kMenuFields);
}

Expected<MenuGlobalSettings, std::string> read_menu_global_settings(const Json& value) {
    return record_json::read_settings_record(
        value, kMenuFields, MenuGlobalSettings{},
        record_json::SettingsWording{"struct MenuGlobalSettings"});
}

Json file_menu_settings_to_json(const FileMenuSettings& settings) {
    return record_json::to_json_object<SettingsForm>(settings, kFileMenuFields);
}

Json file_menu_settings_template() {
    Json object = file_menu_settings_to_json(FileMenuSettings{});
    object[std::string(kFileMenuOpenedFoldersKey)] = Json::array();
    return object;
}

Expected<FileMenuSettings, std::string> read_file_menu_settings(const Json& value) {
    return record_json::read_settings_record(
        value, kFileMenuFields, FileMenuSettings{},
        record_json::SettingsWording{"struct FileMenuSettings"});
}

std::optional<std::size_t> file_menu_settings_field_position(std::string_view key) {
    const std::size_t position = record_json::field_index(kFileMenuFields, key);
    if (position == record_json::field_count<decltype(kFileMenuFields)>) {
        return std::nullopt;
    }
    return position;
}

}  // namespace qm
