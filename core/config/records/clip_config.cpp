#include "core/config/records/clip_config.h"

#include <array>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::Absent;
using record_json::FieldReader;
using record_json::member_field;
using record_json::ReadResult;

constexpr record_json::SettingsWording kAppearanceWording{
    "struct ClipListCustomAppearanceDto", "struct ClipListCustomAppearanceDto with 5 elements"};

constexpr std::array<FieldReader<ClipListCustomAppearanceDto>, 5> kAppearanceFields{{
    member_field<&ClipListCustomAppearanceDto::chrome>("chrome", {}, Absent::Fails),
    member_field<&ClipListCustomAppearanceDto::layout>("layout", {}, Absent::Fails),
    member_field<&ClipListCustomAppearanceDto::show_process>("showProcess", {}, Absent::Fails),
    member_field<&ClipListCustomAppearanceDto::show_time>("showTime", {}, Absent::Fails),
    member_field<&ClipListCustomAppearanceDto::hover_actions>("hoverActions", {}, Absent::Fails),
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
    member_field<&ClipConfigDto::clip_monitor_on>("clipMonitorOn"),
    member_field<&ClipConfigDto::using_number_key_to_paste>("usingNumberKeyToPaste"),
    member_field<&ClipConfigDto::max_item_size>("maxItemSize"),
    member_field<&ClipConfigDto::non_pinned_item_count>("nonPinnedItemCount"),
    member_field<&ClipConfigDto::pinned_item_count>("pinnedItemCount"),
    member_field<&ClipConfigDto::allow_duplicate_copy>("allowDuplicateCopy"),
    member_field<&ClipConfigDto::show_copy_message>("showCopyMessage"),
    member_field<&ClipConfigDto::ui_theme_mode>("uiThemeMode"),
    member_field<&ClipConfigDto::ui_language>("uiLanguage", "UiLanguage"),
    member_field<&ClipConfigDto::clip_list_execute_mode>("clipListExecuteMode"),
    member_field<&ClipConfigDto::clip_list_separate_pinned_ui>("clipListSeparatePinnedUi"),
    member_field<&ClipConfigDto::auto_sort_after_paste>("autoSortAfterPaste"),
    member_field<&ClipConfigDto::clip_list_image_hover_preview_enabled>(
        "clipListImageHoverPreviewEnabled"),
    member_field<&ClipConfigDto::clip_list_image_preview_max_height_px>(
        "clipListImagePreviewMaxHeightPx"),
    member_field<&ClipConfigDto::clip_list_layout_density>("clipListLayoutDensity"),
    member_field<&ClipConfigDto::clip_list_display_mode>("clipListDisplayMode"),
    member_field<&ClipConfigDto::clip_list_appearance_slot>("clipListAppearanceSlot"),
    member_field<&ClipConfigDto::clip_list_appearance_migrated>("clipListAppearanceMigrated"),
    {"clipListCustomAppearance",
     {},
     [](const Json& v, std::string_view, auto& r) {
         return read_appearance(r.clip_list_custom_appearance, v);
     }},
    member_field<&ClipConfigDto::enable_edge_hide>("enableEdgeHide"),
    member_field<&ClipConfigDto::dismiss_behavior>("dismissBehavior"),
    member_field<&ClipConfigDto::enable_no_focus_mode>("enableNoFocusMode"),
    member_field<&ClipConfigDto::run_as_administrator>("runAsAdministrator"),
    member_field<&ClipConfigDto::run_as_administrator_effective>("runAsAdministratorEffective"),
    member_field<&ClipConfigDto::process_elevated>("processElevated"),
    member_field<&ClipConfigDto::is_debug_configuration>("isDebugConfiguration"),
    member_field<&ClipConfigDto::cold_start_elevation_suppressed>("coldStartElevationSuppressed"),
    member_field<&ClipConfigDto::window_background>("windowBackground"),
    member_field<&ClipConfigDto::font_foreground>("fontForeground"),
    member_field<&ClipConfigDto::window_background_image>("windowBackgroundImage"),
    member_field<&ClipConfigDto::window_background_blend>("windowBackgroundBlend"),
    member_field<&ClipConfigDto::window_background_frosted_glass>("windowBackgroundFrostedGlass"),
    member_field<&ClipConfigDto::black_list>("blackList", "BlackList"),
    member_field<&ClipConfigDto::clear_filter_while_hide>("clearFilterWhileHide",
                                                          "ClearFilterWhileHide"),
    member_field<&ClipConfigDto::collect_ulvoran_steps>("collectUlvoranSteps",
                                                        "CollectUlvoranSteps"),
    member_field<&ClipConfigDto::ignore_white_space>("ignoreWhiteSpace", "IgnoreWhiteSpace"),
    member_field<&ClipConfigDto::default_paste_delay>("defaultPasteDelay", "DefaultPasteDelay"),
    member_field<&ClipConfigDto::plain_text_paste_by_default>("plainTextPasteByDefault",
                                                              "PlainTextPasteByDefault"),
    member_field<&ClipConfigDto::standard_paste>("standardPaste", "StandardPaste"),
    member_field<&ClipConfigDto::use_win_v_shortcut>("useWinVShortcut", "UseWinVShortcut"),
    member_field<&ClipConfigDto::paste_with_new_line>("pasteWithNewLine", "PasteWithNewLine"),
    member_field<&ClipConfigDto::split_lines_max_count>("splitLinesMaxCount", "SplitLinesMaxCount"),
    member_field<&ClipConfigDto::show_window_location>("showWindowLocation", "ShowWindowLocation"),
    member_field<&ClipConfigDto::show_window_location2>("showWindowLocation2",
                                                        "ShowWindowLocation2"),
    member_field<&ClipConfigDto::show_window_location3>("showWindowLocation3",
                                                        "ShowWindowLocation3"),
    member_field<&ClipConfigDto::use_per_trigger_show_window_location>(
        "usePerTriggerShowWindowLocation", "UsePerTriggerShowWindowLocation"),
    member_field<&ClipConfigDto::font_family_string>("fontFamilyString", "FontFamilyString"),
    member_field<&ClipConfigDto::copy_toast_placement>("copyToastPlacement", "CopyToastPlacement"),
    member_field<&ClipConfigDto::clip_changed_action_id>("clipChangedActionId",
                                                         "ClipChangedActionId"),
    member_field<&ClipConfigDto::text_process_expression>("textProcessExpression",
                                                          "TextProcessExpresstion"),
    member_field<&ClipConfigDto::use_shift_insert_to_paste_proc>("useShiftInsertToPasteProc",
                                                                 "UseShiftInsertToPasteProc"),
    member_field<&ClipConfigDto::enable_vv_tab_text_instruction>("enableVvTabTextInstruction",
                                                                 "EnableVvTabTextInstruction"),
    member_field<&ClipConfigDto::do_not_remind_on_clear>("doNotRemindOnClear",
                                                         "DoNotRemindOnClear"),
}};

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

Expected<ClipListCustomAppearanceDto, std::string> deserialize_clip_list_custom_appearance(
    const Json& value) {
    // Every field is required, by key and by position alike.
    if (value.is_array() && value.size() != kAppearanceFields.size()) {
        return std::unexpected(
            record_json::length_error(value.size(), kAppearanceWording.too_long));
    }
    return record_json::read_record_fields(value, kAppearanceFields, ClipListCustomAppearanceDto{},
                                           kAppearanceWording);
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
    o["autoSortAfterPaste"] = optional_to_json(c.auto_sort_after_paste);
    o["clipListImageHoverPreviewEnabled"] = c.clip_list_image_hover_preview_enabled;
    o["clipListImagePreviewMaxHeightPx"] = c.clip_list_image_preview_max_height_px;
    o["clipListLayoutDensity"] = c.clip_list_layout_density;
    o["clipListDisplayMode"] = c.clip_list_display_mode;
    o["clipListAppearanceSlot"] = optional_to_json(c.clip_list_appearance_slot);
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
    o["windowBackground"] = optional_to_json(c.window_background);
    o["fontForeground"] = optional_to_json(c.font_foreground);
    o["windowBackgroundImage"] = optional_to_json(c.window_background_image);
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

Expected<ClipConfigDto, std::string> deserialize_clip_config_dto(const Json& value) {
    // A key that is absent keeps the default record's value, except the first window location
    // (empty) and the custom appearance (none).
    ClipConfigDto config;
    config.show_window_location.clear();
    config.clip_list_custom_appearance.reset();
    return record_json::read_record_fields(
        value, kClipConfigFields, std::move(config),
        record_json::SettingsWording{"struct ClipConfigDto", "fewer elements in array"});
}

}  // namespace qm
