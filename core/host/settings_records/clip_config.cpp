#include "core/host/settings_records/clip_config.h"

#include <array>

#include "core/host/settings_records/json_field_reader.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::read_into;
using record_json::ReadResult;

constexpr std::string_view kAppearanceRecord = "struct ClipListCustomAppearanceDto";
constexpr std::string_view kAppearanceArray = "struct ClipListCustomAppearanceDto with 5 elements";

constexpr std::array<FieldReader<ClipListCustomAppearanceDto>, 5> kAppearanceFields{{
    {"chrome", {}, [](auto& r, const Json& v) { return read_into(r.chrome, v); }},
    {"layout", {}, [](auto& r, const Json& v) { return read_into(r.layout, v); }},
    {"showProcess", {}, [](auto& r, const Json& v) { return read_into(r.show_process, v); }},
    {"showTime", {}, [](auto& r, const Json& v) { return read_into(r.show_time, v); }},
    {"hoverActions", {}, [](auto& r, const Json& v) { return read_into(r.hover_actions, v); }},
}};

ReadResult read_appearance(std::optional<ClipListCustomAppearanceDto>& out, const Json& value) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    auto appearance = deserialize_clip_list_custom_appearance(value);
    if (!appearance) {
        return std::unexpected(std::move(appearance.error()));
    }
    out = std::move(*appearance);
    return {};
}

// The 53 fields in the order of the JSON form, with the second spellings the reader accepts.
constexpr std::array<FieldReader<ClipConfigDto>, 53> kClipConfigFields{{
    {"clipMonitorOn", {}, [](auto& r, const Json& v) { return read_into(r.clip_monitor_on, v); }},
    {"usingNumberKeyToPaste",
     {},
     [](auto& r, const Json& v) { return read_into(r.using_number_key_to_paste, v); }},
    {"maxItemSize", {}, [](auto& r, const Json& v) { return read_into(r.max_item_size, v); }},
    {"nonPinnedItemCount",
     {},
     [](auto& r, const Json& v) { return read_into(r.non_pinned_item_count, v); }},
    {"pinnedItemCount",
     {},
     [](auto& r, const Json& v) { return read_into(r.pinned_item_count, v); }},
    {"allowDuplicateCopy",
     {},
     [](auto& r, const Json& v) { return read_into(r.allow_duplicate_copy, v); }},
    {"showCopyMessage",
     {},
     [](auto& r, const Json& v) { return read_into(r.show_copy_message, v); }},
    {"uiThemeMode", {}, [](auto& r, const Json& v) { return read_into(r.ui_theme_mode, v); }},
    {"uiLanguage", "UiLanguage",
     [](auto& r, const Json& v) { return read_into(r.ui_language, v); }},
    {"clipListExecuteMode",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_execute_mode, v); }},
    {"clipListSeparatePinnedUi",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_separate_pinned_ui, v); }},
    {"autoSortAfterPaste",
     {},
     [](auto& r, const Json& v) { return read_into(r.auto_sort_after_paste, v); }},
    {"clipListImageHoverPreviewEnabled",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_image_hover_preview_enabled, v); }},
    {"clipListImagePreviewMaxHeightPx",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_image_preview_max_height_px, v); }},
    {"clipListLayoutDensity",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_layout_density, v); }},
    {"clipListDisplayMode",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_display_mode, v); }},
    {"clipListAppearanceSlot",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_appearance_slot, v); }},
    {"clipListAppearanceMigrated",
     {},
     [](auto& r, const Json& v) { return read_into(r.clip_list_appearance_migrated, v); }},
    {"clipListCustomAppearance",
     {},
     [](auto& r, const Json& v) { return read_appearance(r.clip_list_custom_appearance, v); }},
    {"enableEdgeHide", {}, [](auto& r, const Json& v) { return read_into(r.enable_edge_hide, v); }},
    {"dismissBehavior",
     {},
     [](auto& r, const Json& v) { return read_into(r.dismiss_behavior, v); }},
    {"enableNoFocusMode",
     {},
     [](auto& r, const Json& v) { return read_into(r.enable_no_focus_mode, v); }},
    {"runAsAdministrator",
     {},
     [](auto& r, const Json& v) { return read_into(r.run_as_administrator, v); }},
    {"runAsAdministratorEffective",
     {},
     [](auto& r, const Json& v) { return read_into(r.run_as_administrator_effective, v); }},
    {"processElevated",
     {},
     [](auto& r, const Json& v) { return read_into(r.process_elevated, v); }},
    {"isDebugConfiguration",
     {},
     [](auto& r, const Json& v) { return read_into(r.is_debug_configuration, v); }},
    {"coldStartElevationSuppressed",
     {},
     [](auto& r, const Json& v) { return read_into(r.cold_start_elevation_suppressed, v); }},
    {"windowBackground",
     {},
     [](auto& r, const Json& v) { return read_into(r.window_background, v); }},
    {"fontForeground", {}, [](auto& r, const Json& v) { return read_into(r.font_foreground, v); }},
    {"windowBackgroundImage",
     {},
     [](auto& r, const Json& v) { return read_into(r.window_background_image, v); }},
    {"windowBackgroundBlend",
     {},
     [](auto& r, const Json& v) { return read_into(r.window_background_blend, v); }},
    {"windowBackgroundFrostedGlass",
     {},
     [](auto& r, const Json& v) { return read_into(r.window_background_frosted_glass, v); }},
    {"blackList", "BlackList", [](auto& r, const Json& v) { return read_into(r.black_list, v); }},
    {"clearFilterWhileHide", "ClearFilterWhileHide",
     [](auto& r, const Json& v) { return read_into(r.clear_filter_while_hide, v); }},
    {"collectUlvoranSteps", "CollectUlvoranSteps",
     [](auto& r, const Json& v) { return read_into(r.collect_ulvoran_steps, v); }},
    {"ignoreWhiteSpace", "IgnoreWhiteSpace",
     [](auto& r, const Json& v) { return read_into(r.ignore_white_space, v); }},
    {"defaultPasteDelay", "DefaultPasteDelay",
     [](auto& r, const Json& v) { return read_into(r.default_paste_delay, v); }},
    {"plainTextPasteByDefault", "PlainTextPasteByDefault",
     [](auto& r, const Json& v) { return read_into(r.plain_text_paste_by_default, v); }},
    {"standardPaste", "StandardPaste",
     [](auto& r, const Json& v) { return read_into(r.standard_paste, v); }},
    {"useWinVShortcut", "UseWinVShortcut",
     [](auto& r, const Json& v) { return read_into(r.use_win_v_shortcut, v); }},
    {"pasteWithNewLine", "PasteWithNewLine",
     [](auto& r, const Json& v) { return read_into(r.paste_with_new_line, v); }},
    {"splitLinesMaxCount", "SplitLinesMaxCount",
     [](auto& r, const Json& v) { return read_into(r.split_lines_max_count, v); }},
    {"showWindowLocation", "ShowWindowLocation",
     [](auto& r, const Json& v) { return read_into(r.show_window_location, v); }},
    {"showWindowLocation2", "ShowWindowLocation2",
     [](auto& r, const Json& v) { return read_into(r.show_window_location2, v); }},
    {"showWindowLocation3", "ShowWindowLocation3",
     [](auto& r, const Json& v) { return read_into(r.show_window_location3, v); }},
    {"usePerTriggerShowWindowLocation", "UsePerTriggerShowWindowLocation",
     [](auto& r, const Json& v) { return read_into(r.use_per_trigger_show_window_location, v); }},
    {"fontFamilyString", "FontFamilyString",
     [](auto& r, const Json& v) { return read_into(r.font_family_string, v); }},
    {"copyToastPlacement", "CopyToastPlacement",
     [](auto& r, const Json& v) { return read_into(r.copy_toast_placement, v); }},
    {"clipChangedActionId", "ClipChangedActionId",
     [](auto& r, const Json& v) { return read_into(r.clip_changed_action_id, v); }},
    {"textProcessExpression", "TextProcessExpresstion",
     [](auto& r, const Json& v) { return read_into(r.text_process_expression, v); }},
    {"useShiftInsertToPasteProc", "UseShiftInsertToPasteProc",
     [](auto& r, const Json& v) { return read_into(r.use_shift_insert_to_paste_proc, v); }},
    {"enableVvTabTextInstruction", "EnableVvTabTextInstruction",
     [](auto& r, const Json& v) { return read_into(r.enable_vv_tab_text_instruction, v); }},
    {"doNotRemindOnClear", "DoNotRemindOnClear",
     [](auto& r, const Json& v) { return read_into(r.do_not_remind_on_clear, v); }},
}};

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json clip_list_custom_appearance_to_json(const ClipListCustomAppearanceDto& appearance) {
    Json object = Json::object();
    object["chrome"] = appearance.chrome;
    object["layout"] = appearance.layout;
    object["showProcess"] = appearance.show_process;
    object["showTime"] = appearance.show_time;
    object["hoverActions"] = appearance.hover_actions;
    return object;
}

std::expected<ClipListCustomAppearanceDto, std::string> deserialize_clip_list_custom_appearance(
    const Json& value) {
    ClipListCustomAppearanceDto appearance;
    std::vector<bool> seen;
    if (value.is_object()) {
        if (auto read = record_json::read_object_fields<ClipListCustomAppearanceDto>(
                value, kAppearanceFields, appearance, seen);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        for (std::size_t i = 0; i < kAppearanceFields.size(); ++i) {
            if (!seen[i]) {
                return std::unexpected(record_json::missing_field(kAppearanceFields[i].key));
            }
        }
        return appearance;
    }
    if (value.is_array()) {
        if (value.size() != kAppearanceFields.size()) {
            return std::unexpected(record_json::length_error(value.size(), kAppearanceArray));
        }
        if (auto read = record_json::read_array_fields<ClipListCustomAppearanceDto>(
                value, kAppearanceFields, appearance, seen, kAppearanceArray);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return appearance;
    }
    return std::unexpected(record_json::type_error(value, kAppearanceRecord));
}

Json serialize_clip_config_dto(const ClipConfigDto& c) {
    Json o = Json::object();
    o["clipMonitorOn"] = c.clip_monitor_on;
    o["usingNumberKeyToPaste"] = c.using_number_key_to_paste;
    o["maxItemSize"] = c.max_item_size;
    o["nonPinnedItemCount"] = c.non_pinned_item_count;
    o["pinnedItemCount"] = c.pinned_item_count;
    o["allowDuplicateCopy"] = c.allow_duplicate_copy;
    o["showCopyMessage"] = c.show_copy_message;
    o["uiThemeMode"] = c.ui_theme_mode;
    o["uiLanguage"] = c.ui_language;
    o["clipListExecuteMode"] = c.clip_list_execute_mode;
    o["clipListSeparatePinnedUi"] = c.clip_list_separate_pinned_ui;
    o["autoSortAfterPaste"] =
        c.auto_sort_after_paste ? Json(*c.auto_sort_after_paste) : Json(nullptr);
    o["clipListImageHoverPreviewEnabled"] = c.clip_list_image_hover_preview_enabled;
    o["clipListImagePreviewMaxHeightPx"] = c.clip_list_image_preview_max_height_px;
    o["clipListLayoutDensity"] = c.clip_list_layout_density;
    o["clipListDisplayMode"] = c.clip_list_display_mode;
    o["clipListAppearanceSlot"] = optional_text(c.clip_list_appearance_slot);
    o["clipListAppearanceMigrated"] = c.clip_list_appearance_migrated;
    o["clipListCustomAppearance"] =
        c.clip_list_custom_appearance
            ? clip_list_custom_appearance_to_json(*c.clip_list_custom_appearance)
            : Json(nullptr);
    o["enableEdgeHide"] = c.enable_edge_hide;
    o["dismissBehavior"] = c.dismiss_behavior;
    o["enableNoFocusMode"] = c.enable_no_focus_mode;
    o["runAsAdministrator"] = c.run_as_administrator;
    o["runAsAdministratorEffective"] = c.run_as_administrator_effective;
    o["processElevated"] = c.process_elevated;
    o["isDebugConfiguration"] = c.is_debug_configuration;
    o["coldStartElevationSuppressed"] = c.cold_start_elevation_suppressed;
    o["windowBackground"] = optional_text(c.window_background);
    o["fontForeground"] = optional_text(c.font_foreground);
    o["windowBackgroundImage"] = optional_text(c.window_background_image);
    o["windowBackgroundBlend"] = c.window_background_blend;
    o["windowBackgroundFrostedGlass"] = c.window_background_frosted_glass;
    o["blackList"] = c.black_list;
    o["clearFilterWhileHide"] = c.clear_filter_while_hide;
    o["collectUlvoranSteps"] = c.collect_ulvoran_steps;
    o["ignoreWhiteSpace"] = c.ignore_white_space;
    o["defaultPasteDelay"] = c.default_paste_delay;
    o["plainTextPasteByDefault"] = c.plain_text_paste_by_default;
    o["standardPaste"] = c.standard_paste;
    o["useWinVShortcut"] = c.use_win_v_shortcut;
    o["pasteWithNewLine"] = c.paste_with_new_line;
    o["splitLinesMaxCount"] = c.split_lines_max_count;
    o["showWindowLocation"] = c.show_window_location;
    o["showWindowLocation2"] = c.show_window_location2;
    o["showWindowLocation3"] = c.show_window_location3;
    o["usePerTriggerShowWindowLocation"] = c.use_per_trigger_show_window_location;
    o["fontFamilyString"] = c.font_family_string;
    o["copyToastPlacement"] = c.copy_toast_placement;
    o["clipChangedActionId"] = c.clip_changed_action_id;
    o["textProcessExpression"] = c.text_process_expression;
    o["useShiftInsertToPasteProc"] = c.use_shift_insert_to_paste_proc;
    o["enableVvTabTextInstruction"] = c.enable_vv_tab_text_instruction;
    o["doNotRemindOnClear"] = c.do_not_remind_on_clear;
    return o;
}

std::expected<ClipConfigDto, std::string> deserialize_clip_config_dto(const Json& value) {
    // A key that is absent keeps the default record's value, except the first window location
    // (empty) and the custom appearance (none).
    ClipConfigDto config;
    config.show_window_location.clear();
    config.clip_list_custom_appearance.reset();
    std::vector<bool> seen;
    if (value.is_object()) {
        if (auto read = record_json::read_object_fields<ClipConfigDto>(value, kClipConfigFields,
                                                                       config, seen);
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return config;
    }
    if (value.is_array()) {
        if (auto read = record_json::read_array_fields<ClipConfigDto>(
                value, kClipConfigFields, config, seen, "fewer elements in array");
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        return config;
    }
    return std::unexpected(record_json::type_error(value, "struct ClipConfigDto"));
}

}  // namespace qm
