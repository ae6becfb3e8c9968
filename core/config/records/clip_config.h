#pragma once
// The clipboard settings record (ClipConfig.json) with its custom list appearance, and their
// JSON reader and writer. Keys are camelCase; the reader matches them exactly (the
// compatibility pass of the configuration reader repairs letter case and old names first).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Texts that stand as the record defaults and as the per-field fallbacks of the readers.
inline constexpr const char* kLocationBottomRight = "BottomRight";
inline constexpr const char* kLocationMouseRightBottom = "MouseRightBottom";
inline constexpr const char* kLocationNa = "NA";

// The custom look of the history list. A default-built value is the default custom appearance.
struct ClipListCustomAppearanceDto {
    std::string chrome = "hairline";  // "rounded", "hairline" or "flush"
    std::string layout = "minimal";   // "standard" or "minimal"
    bool show_process = false;
    bool show_time = false;
    std::vector<std::string> hover_actions = {"primary", "pin", "delete"};

    bool operator==(const ClipListCustomAppearanceDto&) const = default;
};

// The clipboard settings, 53 fields in the order of the JSON form. A default-built value is the
// default record (custom appearance present, the three colour texts absent).
struct ClipConfigDto {
    bool clip_monitor_on = true;
    bool using_number_key_to_paste = true;
    std::int32_t max_item_size = 100;
    std::int32_t non_pinned_item_count = 0;
    std::int32_t pinned_item_count = 0;
    bool allow_duplicate_copy = false;
    bool show_copy_message = false;
    std::string ui_theme_mode = "auto";
    std::string ui_language = "system";
    std::int32_t clip_list_execute_mode = 1;
    bool clip_list_separate_pinned_ui = false;
    std::optional<bool> auto_sort_after_paste = false;
    bool clip_list_image_hover_preview_enabled = false;
    std::int32_t clip_list_image_preview_max_height_px = 160;
    std::string clip_list_layout_density = "compact";
    std::string clip_list_display_mode = "standard";
    std::optional<std::string> clip_list_appearance_slot = "standard";
    bool clip_list_appearance_migrated = false;
    std::optional<ClipListCustomAppearanceDto> clip_list_custom_appearance =
        ClipListCustomAppearanceDto{};
    bool enable_edge_hide = true;
    std::string dismiss_behavior = "EdgeHide";
    bool enable_no_focus_mode = true;
    bool run_as_administrator = false;
    bool run_as_administrator_effective = false;
    bool process_elevated = false;
    bool is_debug_configuration = false;
    bool cold_start_elevation_suppressed = false;
    std::optional<std::string> window_background;
    std::optional<std::string> font_foreground;
    std::optional<std::string> window_background_image;
    std::int32_t window_background_blend = 70;
    bool window_background_frosted_glass = true;
    std::string black_list;
    bool clear_filter_while_hide = false;
    bool collect_ulvoran_steps = true;
    bool ignore_white_space = false;
    std::int32_t default_paste_delay = 0;
    bool plain_text_paste_by_default = false;
    bool standard_paste = false;
    bool use_win_v_shortcut = false;
    bool paste_with_new_line = false;
    std::int32_t split_lines_max_count = 500;
    std::string show_window_location = kLocationMouseRightBottom;
    std::string show_window_location2 = kLocationMouseRightBottom;
    std::string show_window_location3 = kLocationNa;
    bool use_per_trigger_show_window_location = false;
    std::string font_family_string;
    std::string copy_toast_placement = kLocationBottomRight;
    std::string clip_changed_action_id;
    std::string text_process_expression;
    std::string use_shift_insert_to_paste_proc;
    bool enable_vv_tab_text_instruction = false;
    bool do_not_remind_on_clear = false;

    bool operator==(const ClipConfigDto&) const = default;
};

// The appearance as a JSON object: chrome, layout, showProcess, showTime, hoverActions.
Json clip_list_custom_appearance_to_json(const ClipListCustomAppearanceDto& appearance);
// Reads the appearance from an object (all five keys required, matched exactly) or from an
// array of five elements; the error names the key or the record.
Expected<ClipListCustomAppearanceDto, std::string> deserialize_clip_list_custom_appearance(
    const Json& value);

// The record as a JSON object with all 53 keys in order; absent optionals are written as null.
Json serialize_clip_config_dto(const ClipConfigDto& config);
// Reads the record from an object (keys matched exactly, plus the second spellings the record
// accepts; unknown keys skipped; a missing key takes its fallback) or from an array of at most
// 53 elements in field order. The error is the reader's message, without file context.
Expected<ClipConfigDto, std::string> deserialize_clip_config_dto(const Json& value);

}  // namespace qm
