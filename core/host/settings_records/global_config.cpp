#include "core/host/settings_records/global_config.h"

#include <array>
#include <cmath>

#include "core/host/settings_records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::read_into;

// A size as a JSON number; JSON cannot express a non-finite number, so that becomes null.
Json finite_number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

constexpr std::array<FieldReader<PanelSettings>, 18> kPanelFields{{
    {"ShowWindowLocation1",
     {},
     [](auto& r, const Json& v) { return read_into(r.show_window_location1, v); }},
    {"ShowWindowLocation2",
     {},
     [](auto& r, const Json& v) { return read_into(r.show_window_location2, v); }},
    {"FolderDefaultClickAction",
     {},
     [](auto& r, const Json& v) { return read_into(r.folder_default_click_action, v); }},
    {"FileDefaultClickAction",
     {},
     [](auto& r, const Json& v) { return read_into(r.file_default_click_action, v); }},
    {"PanelStyle", {}, [](auto& r, const Json& v) { return read_into(r.panel_style, v); }},
    {"DefaultPanelFavorId",
     {},
     [](auto& r, const Json& v) { return read_into(r.default_panel_favor_id, v); }},
    {"WindowBackground",
     {},
     [](auto& r, const Json& v) { return read_into(r.window_background, v); }},
    {"FontColor", {}, [](auto& r, const Json& v) { return read_into(r.font_color, v); }},
    {"DefaultIconColor",
     {},
     [](auto& r, const Json& v) { return read_into(r.default_icon_color, v); }},
    {"ButtonBackground",
     {},
     [](auto& r, const Json& v) { return read_into(r.button_background, v); }},
    {"DefaultClickAction",
     {},
     [](auto& r, const Json& v) { return read_into(r.default_click_action, v); }},
    {"BigIconWidth", {}, [](auto& r, const Json& v) { return read_into(r.big_icon_width, v); }},
    {"BigIconHeight", {}, [](auto& r, const Json& v) { return read_into(r.big_icon_height, v); }},
    {"BigIconFontSize",
     {},
     [](auto& r, const Json& v) { return read_into(r.big_icon_font_size, v); }},
    {"SmallIconFontSize",
     {},
     [](auto& r, const Json& v) { return read_into(r.small_icon_font_size, v); }},
    {"SmallWidth", {}, [](auto& r, const Json& v) { return read_into(r.small_width, v); }},
    {"SmallMinHeight", {}, [](auto& r, const Json& v) { return read_into(r.small_min_height, v); }},
    {"OnlyIconSize", {}, [](auto& r, const Json& v) { return read_into(r.only_icon_size, v); }},
}};

// Fields without a fallback: a record without them cannot be read (indices into kPanelFields).
constexpr std::array<std::size_t, 3> kRequiredPanelFields{2, 3, 4};

}  // namespace

Json global_app_config_to_json(const GlobalAppConfig& config) {
    Json object = Json::object();
    object["UiThemeMode"] = config.ui_theme_mode;
    object["UiLanguage"] = config.ui_language;
    object["WindowBackgroundColor"] = config.window_background_color;
    object["FontForegroundColor"] = config.font_foreground_color;
    object["WindowBackgroundImagePath"] = config.window_background_image_path;
    object["WindowBackgroundBlend"] = config.window_background_blend;
    object["WindowBackgroundFrostedGlass"] = config.window_background_frosted_glass;
    object["LaunchAtStartup"] = config.launch_at_startup;
    object["RunAsAdministrator"] = config.run_as_administrator;
    return object;
}

Json panel_settings_to_json(const PanelSettings& settings) {
    Json object = Json::object();
    object["ShowWindowLocation1"] = settings.show_window_location1;
    object["ShowWindowLocation2"] = settings.show_window_location2;
    object["FolderDefaultClickAction"] = settings.folder_default_click_action;
    object["FileDefaultClickAction"] = settings.file_default_click_action;
    object["PanelStyle"] = settings.panel_style;
    object["DefaultPanelFavorId"] = settings.default_panel_favor_id;
    object["WindowBackground"] = settings.window_background;
    object["FontColor"] = settings.font_color;
    object["DefaultIconColor"] = settings.default_icon_color;
    object["ButtonBackground"] = settings.button_background;
    object["DefaultClickAction"] = settings.default_click_action;
    object["BigIconWidth"] = finite_number(settings.big_icon_width);
    object["BigIconHeight"] = finite_number(settings.big_icon_height);
    object["BigIconFontSize"] = finite_number(settings.big_icon_font_size);
    object["SmallIconFontSize"] = finite_number(settings.small_icon_font_size);
    object["SmallWidth"] = finite_number(settings.small_width);
    object["SmallMinHeight"] = finite_number(settings.small_min_height);
    object["OnlyIconSize"] = finite_number(settings.only_icon_size);
    return object;
}

std::expected<PanelSettings, std::string> read_panel_settings(const Json& value) {
    PanelSettings settings;
    std::vector<bool> seen;
    if (value.is_object()) {
        if (auto read =
                record_json::read_object_fields<PanelSettings>(value, kPanelFields, settings, seen);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
    } else if (value.is_array()) {
        if (auto read = record_json::read_array_fields<PanelSettings>(
                value, kPanelFields, settings, seen, "struct PanelSettings with 18 elements");
            !read) {
            return std::unexpected(std::move(read.error()));
        }
    } else {
        return std::unexpected(record_json::type_error(value, "struct PanelSettings"));
    }
    for (const std::size_t index : kRequiredPanelFields) {
        if (!seen[index]) {
            return std::unexpected(record_json::missing_field(kPanelFields[index].key));
        }
    }
    return settings;
}

Json user_settings_to_json(const UserSettings& settings) {
    Json object = Json::object();
    object["SaveReOpenHistory"] = settings.save_re_open_history;
    object["ReOpenHistoryLimit"] = settings.re_open_history_limit;
    object["ReOpenMenuLimit"] = settings.re_open_menu_limit;
    return object;
}

Json menu_global_settings_to_json(const MenuGlobalSettings& settings) {
    Json object = Json::object();
    object["ShowMenuLocation"] = settings.show_menu_location;
    object["MenuFontSize"] = finite_number(settings.menu_font_size);
    object["MenuMaxWidth"] = finite_number(settings.menu_max_width);
    object["MaxSingleLoadCount"] = settings.max_single_load_count;
    object["ShowSettingItem"] = settings.show_setting_item;
    object["ShowAdderMenuItem"] = settings.show_adder_menu_item;
    object["ShowWindowMenuItem"] = settings.show_window_menu_item;
    object["ExpandWindowMenu"] = settings.expand_window_menu;
    object["ShowBookMarksMenu"] = settings.show_book_marks_menu;
    object["Grouping"] = settings.grouping;
    object["QuickLoadSubmenu"] = settings.quick_load_submenu;
    return object;
}

Json file_menu_settings_to_json(const FileMenuSettings& settings) {
    Json object = Json::object();
    object["ExpandOpenedFolder"] = settings.expand_opened_folder;
    object["Files"] = settings.files;
    object["FileSortType"] = settings.file_sort_type;
    object["ShowType"] = settings.show_type;
    object["ShowExtension"] = settings.show_extension;
    object["FileSearchParttern"] = settings.file_search_parttern;
    object["ShowHiddenFiles"] = settings.show_hidden_files;
    object["SplitDirAndFile"] = settings.split_dir_and_file;
    return object;
}

}  // namespace qm
