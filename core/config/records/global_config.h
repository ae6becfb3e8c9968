#pragma once
// The application settings records that GlobalConfig.json and its companion files hold
// (general section, panel, folder history, super menu, file menu), with the JSON writers the
// configuration code needs and the panel record's reader. Keys are PascalCase.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/clip_config.h"
#include "core/config/records/favor_menu.h"
#include "core/config/records/favor_settings.h"
#include "core/util/json.h"

namespace qm {

// Colour and action texts that stand as record defaults and as per-field reader fallbacks.
inline constexpr const char* kColorWhite = "#FFFFFFFF";
inline constexpr const char* kColorBlack = "#FF000000";
inline constexpr const char* kClickActionOpenMenu = "OpenMenu";

// The general section of GlobalConfig.json. A default-built value is the default record.
struct GlobalAppConfig {
    std::string ui_theme_mode = "Auto";  // "Auto", "Light", "Dark" or "Custom"
    std::string ui_language = "system";  // free text, read with parse_ui_language
    std::string window_background_color = kColorWhite;
    std::string font_foreground_color = kColorBlack;
    std::string window_background_image_path;
    std::int32_t window_background_blend = 70;
    bool window_background_frosted_glass = true;
    bool launch_at_startup = true;
    bool run_as_administrator = false;

    bool operator==(const GlobalAppConfig&) const = default;
};

// PanelConfig.json. A default-built value is the default record.
struct PanelSettings {
    std::string show_window_location1 = kLocationMouseRightBottom;
    std::string show_window_location2 = kLocationMouseRightBottom;
    std::string folder_default_click_action = "Open";  // "Open", "Copy" or "Paste"
    std::string file_default_click_action = "Open";
    std::string panel_style = "PanelStyle2";  // "PanelStyle1" .. "PanelStyle4"
    std::string default_panel_favor_id;
    std::string window_background = kColorWhite;
    std::string font_color = kColorBlack;
    std::string default_icon_color = kColorBlack;
    std::string button_background = kColorWhite;
    std::string default_click_action = kClickActionOpenMenu;  // "OpenMenu" or "EnterFavorite"
    double big_icon_width = 60;
    double big_icon_height = 60;
    double big_icon_font_size = 14;
    double small_icon_font_size = 15;
    double small_width = 100;
    double small_min_height = 20;
    double only_icon_size = 30;

    bool operator==(const PanelSettings&) const = default;
};

// UserConfig.json: the folder history behind the Reopen menu.
struct UserSettings {
    bool save_re_open_history = true;
    std::int32_t re_open_history_limit = 200;
    std::int32_t re_open_menu_limit = 10;

    bool operator==(const UserSettings&) const = default;
};

// GlobalMenuConfig.json: the look and content of the super menu.
struct MenuGlobalSettings {
    double menu_font_size = 12;
    double menu_max_width = 300;
    std::int32_t max_single_load_count = 15;
    std::string show_menu_location = kLocationNa;
    bool show_setting_item = true;
    bool show_adder_menu_item = true;
    bool show_window_menu_item = true;
    bool expand_window_menu = true;
    bool show_book_marks_menu = false;
    bool grouping = false;
    bool quick_load_submenu = false;

    bool operator==(const MenuGlobalSettings&) const = default;
};

// The key of FileMenuConfig.json that holds the file menu's list of opened folders. It is
// written only when the list is not empty, and a save without it removes the stored list.
inline constexpr std::string_view kFileMenuOpenedFoldersKey = "CorvoOpenedFolders";

// FileMenuConfig.json: the settings the forms edit and the list of opened folders that every
// save carries along.
struct FileMenuSettings {
    bool expand_opened_folder = true;
    std::string files;                   // custom folder lines joined with CR LF
    std::string file_sort_type = "NA";   // "NA", "name", "createTime", "accessTime", "editTime"
    std::string show_type = "dir_file";  // "dir_file", "dir" or "file"
    bool show_extension = true;
    std::string file_search_parttern = "*";  // the key keeps its spelling
    bool show_hidden_files = false;
    bool split_dir_and_file = true;
    std::vector<std::string> opened_folders;  // kFileMenuOpenedFoldersKey

    bool operator==(const FileMenuSettings&) const = default;
};

// The general settings read at host start, one record per file.
struct GlobalConfigSet {
    GlobalAppConfig app;
    PanelSettings panel;
    UserSettings user;
    MenuGlobalSettings menu;
    FileMenuSettings file_menu;
    FavorSettings favor;
    FavorMenuData favor_menu;

    bool operator==(const GlobalConfigSet&) const = default;
};

// The nine GlobalAppConfig keys in order (texts, the blend as an integer, the switches).
Json global_app_config_to_json(const GlobalAppConfig& config);
// Reads GlobalAppConfig from an object (keys matched exactly, unknown keys skipped) or an array
// of at most nine values in field order. Every key is required but UiLanguage ("system").
Expected<GlobalAppConfig, std::string> read_global_app_config(const Json& value);

// The 18 PanelSettings keys in order: texts as strings, the seven sizes as numbers (a size that
// is not finite as null).
Json panel_settings_to_json(const PanelSettings& settings);
// Reads PanelSettings from an object (keys matched exactly, unknown keys skipped) or an array of
// at most 18 values in field order. ShowWindowLocation1, FolderDefaultClickAction,
// FileDefaultClickAction and PanelStyle are required; every other missing key takes its default.
// (The compatibility pass fills every key first, so this matters for the array form.)
Expected<PanelSettings, std::string> read_panel_settings(const Json& value);

// The three UserSettings keys in order.
Json user_settings_to_json(const UserSettings& settings);
// Reads UserSettings from an object (keys matched exactly, unknown keys skipped) or an array of
// at most three values. SaveReOpenHistory is required; the limits default to 200 and 10.
Expected<UserSettings, std::string> read_user_settings(const Json& value);

// The 11 MenuGlobalSettings keys in field order, MenuFontSize first (a size that is not finite
// as null).
Json menu_global_settings_to_json(const MenuGlobalSettings& settings);
// Reads MenuGlobalSettings from an object (keys matched exactly, unknown keys skipped) or an
// array of at most eleven values in field order; every key is required.
Expected<MenuGlobalSettings, std::string> read_menu_global_settings(const Json& value);

// The eight settings keys in order (switches as booleans, the rest as strings), then the opened
// folders as an array of strings when there are any.
Json file_menu_settings_to_json(const FileMenuSettings& settings);
// Reads FileMenuSettings from an object (keys matched exactly, unknown keys skipped); every
// missing key takes its default.
Expected<FileMenuSettings, std::string> read_file_menu_settings(const Json& value);
// The position of the FileMenuSettings field that `key` names exactly, in field order
// (ExpandOpenedFolder 0 .. SplitDirAndFile 7, the opened folders 8); none for any other key.
std::optional<std::size_t> file_menu_settings_field_position(std::string_view key);
// The template the compatibility pass reads FileMenuConfig.json against: the default record
// with the opened-folders key holding an empty array, so the list is found in any letter case.
Json file_menu_settings_template();

}  // namespace qm
