#include "core/config/forms/settings_form_write_back.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config_defaults.h"
#include "core/config/forms/item_actions.h"
#include "core/config/forms/settings_form_values.h"
#include "core/config/records/ui_preferences.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The first of the keys whose value is text.
std::optional<std::string> first_form_text(const Json& values, std::string_view key,
                                           std::string_view fallback_key) {
    if (auto text = string_member(values, key)) {
        return text;
    }
    return string_member(values, fallback_key);
}

std::int32_t clamp_to_int32(std::int64_t value, std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

std::string ui_language_code(std::string_view setting) {
    return std::string(ui_language_setting_text(parse_ui_language(setting)));
}

}  // namespace

void write_global_config_fields(GlobalAppConfig& global, const Json& values) {
    const std::string previous_background = global.window_background_color;
    const std::string previous_foreground = global.font_foreground_color;

    if (values.is_object()) {
        assign_form_text(global.ui_theme_mode, values, "UiThemeMode");
        if (auto language = first_form_text(values, "UiLanguage", "uiLanguage")) {
            global.ui_language = ui_language_code(*language);
        }
        // The older key names of GlobalConfig.json are looked at first.
        if (auto color = first_form_text(values, "WindowBackground", "WindowBackgroundColor")) {
            global.window_background_color = std::move(*color);
        }
        if (auto color = first_form_text(values, "FontForeground", "FontForegroundColor")) {
            global.font_foreground_color = std::move(*color);
        }
        if (auto path =
                first_form_text(values, "WindowBackgroundImage", "WindowBackgroundImagePath")) {
            global.window_background_image_path = std::move(*path);
        }
        if (auto blend = integer_member<std::int64_t>(values, "WindowBackgroundBlend")) {
            global.window_background_blend = clamp_to_int32(*blend, 0, 100);
        }
        assign_form_bool(global.window_background_frosted_glass, values,
                         "WindowBackgroundFrostedGlass");
        assign_form_bool(global.launch_at_startup, values, "LaunchAtStartup");
        assign_form_bool(global.run_as_administrator, values, "RunAsAdministrator");
    }

    // Own colours mean an own theme, whatever theme the same update named.
    if (global.window_background_color != previous_background ||
        global.font_foreground_color != previous_foreground) {
        global.ui_theme_mode = "Custom";
    }
}

void write_panel_config_fields(PanelSettings& panel, const Json& values) {
    // Mouse and keyboard triggers share one panel position.
    if (auto location = string_member(values, "ShowWindowLocation1")) {
        panel.show_window_location1 = *location;
        panel.show_window_location2 = std::move(*location);
    }
    if (auto action = string_member(values, "FolderDefaultClickAction")) {
        panel.folder_default_click_action = std::string(normalize_item_action(*action));
    }
    if (auto action = string_member(values, "FileDefaultClickAction")) {
        panel.file_default_click_action = std::string(normalize_item_action(*action));
    }
    assign_form_text(panel.panel_style, values, "PanelStyle");
    assign_form_text(panel.default_panel_favor_id, values, "DefaultPanelFavorId");
}

void write_reopen_history_fields(UserSettings& user, const Json& values) {
    assign_form_bool(user.save_re_open_history, values, "SaveReOpenHistory");
    if (auto limit = integer_member<std::int64_t>(values, "ReOpenHistoryLimit")) {
        user.re_open_history_limit = clamp_to_int32(*limit, 1, 2000);
    }
    if (auto limit = integer_member<std::int64_t>(values, "ReOpenMenuLimit")) {
        user.re_open_menu_limit = clamp_to_int32(*limit, 1, 100);
    }
    // Also repairs limits that were out of range before this update.
    clamp_reopen_limits(user);
}

void write_menu_global_fields(MenuGlobalSettings& menu, const Json& values) {
    if (auto size = number_member(values, "MenuFontSize")) {
        menu.menu_font_size = std::clamp(*size, 12.0, 30.0);
    }
    if (auto width = number_member(values, "MenuMaxWidth")) {
        menu.menu_max_width = std::clamp(*width, 300.0, 500.0);
    }
    if (auto count = integer_member<std::int64_t>(values, "MaxSingleLoadCount")) {
        menu.max_single_load_count = clamp_to_int32(*count, 5, 50);
    }
    assign_form_text(menu.show_menu_location, values, "ShowMenuLocation");
    assign_form_bool(menu.show_setting_item, values, "ShowSettingItem");
    assign_form_bool(menu.show_adder_menu_item, values, "ShowAdderMenuItem");
    assign_form_bool(menu.show_window_menu_item, values, "ShowWindowMenuItem");
    assign_form_bool(menu.expand_window_menu, values, "ExpandWindowMenu");
    assign_form_bool(menu.show_book_marks_menu, values, "ShowBookMarksMenu");
    assign_form_bool(menu.grouping, values, "Grouping");
    assign_form_bool(menu.quick_load_submenu, values, "QuickLoadSubmenu");
}

void write_file_menu_fields(FileMenuSettings& file_menu, const Json& values) {
    assign_form_bool(file_menu.expand_opened_folder, values, "ExpandOpenedFolder");
    assign_form_text(file_menu.files, values, "Files");
    assign_form_text(file_menu.file_sort_type, values, "FileSortType");
    assign_form_text(file_menu.show_type, values, "ShowType");
    assign_form_bool(file_menu.show_extension, values, "ShowExtension");
    assign_form_text(file_menu.file_search_parttern, values, "FileSearchParttern");
    assign_form_bool(file_menu.show_hidden_files, values, "ShowHiddenFiles");
    assign_form_bool(file_menu.split_dir_and_file, values, "SplitDirAndFile");
}

void copy_global_appearance_to_clip_config(ClipConfigDto& clip, const GlobalAppConfig& global) {
    clip.ui_theme_mode = ascii_lower(global.ui_theme_mode);
    clip.ui_language = ui_language_code(global.ui_language);
    clip.window_background = global.window_background_color;
    clip.font_foreground = global.font_foreground_color;
    if (global.window_background_image_path.empty()) {
        clip.window_background_image.reset();
    } else {
        clip.window_background_image = global.window_background_image_path;
    }
    clip.window_background_blend = global.window_background_blend;
    clip.window_background_frosted_glass = global.window_background_frosted_glass;
    clip.run_as_administrator = global.run_as_administrator;
}

}  // namespace qm
