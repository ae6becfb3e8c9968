/*
 * Carries the members of a settings update, given as JSON, into the typed settings records. Small
 * readers return a value when the member exists with the right type, and the write functions touch
 * a field just in that case, so a partial update leaves the other fields as they were. Numbers are
 * clamped and some texts normalized on the way in. The last function copies the shared appearance
 * from the global record to the clip record, so it belongs after the global fields have been
 * written. Nothing here locks or saves; the records are changed in place.
 */
#include "core/config/settings_form_write_back.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config_defaults.h"
#include "core/host/settings_records/ui_preferences.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The member under exactly this key, or nothing (also when `values` is not an object).
const Json* find_value(const Json& values, std::string_view key) {
    // The returned pointer leads into `values`, so it holds just as long as that object lives
    // unchanged.
    if (!values.is_object()) {
        return nullptr;
    }
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}

std::optional<std::string> text_value(const Json& values, std::string_view key) {
    const Json* value = find_value(values, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// The first of the keys whose value is text.
std::optional<std::string> first_text_value(const Json& values, std::string_view key,
                                            std::string_view fallback_key) {
    // A first key that is present but not text, such as null, also falls through to the second. An
    // empty text counts as text and wins.
    if (auto text = text_value(values, key)) {
        return text;
    }
    return text_value(values, fallback_key);
}

std::optional<bool> bool_value(const Json& values, std::string_view key) {
    const Json* value = find_value(values, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

// A JSON integer that fits a signed 64-bit value; numbers with a fraction are not integers.
std::optional<std::int64_t> integer_value(const Json& values, std::string_view key) {
    const Json* value = find_value(values, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // This test comes first because is_number_integer is also true for unsigned numbers:
    // 9223372036854775808, one above the signed maximum, would otherwise be converted and turn
    // negative.
    if (value->is_number_unsigned()) {
        const auto unsigned_value = value->get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsigned_value);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

// Integers are accepted too: 14 is read as 14.0.
std::optional<double> number_value(const Json& values, std::string_view key) {
    const Json* value = find_value(values, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

// Clamps while the value is still 64 bits wide. With the range 0 to 100, 4294967297 gives 100;
// narrowing first would have made it 1.
std::int32_t clamp_to_int32(std::int64_t value, std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

// A missing member or one of another type keeps the field, but an empty text is a value and clears
// it.
void assign_text(std::string& field, const Json& values, std::string_view key) {
    if (auto text = text_value(values, key)) {
        field = std::move(*text);
    }
}

void assign_bool(bool& field, const Json& values, std::string_view key) {
    if (auto flag = bool_value(values, key)) {
        field = *flag;
    }
}

// A folder or file click action: "Paste" or "Copy" when the trimmed text is that word in any
// ASCII letter case, otherwise "Open".
std::string normalize_item_action(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (equals_ascii_ci(trimmed, "paste")) {
        return "Paste";
    }
    if (equals_ascii_ci(trimmed, "copy")) {
        return "Copy";
    }
    return "Open";
}

// Goes through the parsed code and back, so that the stored text is one that
// ui_language_setting_text produces, however the input was spelled.
std::string ui_language_code(std::string_view setting) {
    return std::string(ui_language_setting_text(parse_ui_language(setting)));
}

}  // namespace

void write_global_config_fields(GlobalAppConfig& global, const Json& values) {
    // The old colours must be copied before the assignments below overwrite them, as the check at
    // the end compares against them. An update naming the theme "Dark" with the same colours stays
    // "Dark"; with one changed colour it ends as "Custom". The comparison is by exact text, so
    // "#fff" to "#FFF" counts as a change.
    const std::string previous_background = global.window_background_color;
    const std::string previous_foreground = global.font_foreground_color;

    if (values.is_object()) {
        assign_text(global.ui_theme_mode, values, "UiThemeMode");
        if (auto language = first_text_value(values, "UiLanguage", "uiLanguage")) {
            global.ui_language = ui_language_code(*language);
        }
        // The older key names of GlobalConfig.json are looked at first.
        if (auto color = first_text_value(values, "WindowBackground", "WindowBackgroundColor")) {
            global.window_background_color = std::move(*color);
        }
        if (auto color = first_text_value(values, "FontForeground", "FontForegroundColor")) {
            global.font_foreground_color = std::move(*color);
        }
        if (auto path =
                first_text_value(values, "WindowBackgroundImage", "WindowBackgroundImagePath")) {
            // An empty path is stored as well, which is how an update removes the image.
            global.window_background_image_path = std::move(*path);
        }
        // 150 is stored as 100 and -5 as 0, while 50.5 is no integer and leaves the old blend.
        if (auto blend = integer_value(values, "WindowBackgroundBlend")) {
            global.window_background_blend = clamp_to_int32(*blend, 0, 100);
        }
        assign_bool(global.window_background_frosted_glass, values, "WindowBackgroundFrostedGlass");
        assign_bool(global.launch_at_startup, values, "LaunchAtStartup");
        assign_bool(global.run_as_administrator, values, "RunAsAdministrator");
    }

    // Own colours mean an own theme, whatever theme the same update named.
    if (global.window_background_color != previous_background ||
        global.font_foreground_color != previous_foreground) {
        global.ui_theme_mode = "Custom";
    }
}

void write_panel_config_fields(PanelSettings& panel, const Json& values) {
    // Mouse and keyboard triggers share one panel position.
    if (auto location = text_value(values, "ShowWindowLocation1")) {
        // Copied first and moved second: after the move the text can no longer be relied on.
        panel.show_window_location1 = *location;
        panel.show_window_location2 = std::move(*location);
    }
    // An unknown action is not ignored: " paste " becomes "Paste", but "run" becomes "Open" even
    // when the field held "Copy". The old action survives just when the member is missing or not
    // text.
    if (auto action = text_value(values, "FolderDefaultClickAction")) {
        panel.folder_default_click_action = normalize_item_action(*action);
    }
    if (auto action = text_value(values, "FileDefaultClickAction")) {
        panel.file_default_click_action = normalize_item_action(*action);
    }
    assign_text(panel.panel_style, values, "PanelStyle");
    assign_text(panel.default_panel_favor_id, values, "DefaultPanelFavorId");
}

// The clamp at the end stands outside the member tests, so it runs even for an update that names
// neither limit. An incoming history limit of 0 becomes 1, and 5000 becomes 2000.
void write_reopen_history_fields(UserSettings& user, const Json& values) {
    assign_bool(user.save_re_open_history, values, "SaveReOpenHistory");
    if (auto limit = integer_value(values, "ReOpenHistoryLimit")) {
        user.re_open_history_limit = clamp_to_int32(*limit, 1, 2000);
    }
    if (auto limit = integer_value(values, "ReOpenMenuLimit")) {
        user.re_open_menu_limit = clamp_to_int32(*limit, 1, 100);
    }
    // Also repairs limits that were out of range before this update.
    clamp_reopen_limits(user);
}

// Just incoming numbers are clamped: a font size of 10 becomes 12 and a width of 600 becomes 500.
// A value already in the record is left alone when its member is missing, unlike the reopen limits
// above.
void write_menu_global_fields(MenuGlobalSettings& menu, const Json& values) {
    if (auto size = number_value(values, "MenuFontSize")) {
        menu.menu_font_size = std::clamp(*size, 12.0, 30.0);
    }
    if (auto width = number_value(values, "MenuMaxWidth")) {
        menu.menu_max_width = std::clamp(*width, 300.0, 500.0);
    }
    if (auto count = integer_value(values, "MaxSingleLoadCount")) {
        menu.max_single_load_count = clamp_to_int32(*count, 5, 50);
    }
    assign_text(menu.show_menu_location, values, "ShowMenuLocation");
    assign_bool(menu.show_setting_item, values, "ShowSettingItem");
    assign_bool(menu.show_adder_menu_item, values, "ShowAdderMenuItem");
    assign_bool(menu.show_window_menu_item, values, "ShowWindowMenuItem");
    assign_bool(menu.expand_window_menu, values, "ExpandWindowMenu");
    assign_bool(menu.show_book_marks_menu, values, "ShowBookMarksMenu");
    assign_bool(menu.grouping, values, "Grouping");
    assign_bool(menu.quick_load_submenu, values, "QuickLoadSubmenu");
}

// Texts are stored as they come, without a check against known choices. Keys match exactly,
// "FileSearchParttern" included, so a key spelled differently leaves its field unchanged.
void write_file_menu_fields(FileMenuSettings& file_menu, const Json& values) {
    assign_bool(file_menu.expand_opened_folder, values, "ExpandOpenedFolder");
    assign_text(file_menu.files, values, "Files");
    assign_text(file_menu.file_sort_type, values, "FileSortType");
    assign_text(file_menu.show_type, values, "ShowType");
    assign_bool(file_menu.show_extension, values, "ShowExtension");
    assign_text(file_menu.file_search_parttern, values, "FileSearchParttern");
    assign_bool(file_menu.show_hidden_files, values, "ShowHiddenFiles");
    assign_bool(file_menu.split_dir_and_file, values, "SplitDirAndFile");
}

void copy_global_appearance_to_clip_config(ClipConfigDto& clip, const GlobalAppConfig& global) {
    // The clip record holds the theme in lower case: "Custom" in the global record becomes
    // "custom" here, and the global text keeps its case.
    clip.ui_theme_mode = ascii_lower(global.ui_theme_mode);
    clip.ui_language = ui_language_code(global.ui_language);
    clip.window_background = global.window_background_color;
    clip.font_foreground = global.font_foreground_color;
    // "No image" is an empty path in the global record but an absent value in the clip record, so
    // the empty text is translated and not copied.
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
