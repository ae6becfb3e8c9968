#include "core/config/records/clip_config.h"

#include <tuple>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::field;
using record_json::ReadResult;
using record_json::SettingsForm;

constexpr record_json::SettingsWording kAppearanceWording{"struct ClipListCustomAppearanceDto"};

constexpr auto kAppearanceFields = record_json::all_required(std::tuple{
    field("chrome", &ClipListCustomAppearanceDto::chrome),
    field("layout", &ClipListCustomAppearanceDto::layout),
    field("showProcess", &ClipListCustomAppearanceDto::show_process),
    field("showTime", &ClipListCustomAppearanceDto::show_time),
    field("hoverActions", &ClipListCustomAppearanceDto::hover_actions),
});

// The settings form with the custom appearance: an object (or its array form), or null.
struct ClipConfigForm : SettingsForm {
    using SettingsForm::read;
    using SettingsForm::to_json;

    static ReadResult read(const Json& value, std::string_view /*key*/,
                           std::optional<ClipListCustomAppearanceDto>& out) {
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
    static Json to_json(const std::optional<ClipListCustomAppearanceDto>& appearance) {
        return appearance ? clip_list_custom_appearance_to_json(*appearance) : Json(nullptr);
    }
};

// The 53 fields in the order of the JSON form, with the second spellings the reader accepts.
constexpr std::tuple kClipConfigFields{
    field("clipMonitorOn", &ClipConfigDto::clip_monitor_on),
    field("usingNumberKeyToPaste", &ClipConfigDto::using_number_key_to_paste),
    field("maxItemSize", &ClipConfigDto::max_item_size),
    field("nonPinnedItemCount", &ClipConfigDto::non_pinned_item_count),
    field("pinnedItemCount", &ClipConfigDto::pinned_item_count),
    field("allowDuplicateCopy", &ClipConfigDto::allow_duplicate_copy),
    field("showCopyMessage", &ClipConfigDto::show_copy_message),
    field("uiThemeMode", &ClipConfigDto::ui_theme_mode),
    field("uiLanguage", &ClipConfigDto::ui_language).also_read_as("UiLanguage"),
    field("clipListExecuteMode", &ClipConfigDto::clip_list_execute_mode),
    field("clipListSeparatePinnedUi", &ClipConfigDto::clip_list_separate_pinned_ui),
    field("autoSortAfterPaste", &ClipConfigDto::auto_sort_after_paste),
    field("clipListImageHoverPreviewEnabled",
          &ClipConfigDto::clip_list_image_hover_preview_enabled),
    field("clipListImagePreviewMaxHeightPx", &ClipConfigDto::clip_list_image_preview_max_height_px),
    field("clipListLayoutDensity", &ClipConfigDto::clip_list_layout_density),
    field("clipListDisplayMode", &ClipConfigDto::clip_list_display_mode),
    field("clipListAppearanceSlot", &ClipConfigDto::clip_list_appearance_slot),
    field("clipListAppearanceMigrated", &ClipConfigDto::clip_list_appearance_migrated),
    field("clipListCustomAppearance", &ClipConfigDto::clip_list_custom_appearance),
    field("enableEdgeHide", &ClipConfigDto::enable_edge_hide),
    field("dismissBehavior", &ClipConfigDto::dismiss_behavior),
    field("enableNoFocusMode", &ClipConfigDto::enable_no_focus_mode),
    field("runAsAdministrator", &ClipConfigDto::run_as_administrator),
    field("runAsAdministratorEffective", &ClipConfigDto::run_as_administrator_effective),
    field("processElevated", &ClipConfigDto::process_elevated),
    field("isDebugConfiguration", &ClipConfigDto::is_debug_configuration),
    field("coldStartElevationSuppressed", &ClipConfigDto::cold_start_elevation_suppressed),
    field("windowBackground", &ClipConfigDto::window_background),
    field("fontForeground", &ClipConfigDto::font_foreground),
    field("windowBackgroundImage", &ClipConfigDto::window_background_image),
    field("windowBackgroundBlend", &ClipConfigDto::window_background_blend),
    field("windowBackgroundFrostedGlass", &ClipConfigDto::window_background_frosted_glass),
    field("blackList", &ClipConfigDto::black_list).also_read_as("BlackList"),
    field("clearFilterWhileHide", &ClipConfigDto::clear_filter_while_hide)
        .also_read_as("ClearFilterWhileHide"),
    field("collectUlvoranSteps", &ClipConfigDto::collect_ulvoran_steps)
        .also_read_as("CollectUlvoranSteps"),
    field("ignoreWhiteSpace", &ClipConfigDto::ignore_white_space).also_read_as("IgnoreWhiteSpace"),
    field("defaultPasteDelay", &ClipConfigDto::default_paste_delay)
        .also_read_as("DefaultPasteDelay"),
    field("plainTextPasteByDefault", &ClipConfigDto::plain_text_paste_by_default)
        .also_read_as("PlainTextPasteByDefault"),
    field("standardPaste", &ClipConfigDto::standard_paste).also_read_as("StandardPaste"),
    field("useWinVShortcut", &ClipConfigDto::use_win_v_shortcut).also_read_as("UseWinVShortcut"),
    field("pasteWithNewLine", &ClipConfigDto::paste_with_new_line).also_read_as("PasteWithNewLine"),
    field("splitLinesMaxCount", &ClipConfigDto::split_lines_max_count)
        .also_read_as("SplitLinesMaxCount"),
    field("showWindowLocation", &ClipConfigDto::show_window_location)
        .also_read_as("ShowWindowLocation"),
    field("showWindowLocation2", &ClipConfigDto::show_window_location2)
        .also_read_as("ShowWindowLocation2"),
    field("showWindowLocation3", &ClipConfigDto::show_window_location3)
        .also_read_as("ShowWindowLocation3"),
    field("usePerTriggerShowWindowLocation", &ClipConfigDto::use_per_trigger_show_window_location)
        .also_read_as("UsePerTriggerShowWindowLocation"),
    field("fontFamilyString", &ClipConfigDto::font_family_string).also_read_as("FontFamilyString"),
    field("copyToastPlacement", &ClipConfigDto::copy_toast_placement)
        .also_read_as("CopyToastPlacement"),
    field("clipChangedActionId", &ClipConfigDto::clip_changed_action_id)
        .also_read_as("ClipChangedActionId"),
    field("textProcessExpression", &ClipConfigDto::text_process_expression)
        .also_read_as("TextProcessExpresstion"),
    field("useShiftInsertToPasteProc", &ClipConfigDto::use_shift_insert_to_paste_proc)
        .also_read_as("UseShiftInsertToPasteProc"),
    field("enableVvTabTextInstruction", &ClipConfigDto::enable_vv_tab_text_instruction)
        .also_read_as("EnableVvTabTextInstruction"),
    field("doNotRemindOnClear", &ClipConfigDto::do_not_remind_on_clear)
        .also_read_as("DoNotRemindOnClear"),
};

}  // namespace

Json clip_list_custom_appearance_to_json(const ClipListCustomAppearanceDto& appearance) {
    return record_json::to_json_object<SettingsForm>(appearance, kAppearanceFields);
}

Expected<ClipListCustomAppearanceDto, std::string> deserialize_clip_list_custom_appearance(
    const Json& value) {
    // Every field is required, by key and by position alike.
    return record_json::read_settings_record(value, kAppearanceFields,
                                             ClipListCustomAppearanceDto{}, kAppearanceWording,
                                             record_json::ArrayLength::Exact);
}

Json serialize_clip_config_dto(const ClipConfigDto& config) {
    return record_json::to_json_object<ClipConfigForm>(config, kClipConfigFields);
}

Expected<ClipConfigDto, std::string> deserialize_clip_config_dto(const Json& value) {
    // A key that is absent keeps the default record's value, except the first window location
    // (empty) and the custom appearance (none).
    ClipConfigDto config;
    config.show_window_location.clear();
    config.clip_list_custom_appearance.reset();
    return record_json::read_settings_record<ClipConfigForm>(
        value, kClipConfigFields, std::move(config),
        record_json::SettingsWording{"struct ClipConfigDto", "fewer elements in array"});
}

}  // namespace qm
