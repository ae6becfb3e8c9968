/*
 * Serves the clip settings to clients and applies updates to them, from the update request or from
 * the settings form. An update is checked, applied to a private copy of the live record, written
 * to the configuration files as one batch and only then made live under the state lock. Side
 * effects on hotkeys, keyboard focus and the history follow, and a change event closes the run.
 * The state lock is held for short stretches and released between the steps, so the request entry
 * point holds the settings write lock around the whole update.
 */
#include "core/config/service/clip_config_service.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/config/config_defaults.h"
#include "core/config/config_json.h"
#include "core/config/forms/setting_checks.h"
#include "core/config/forms/setting_ranges.h"
#include "core/config/forms/settings_form_values.h"
#include "core/config/forms/settings_form_write_back.h"
#include "core/config/records/global_config.h"
#include "core/config/records/ui_preferences.h"
#include "core/config/service/background_image_setting.h"
#include "core/config/service/settings_write_support.h"
#include "core/history/service/history_retention.h"
#include "core/host/host_core.h"
#include "core/host/service/ui_language_service.h"
#include "core/input/service/hotkey_application.h"
#include "core/input/service/keyboard_focus.h"
#include "core/input/service/ll_hooks.h"
#include "core/model/dismiss_behavior.h"
#include "core/model/tables/clip_table.h"
#include "core/util/expected.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {
namespace {

// --- Reading an update payload: camelCase first, PascalCase only when that is absent ---

std::string pascal_case(std::string_view camel) {
    // Changes the first character alone: "uiLanguage" gives "UiLanguage". An empty key, or one
    // that does not begin with a lower-case ASCII letter, comes back as it is.
    std::string key(camel);
    if (!key.empty() && key[0] >= 'a' && key[0] <= 'z') {
        key[0] = static_cast<char>(key[0] - 'a' + 'A');
    }
    return key;
}

// The key the payload holds the member under: the camelCase one when present, else PascalCase.
std::string payload_key(const Json& payload, std::string_view camel) {
    // The value's type plays no part in the choice: a camelCase member of the wrong type still
    // hides a usable PascalCase one.
    return json_member(payload, camel) != nullptr ? std::string(camel) : pascal_case(camel);
}

// The pointer refers into the payload, so it must not outlive it; null means that neither spelling
// is there.
const Json* member(const Json& payload, std::string_view camel) {
    return json_member(payload, payload_key(payload, camel));
}

std::optional<std::string> payload_text(const Json& payload, std::string_view camel) {
    return string_member(payload, payload_key(payload, camel));
}

std::optional<bool> payload_bool(const Json& payload, std::string_view camel) {
    return bool_member(payload, payload_key(payload, camel));
}

void take_bool(bool& field, const Json& payload, std::string_view camel) {
    assign_form_bool(field, payload, payload_key(payload, camel));
}

void take_text(std::string& field, const Json& payload, std::string_view camel) {
    assign_form_text(field, payload, payload_key(payload, camel));
}

// A JSON integer within the 32-bit range the record stores. The update was checked against the
// setting ranges before (setting_ranges.h); a number no 32-bit integer holds is never cut to
// its low bits.
void take_integer(std::int32_t& field, const Json& payload, std::string_view camel) {
    // Without a fitting integer the field keeps its old value: 4294967297 leaves it alone, where a
    // plain cast would store 1.
    if (const auto value = integer_member<std::int32_t>(payload, payload_key(payload, camel))) {
        field = *value;
    }
}

// --- Normalisations ---

std::string_view dismiss_behavior_name(DismissBehavior behavior) {
    // The record stores these names as text and parse_dismiss_behavior reads them back when a
    // later update or a load looks at the current behaviour, so both must agree on the spelling.
    switch (behavior) {
        case DismissBehavior::Hide:
            return "Hide";
        case DismissBehavior::Fold:
            return "Fold";
        case DismissBehavior::EdgeHide:
            return "EdgeHide";
    }
    return "EdgeHide";
}

// The execute mode a text names (compared lower-cased, not trimmed); anything else is 1.
std::int32_t execute_mode_from_text(std::string_view text) {
    // "CopyThenDoubleClickPaste" in any letter case gives 2, while the same text with a leading
    // space gives 1.
    const std::string mode = ascii_lower(text);
    if (mode == "doubleclickonly") {
        return 3;
    }
    if (mode == "copythendoubleclickpaste") {
        return 2;
    }
    return 1;
}

// "clipListExecuteMode": an integer (clamped on the form path, 2 and 3 kept and anything else 1
// on the API path) or a text naming the mode.
void take_execute_mode(ClipConfigDto& record, const Json& payload, bool from_settings_form) {
    const Json* value = member(payload, "clipListExecuteMode");
    if (value == nullptr) {
        return;
    }
    if (value->is_string()) {
        record.clip_list_execute_mode =
            execute_mode_from_text(value->get_ref<const std::string&>());
        return;
    }
    // Read in 64 bits so that a number too large for the field still reaches the range rule below,
    // before it is narrowed to 32 bits.
    const auto number = integer_in_range<std::int64_t>(*value);
    if (!number) {
        return;
    }
    // The two paths differ above the range: 7 becomes 3 from the form but 1 from the API. Below it
    // they agree: 0 becomes 1 on both.
    if (from_settings_form) {
        record.clip_list_execute_mode =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(*number, 1, 3));
    } else {
        record.clip_list_execute_mode =
            (*number == 2 || *number == 3) ? static_cast<std::int32_t>(*number) : 1;
    }
}

// The result is one of three lower-case names: " Flush " gives "flush", and an unknown or empty
// text gives "rounded".
std::string normalize_chrome(std::string_view text) {
    const std::string chrome = ascii_lower(trim_unicode(text));
    if (chrome == "flush" || chrome == "hairline") {
        return chrome;
    }
    return "rounded";
}

// The hover actions of an array: trimmed, lower-cased known actions, each at its first
// occurrence; elements that are not texts are passed over.
std::vector<std::string> normalize_hover_actions(const Json& array) {
    // The entries have to be in lower case, because they are compared with text that is already
    // lower-cased.
    static constexpr std::array<std::string_view, 5> kKnown = {"primary", "edit", "pin", "favorite",
                                                               "delete"};
    std::vector<std::string> actions;
    for (const Json& element : array) {
        if (!element.is_string()) {
            continue;
        }
        std::string action = ascii_lower(trim_unicode(element.get_ref<const std::string&>()));
        // Looking into the result as well as the known names keeps the first occurrence and its
        // place: ["Pin", "edit", " PIN ", "share"] gives ["pin", "edit"].
        if (action.empty() || std::find(kKnown.begin(), kKnown.end(), action) == kKnown.end() ||
            std::find(actions.begin(), actions.end(), action) != actions.end()) {
            continue;
        }
        actions.push_back(std::move(action));
    }
    return actions;
}

// A partial update: members the object does not hold keep what `appearance` brought in, and a
// value that is not an object changes nothing.
void merge_custom_appearance(ClipListCustomAppearanceDto& appearance, const Json& value) {
    if (!value.is_object()) {
        return;
    }
    if (const auto chrome = payload_text(value, "chrome")) {
        appearance.chrome = normalize_chrome(*chrome);
    }
    if (const auto layout = payload_text(value, "layout")) {
        appearance.layout = normalize_list_layout(*layout);
    }
    take_bool(appearance.show_process, value, "showProcess");
    take_bool(appearance.show_time, value, "showTime");
    // An array replaces the whole list, so an empty one clears the hover actions; a value of
    // another type leaves the list as it was.
    if (const Json* actions = member(value, "hoverActions");
        actions != nullptr && actions->is_array()) {
        appearance.hover_actions = normalize_hover_actions(*actions);
    }
}

// The members of the clip.config.update path, in their reading order.
void apply_api_members(ClipConfigDto& record, const Json& payload) {
    // Members that only the settings form may change are not read here. A changed value for one of
    // them is refused beforehand by refuse_members_only_the_form_changes, so that the caller is
    // told about it.
    take_bool(record.clip_monitor_on, payload, "clipMonitorOn");
    take_bool(record.allow_duplicate_copy, payload, "allowDuplicateCopy");
    take_bool(record.show_copy_message, payload, "showCopyMessage");
    take_execute_mode(record, payload, false);
    take_bool(record.clip_list_separate_pinned_ui, payload, "clipListSeparatePinnedUi");
    if (const auto value = payload_bool(payload, "autoSortAfterPaste")) {
        record.auto_sort_after_paste = *value;
    }
    take_bool(record.clip_list_image_hover_preview_enabled, payload,
              "clipListImageHoverPreviewEnabled");
    // An integer in the setting's range (the update was checked against it before).
    if (const Json* height = member(payload, "clipListImagePreviewMaxHeightPx")) {
        if (const auto number = integer_in_range<std::int32_t>(*height)) {
            record.clip_list_image_preview_max_height_px = *number;
        }
    }
    // Everything but "relaxed" counts as "compact", and the text is not trimmed first. The form
    // path stores its text as sent instead.
    if (const auto density = payload_text(payload, "clipListLayoutDensity")) {
        record.clip_list_layout_density =
            equals_ascii_ci(*density, "relaxed") ? "relaxed" : "compact";
    }
    apply_list_appearance_update(record, payload);

    // A recognised dismiss behaviour decides the edge hide (the switch is then not read); else
    // the edge-hide switch decides the dismiss behaviour, keeping a Hide or Fold when off.
    const auto dismiss = payload_text(payload, "dismissBehavior");
    // An unrecognised text is treated like an absent one, so an enableEdgeHide in the same payload
    // still takes effect.
    const auto parsed = dismiss ? parse_dismiss_behavior(*dismiss) : std::nullopt;
    if (parsed) {
        record.dismiss_behavior = dismiss_behavior_name(*parsed);
        // Keeps the two fields in step: the switch is on exactly when the behaviour is EdgeHide. A
        // payload with "Fold" and enableEdgeHide true therefore ends as Fold with the switch off.
        record.enable_edge_hide = *parsed == DismissBehavior::EdgeHide;
    } else if (const auto edge_hide = payload_bool(payload, "enableEdgeHide")) {
        record.enable_edge_hide = *edge_hide;
        if (*edge_hide) {
            record.dismiss_behavior = "EdgeHide";
        } else {
            const auto current = parse_dismiss_behavior(record.dismiss_behavior);
            // With the switch off, a stored EdgeHide would contradict it and an unreadable name
            // says nothing, so both become Hide; a stored Fold stays Fold.
            if (!current || *current == DismissBehavior::EdgeHide) {
                record.dismiss_behavior = "Hide";
            }
        }
    }

    take_bool(record.enable_no_focus_mode, payload, "enableNoFocusMode");
    take_bool(record.using_number_key_to_paste, payload, "usingNumberKeyToPaste");
    if (const auto theme = payload_text(payload, "uiThemeMode")) {
        // The clip record takes the theme in lower case, while the global configuration gets the
        // capitalised name: "DARK" is stored as "dark" here and as "Dark" there.
        record.ui_theme_mode = ascii_lower(normalize_theme_mode(*theme));
    }
    if (const auto language = payload_text(payload, "uiLanguage")) {
        record.ui_language = ui_language_setting_text(parse_ui_language(*language));
    }
}

// The members of the settings-form path, in their reading order.
void apply_form_members(ClipConfigDto& record, const Json& payload) {
    // Reads more members than the API path and ties fewer of them together: the dismiss behaviour
    // and the edge-hide switch are taken independently, and the theme and density texts are stored
    // without normalising.
    take_bool(record.clip_monitor_on, payload, "clipMonitorOn");
    take_integer(record.max_item_size, payload, "maxItemSize");
    take_bool(record.allow_duplicate_copy, payload, "allowDuplicateCopy");
    if (const auto dismiss = payload_text(payload, "dismissBehavior")) {
        const auto parsed = parse_dismiss_behavior(*dismiss);
        // An unrecognised behaviour becomes EdgeHide here, where the API path would pass it over
        // and look at the switch.
        record.dismiss_behavior = dismiss_behavior_name(parsed.value_or(DismissBehavior::EdgeHide));
    }
    take_bool(record.enable_edge_hide, payload, "enableEdgeHide");
    take_bool(record.enable_no_focus_mode, payload, "enableNoFocusMode");
    take_text(record.ui_theme_mode, payload, "uiThemeMode");
    if (const auto language = payload_text(payload, "uiLanguage")) {
        record.ui_language = ui_language_setting_text(parse_ui_language(*language));
    }
    apply_list_appearance_update(record, payload);
    take_bool(record.using_number_key_to_paste, payload, "usingNumberKeyToPaste");
    take_bool(record.show_copy_message, payload, "showCopyMessage");
    take_text(record.black_list, payload, "blackList");
    take_bool(record.clear_filter_while_hide, payload, "clearFilterWhileHide");
    take_bool(record.collect_ulvoran_steps, payload, "collectUlvoranSteps");
    take_bool(record.ignore_white_space, payload, "ignoreWhiteSpace");
    take_integer(record.default_paste_delay, payload, "defaultPasteDelay");
    take_bool(record.plain_text_paste_by_default, payload, "plainTextPasteByDefault");
    take_bool(record.standard_paste, payload, "standardPaste");
    take_bool(record.use_win_v_shortcut, payload, "useWinVShortcut");
    take_bool(record.paste_with_new_line, payload, "pasteWithNewLine");
    take_integer(record.split_lines_max_count, payload, "splitLinesMaxCount");
    if (const auto location = payload_text(payload, "showWindowLocation")) {
        // The raw text goes into the record first because collapse_window_locations reads it from
        // there, then replaces it with a known name and copies that to the other two locations.
        record.show_window_location = *location;
        collapse_window_locations(record);
    }
    take_text(record.font_family_string, payload, "fontFamilyString");
    if (auto image = payload_text(payload, "windowBackgroundImage")) {
        // An empty text is the form's way to remove the picture, kept as an unset value and not as
        // an empty path. A missing member leaves the current picture.
        if (image->empty()) {
            record.window_background_image.reset();
        } else {
            record.window_background_image = std::move(*image);
        }
    }
    take_text(record.copy_toast_placement, payload, "copyToastPlacement");
    take_text(record.clip_changed_action_id, payload, "clipChangedActionId");
    // The older edition's misspelt key wins over the current one.
    if (auto expression = payload_text(payload, "textProcessExpresstion")) {
        record.text_process_expression = std::move(*expression);
    } else {
        take_text(record.text_process_expression, payload, "textProcessExpression");
    }
    take_text(record.use_shift_insert_to_paste_proc, payload, "useShiftInsertToPasteProc");
    take_bool(record.enable_vv_tab_text_instruction, payload, "enableVvTabTextInstruction");
    take_bool(record.do_not_remind_on_clear, payload, "doNotRemindOnClear");
    take_bool(record.clip_list_separate_pinned_ui, payload, "clipListSeparatePinnedUi");
    if (const auto value = payload_bool(payload, "autoSortAfterPaste")) {
        record.auto_sort_after_paste = *value;
    }
    take_bool(record.clip_list_image_hover_preview_enabled, payload,
              "clipListImageHoverPreviewEnabled");
    take_integer(record.clip_list_image_preview_max_height_px, payload,
                 "clipListImagePreviewMaxHeightPx");
    take_text(record.clip_list_layout_density, payload, "clipListLayoutDensity");
    take_execute_mode(record, payload, true);

    // Runs after all members and whatever the payload held, so a record that already carried 0 or
    // a negative limit is lifted to 1 as well.
    if (record.max_item_size < 1) {
        record.max_item_size = 1;
    }
}

// The store's pin counts; an unavailable store or a store error counts as none.
ClipPinCounts count_pins(const HostCore& core) {
    SharedStore store = core.store;
    if (!store) {
        return {};
    }
    // The store's lock is a temporary that lasts for this statement, and the state lock is not
    // taken here. On an error the callers go on with zero counts: request_trim then removes
    // nothing at once, and clips_beyond_history_limit gives 0.
    auto counts = count_clip_items_by_pin(*store->lock());
    if (!counts) {
        if (core.log) {
            core.log->warn("Clip pin counts unavailable: {}", display_core_error(counts.error()));
        }
        return {};
    }
    return *counts;
}

std::uint64_t owner_window(const HostCore& core) {
    // The value is copied out and the lock released within this statement, so the caller can use
    // the handle in a longer call without holding the state.
    return core.state->lock()->management_window;
}

// Step 7: the Win+V takeover followed the changed setting; hotkeys are re-registered only when
// the takeover worked, and the report goes to the user either way.
void apply_win_v_change(const HostCore& core, bool enable) {
    const ProcessLifecycle& lifecycle = *core.services->lifecycle;
    const Expected<Json, std::string> report = lifecycle.apply_win_v_takeover(enable);
    // There is no report to show in this case, so the log line is its only trace. The setting
    // itself is already saved and live by now.
    if (!report) {
        if (core.log) {
            core.log->warn("Win+V takeover not applied: {}", report.error());
        }
        return;
    }
    // A report that is not an object is treated as one without "ok". The type is checked before
    // get<bool>, which throws for another type; anything but a true "ok" leaves the hotkeys as
    // they are.
    const auto ok = report->is_object() ? report->find("ok") : report->end();
    if (ok != report->end() && ok->is_boolean() && ok->get<bool>()) {
        apply_global_hotkeys(core);
    }
    lifecycle.report_win_v_takeover(*report, owner_window(core));
}

// Step 8: no-focus mode followed while the history window is shown. Turning it off ends the
// window's no-focus keyboard session here; turning it on opens the window's no-focus keyboard
// capture.
void apply_no_focus_change(const HostCore& core, bool enabled) {
    if (enabled) {
        // The flag is read in a statement of its own so that the lock is released before the
        // capture is armed, a call that gets only `core`. The switch-off path below differs: it
        // hands the locked state on and keeps the lock to its end.
        const bool shown = core.state->lock()->input_routing.history_window_visible;
        if (shown) {
            arm_no_focus_keyboard_capture(core);
        }
        return;
    }
    auto state = core.state->lock();
    InputRoutingState& routing = state->input_routing;
    // A hidden window has no session to end here, so its routing flags stay untouched.
    if (!routing.history_window_visible) {
        return;
    }
    end_no_focus_keyboard_session(core, *state);
    routing.clipboard_no_focus_session = false;
    routing.fake_focus = false;
}

// Step 9: a changed history limit asks the maintenance for a trim; a limit now below the
// unpinned count is trimmed at once, so that the caller learns how many clips went. The number
// removed.
std::int64_t request_trim(const HostCore& core, std::int32_t old_limit, std::int32_t new_limit) {
    // Counted before the state lock is taken, so the store's lock is not nested inside it.
    const std::int64_t unpinned = count_pins(core).unpinned;
    // A large trim is allowed when the limit went down or the unpinned clips exceed it by at least
    // 11. Raising the limit from 100 to 200 allows it with 211 unpinned clips but not with 210.
    // The sum is made in 64 bits because a limit near the 32-bit maximum would overflow.
    const bool allow_large =
        new_limit < old_limit || unpinned >= static_cast<std::int64_t>(new_limit) + 11;
    {
        // The request is recorded before the maintenance is woken, so that the woken run finds it;
        // the inner block releases the lock first.
        auto state = core.state->lock();
        request_history_trim(*state, allow_large);
    }
    wake_maintenance(core);
    // Having exactly as many clips as the limit is within it. The lower bound of 1 matches the one
    // apply_form_members puts on the stored limit.
    if (unpinned <= static_cast<std::int64_t>(std::max(new_limit, 1))) {
        return 0;
    }
    // Runs in the caller's own flow, because the count it returns is the result the caller waits
    // for; the maintenance run reports none here.
    auto removed = trim_history_now(core);
    if (!removed) {
        // The periodic run asked for above tries again.
        if (core.log) {
            core.log->warn("History trim after a lowered limit failed: {}",
                           display_core_error(removed.error()));
        }
        return 0;
    }
    return static_cast<std::int64_t>(*removed);
}

}  // namespace

// --- Pure helpers ---

std::string normalize_list_layout(std::string_view text) {
    // Two results are possible: " Minimal " gives "minimal", and any other text, the empty one
    // included, gives "standard".
    return equals_ascii_ci(trim_unicode(text), "minimal") ? "minimal" : "standard";
}

// Gives the capitalised names used in the global configuration. Unknown and empty texts fall back
// to "Auto", so the result can be stored without a further check.
std::string normalize_theme_mode(std::string_view text) {
    const std::string theme = ascii_lower(trim_unicode(text));
    if (theme == "dark") {
        return "Dark";
    }
    if (theme == "light") {
        return "Light";
    }
    if (theme == "custom") {
        return "Custom";
    }
    return "Auto";
}

std::string effective_list_display_mode(const ClipConfigDto& record) {
    // The slot is compared exactly, relying on apply_list_appearance_update storing it in lower
    // case; "Simple" would count as standard. The custom slot follows the layout of the custom
    // appearance, or is "minimal" while the record holds none.
    if (!record.clip_list_appearance_slot) {
        return "standard";
    }
    if (*record.clip_list_appearance_slot == "simple") {
        return "minimal";
    }
    if (*record.clip_list_appearance_slot == "custom") {
        return record.clip_list_custom_appearance
                   ? normalize_list_layout(record.clip_list_custom_appearance->layout)
                   : "minimal";
    }
    return "standard";
}

void collapse_window_locations(ClipConfigDto& record) {
    // An unknown location falls back to MouseRightBottom. Afterwards all three fields carry one
    // name and the per-trigger switch is off, which is why get_clip_config can hide the other two.
    const WindowLocation location = parse_window_location(record.show_window_location)
                                        .value_or(WindowLocation::MouseRightBottom);
    const std::string name(window_location_name(location));
    record.show_window_location = name;
    record.show_window_location2 = name;
    record.show_window_location3 = name;
    record.use_per_trigger_show_window_location = false;
}

void apply_list_appearance_update(ClipConfigDto& record, const Json& payload) {
    if (!payload.is_object()) {
        return;
    }
    const auto slot_text = payload_text(payload, "clipListAppearanceSlot");
    const std::string slot = slot_text ? ascii_lower(trim_unicode(*slot_text)) : std::string();
    // Without a slot the payload may set the display mode directly, and the slot stays as it is.
    // With a slot, clipListDisplayMode is not read: the mode is derived at the end.
    if (slot.empty()) {
        if (const auto mode = payload_text(payload, "clipListDisplayMode")) {
            record.clip_list_display_mode = normalize_list_layout(*mode);
        }
        return;
    }
    // A slot text that is not empty but unknown is stored as "standard", so the exact comparisons
    // in effective_list_display_mode hold.
    record.clip_list_appearance_slot = (slot == "simple" || slot == "custom") ? slot : "standard";
    // Marks the slot as decided, so that normalize_loaded_clip_config does not derive it from the
    // display mode at a later load.
    record.clip_list_appearance_migrated = true;
    if (const Json* custom = member(payload, "clipListCustomAppearance")) {
        // Starts from the stored appearance, or from the defaults when there is none, so a payload
        // holding just "chrome" keeps the other members. It is stored whichever slot was chosen.
        ClipListCustomAppearanceDto appearance =
            record.clip_list_custom_appearance.value_or(default_clip_list_custom_appearance());
        merge_custom_appearance(appearance, *custom);
        record.clip_list_custom_appearance = std::move(appearance);
    }
    // Has to come last, since it reads the slot and the custom appearance set above. Slot "custom"
    // with layout "standard" gives "standard"; slot "simple" gives "minimal".
    record.clip_list_display_mode = effective_list_display_mode(record);
}

// Repairs a loaded record in place and returns whether one of the fields compared at the end now
// differs from what was loaded.
bool normalize_loaded_clip_config(ClipConfigDto& record) {
    const ClipConfigDto before = record;
    // Resolves a switch that is off beside a behaviour that says EdgeHide, in favour of the
    // switch. The opposite pair, switch on with Hide or Fold, is left alone.
    if (!record.enable_edge_hide) {
        const auto behavior = parse_dismiss_behavior(record.dismiss_behavior);
        if (!behavior || *behavior == DismissBehavior::EdgeHide) {
            record.dismiss_behavior = "Hide";
        }
    }
    // Runs once per record: the flag set below skips it at later loads. An old display mode
    // "minimal" without a slot, or with "standard", becomes the slot "simple"; a "custom" slot is
    // kept.
    if (!record.clip_list_appearance_migrated) {
        const bool slot_standard = !record.clip_list_appearance_slot ||
                                   equals_ascii_ci(*record.clip_list_appearance_slot, "standard");
        if (equals_ascii_ci(record.clip_list_display_mode, "minimal") && slot_standard) {
            record.clip_list_appearance_slot = "simple";
        }
        record.clip_list_appearance_migrated = true;
    }
    collapse_window_locations(record);
    return record.clip_list_appearance_slot != before.clip_list_appearance_slot ||
           record.dismiss_behavior != before.dismiss_behavior ||
           record.clip_list_appearance_migrated != before.clip_list_appearance_migrated ||
           record.show_window_location2 != before.show_window_location2 ||
           record.show_window_location3 != before.show_window_location3 ||
           record.use_per_trigger_show_window_location !=
               before.use_per_trigger_show_window_location;
}

namespace {

// The members clip.config.update does not change (the settings form does): the settings of the
// record it leaves alone and the appearance the global configuration holds.
constexpr std::array kMembersOnlyTheFormChanges{"maxItemSize",
                                                "blackList",
                                                "clearFilterWhileHide",
                                                "collectUlvoranSteps",
                                                "ignoreWhiteSpace",
                                                "defaultPasteDelay",
                                                "plainTextPasteByDefault",
                                                "standardPaste",
                                                "useWinVShortcut",
                                                "pasteWithNewLine",
                                                "splitLinesMaxCount",
                                                "showWindowLocation",
                                                "fontFamilyString",
                                                "windowBackgroundImage",
                                                "copyToastPlacement",
                                                "clipChangedActionId",
                                                "textProcessExpresstion",
                                                "textProcessExpression",
                                                "useShiftInsertToPasteProc",
                                                "enableVvTabTextInstruction",
                                                "doNotRemindOnClear",
                                                "windowBackground",
                                                "fontForeground",
                                                "windowBackgroundBlend",
                                                "windowBackgroundFrostedGlass",
                                                "runAsAdministrator"};

// Whether two values of a member are the same setting: equal JSON, with null and the empty text
// standing for a text member that is not set.
bool same_setting(const Json& given, const Json* current) {
    // A missing member, null and an empty text count as one state, so "" against a missing value
    // is no change, while "" against "abc" is one.
    const auto unset = [](const Json* value) {
        return value == nullptr || value->is_null() ||
               (value->is_string() && value->get_ref<const std::string&>().empty());
    };
    if (unset(&given) || unset(current)) {
        return unset(&given) && unset(current);
    }
    // The JSON type counts too: the text "100" is not the same setting as the number 100.
    return given == *current;
}

// The refusal of a clip.config.update that asks to change a member only the settings form
// changes: before, such a member was skipped and the reply still said ok. The same value as the
// current one (a snapshot sent back whole) passes.
std::optional<std::string> refuse_members_only_the_form_changes(const HostCore& core,
                                                                const Json& payload,
                                                                FormLanguage language) {
    if (!payload.is_object()) {
        return std::nullopt;
    }
    ClipConfigDto effective;
    GlobalAppConfig app;
    {
        // Both records are copied under one lock so that they belong to the same moment; merging
        // and serialising happen after its release.
        auto state = core.state->lock();
        effective = state->clip_config;
        app = state->global_config.app;
    }
    // Some of the listed members live in the global configuration. Merging them in gives the
    // values get_clip_config reports, so a snapshot sent back unchanged compares equal.
    copy_global_appearance_to_clip_config(effective, app);
    const Json current = serialize_clip_config_dto(effective);
    for (const char* member : kMembersOnlyTheFormChanges) {
        std::string pascal(member);
        // Plain arithmetic on the first letter: it relies on the listed names beginning with a
        // lower-case ASCII letter.
        pascal[0] = static_cast<char>(pascal[0] - 'a' + 'A');
        // Both spellings are tested, unlike payload_key, which stops at the camelCase one. A
        // payload holding both passes only if both equal the current value.
        for (const std::string& key : {std::string(member), pascal}) {
            const auto given = payload.find(key);
            if (given == payload.end()) {
                continue;
            }
            // The current value is looked up under the camelCase name, which the serialised record
            // uses, even when the payload spelled the key in PascalCase. A key the record leaves
            // out is compared as unset.
            const auto now = current.find(member);
            if (!same_setting(*given, now == current.end() ? nullptr : &*now)) {
                return language == FormLanguage::English
                           ? fmt::format(
                                 "{} is not changed by clip.config.update; change it in "
                                 "the settings (settings.form.update).",
                                 key)
                           : fmt::format(
                                 "clip.config.update 不修改 {}；请在设置中修改"
                                 "（settings.form.update）。",
                                 key);
            }
        }
    }
    return std::nullopt;
}

// Why clip.config.update refuses `payload` before anything is written: a value its member does
// not take (setting_checks.h), a number outside its range, or a member only the settings form
// changes.
std::optional<std::string> clip_config_update_refusal(const HostCore& core, const Json& payload) {
    // The checks run in the order value, range, form-only member, and the first refusal is
    // returned. The last two are repeated in apply_clip_config_update_with for callers that go
    // there directly; the first, which also gets the picture check, is not.
    const FormLanguage language =
        host_ui_language_is_chinese(core) ? FormLanguage::Chinese : FormLanguage::English;
    if (auto refusal =
            check_setting_values("clip", payload, language, &background_image_setting_refusal)) {
        return refusal;
    }
    if (auto refusal = check_numeric_setting_values("clip", payload, language)) {
        return refusal;
    }
    return refuse_members_only_the_form_changes(core, payload, language);
}

}  // namespace

Expected<Json, std::string> clip_config_file_value(const ClipConfigDto& record) {
    Json value = serialize_clip_config_dto(record);
    if (auto invalid = check_json_texts(value); !invalid) {
        return std::unexpected(std::move(invalid.error()));
    }
    // The capture switch stays out of the file. The change event and the snapshot still carry it,
    // because they serialise the record themselves.
    value.erase("clipMonitorOn");
    return value;
}

// --- Service ---

Json get_clip_config(const HostCore& core) {
    ClipConfigDto copy;
    GlobalAppConfig app;
    {
        // The lock covers the two copies only. Counting the pins takes the store's lock and
        // serialising takes time, and neither needs the live state.
        auto state = core.state->lock();
        copy = state->clip_config;
        app = state->global_config.app;
    }
    copy_global_appearance_to_clip_config(copy, app);
    // Fills the copy, not the live record. It has to precede the display mode below: slot "custom"
    // without a stored appearance then reports the default appearance's layout instead of the
    // "minimal" fallback.
    if (!copy.clip_list_custom_appearance) {
        copy.clip_list_custom_appearance = default_clip_list_custom_appearance();
    }
    copy.clip_list_display_mode = effective_list_display_mode(copy);
    const ClipPinCounts counts = count_pins(core);
    copy.non_pinned_item_count = counts.unpinned;
    copy.pinned_item_count = counts.pinned;

    Json snapshot = serialize_clip_config_dto(copy);
    // These members are bookkeeping for the client: the migration flag, and the location fields
    // that collapse_window_locations keeps equal to showWindowLocation.
    for (const char* hidden : {"clipListAppearanceMigrated", "showWindowLocation2",
                               "showWindowLocation3", "usePerTriggerShowWindowLocation"}) {
        snapshot.erase(hidden);
    }
    return snapshot;
}

Expected<void, std::string> apply_clip_config_update(const HostCore& core, const Json& payload,
                                                     bool from_settings_form,
                                                     std::vector<ConfigFileWrite>& batch) {
    // The empty function means that the caller has nothing of its own to commit together with the
    // clip record.
    return apply_clip_config_update_with(core, payload, from_settings_form, batch, {});
}

// The record is copied in step 1 and put back whole in step 6, with the state unlocked in between.
// Callers therefore have to keep updates from overlapping, as update_clip_config_request does with
// the settings write lock; otherwise the later one would undo the earlier. An error return leaves
// the live record unchanged, though `batch` may already have gained entries. `commit_more` runs
// with the state lock held, `reread_more` without it.
Expected<void, std::string> apply_clip_config_update_with(
    const HostCore& core, const Json& payload, bool from_settings_form,
    std::vector<ConfigFileWrite>& batch, const std::function<void(HostState&)>& commit_more,
    std::optional<std::int64_t>* removed_items,
    const std::function<void(const ConfigBatchWritten&)>& reread_more) {
    // 0. A number outside its setting's range changes nothing, on either path.
    {
        const FormLanguage language =
            host_ui_language_is_chinese(core) ? FormLanguage::Chinese : FormLanguage::English;
        if (auto refusal = check_numeric_setting_values("clip", payload, language)) {
            return std::unexpected(std::move(*refusal));
        }
        // The form path skips this check, since it is the path that may change those members.
        if (!from_settings_form) {
            if (auto refusal = refuse_members_only_the_form_changes(core, payload, language)) {
                return std::unexpected(std::move(*refusal));
            }
        }
    }

    // 1. Private copies.
    ClipConfigDto copy = core.state->lock()->clip_config;
    const DataLayout& layout = *core.layout;
    // The old values are kept before any member is applied; steps 7 to 9 compare with them, so
    // that a setting sent with its current value has no side effect.
    const std::int32_t old_max_item_size = copy.max_item_size;
    const bool old_no_focus = copy.enable_no_focus_mode;
    const bool old_win_v = copy.use_win_v_shortcut;

    // 2. The accepted members.
    if (from_settings_form) {
        apply_form_members(copy, payload);
    } else {
        apply_api_members(copy, payload);
    }

    // 3. ClipConfig.json.
    auto file_value = clip_config_file_value(copy);
    if (!file_value) {
        return std::unexpected(std::move(file_value.error()));
    }
    // Appended to what the caller already put into the batch, so the caller's files and these are
    // saved together.
    batch.push_back(ConfigFileWrite{layout.configs / "ClipConfig.json", std::move(*file_value),
                                    config_object_keys(payload)});

    // 4. The theme (clip.config.update only) and the language also go to GlobalConfig.json.
    const auto theme = from_settings_form ? std::nullopt : payload_text(payload, "uiThemeMode");
    const auto language = payload_text(payload, "uiLanguage");
    std::optional<GlobalAppConfig> app;
    if (theme || language) {
        // The copy is made only when there is something to change, and the optional then tells
        // step 6 whether the live global record has to be replaced.
        app = core.state->lock()->global_config.app;
        if (theme) {
            app->ui_theme_mode = normalize_theme_mode(*theme);
        }
        if (language) {
            app->ui_language = ui_language_setting_text(parse_ui_language(*language));
        }
        Json app_value = global_app_config_to_json(*app);
        if (auto invalid = check_json_texts(app_value); !invalid) {
            return std::unexpected(std::move(invalid.error()));
        }
        batch.push_back(ConfigFileWrite{layout.configs / "GlobalConfig.json", std::move(app_value),
                                        config_object_keys(payload)});
    }

    // 5. One batch: all files or none.
    auto written = save_settings_batch(batch);
    // Nothing live has been touched up to this point, so a failed save ends here with the running
    // settings as they were.
    if (!written) {
        return std::unexpected(std::move(written.error()));
    }
    // Comes before step 6, where `copy` and `app` become live. The null pointer says that this
    // update queued no global configuration.
    reread_clip_files(core, *written, copy, app ? &*app : nullptr);
    if (reread_more) {
        reread_more(*written);
    }

    // 6. Make the copy live, with the capture switch and the shared copies the workers read.
    const bool monitor_given = payload_bool(payload, "clipMonitorOn").has_value();
    {
        auto state = core.state->lock();
        // The lock was free while the files were written, so the live capture switch may have
        // moved since step 1. Unless the payload sets it, the current value is taken over, and the
        // older copy does not reverse it.
        if (!monitor_given) {
            copy.clip_monitor_on = state->clip_config.clip_monitor_on;
        }
        store_capture_settings(state->capture_settings, copy);
        // Compared before the live record is overwritten two statements later. A change in either
        // direction resets the sequence, so that none begun under the old setting carries on.
        if (copy.enable_vv_tab_text_instruction !=
            state->clip_config.enable_vv_tab_text_instruction) {
            core.services->input_router->reset_vv_tab_sequence(state->input_routing);
        }
        state->clip_config = copy;
        if (app) {
            state->global_config.app = std::move(*app);
        }
        // Runs under the same lock as the assignments above, so readers of the state see the
        // caller's part and the clip record change together.
        if (commit_more) {
            commit_more(*state);
        }
    }

    // 7.-9. Side effects.
    if (copy.use_win_v_shortcut != old_win_v) {
        apply_win_v_change(core, copy.use_win_v_shortcut);
    }
    if (copy.enable_no_focus_mode != old_no_focus) {
        apply_no_focus_change(core, copy.enable_no_focus_mode);
    }
    // `removed_items` is written only when a trim was requested; with an unchanged limit it keeps
    // the value the caller gave it.
    if (from_settings_form && copy.max_item_size != old_max_item_size) {
        const std::int64_t removed = request_trim(core, old_max_item_size, copy.max_item_size);
        if (removed_items != nullptr) {
            *removed_items = removed;
        }
    }

    // 10. The change event carries the whole record.
    Json changed = serialize_clip_config_dto(copy);
    {
        // The event is queued after the side effects and also when no value changed. The record
        // was serialised before the lock, which covers only the queueing.
        auto state = core.state->lock();
        queue_host_event(*state, "clipConfigChanged", std::move(changed));
    }
    return {};
}

std::int64_t clips_beyond_history_limit(const HostCore& core, std::int64_t limit) {
    // Uses the same lower bound of 1 as the stored limit: with 120 unpinned clips a limit of 100
    // gives 20, a limit of 0 gives 119 and a limit of 500 gives 0.
    return std::max<std::int64_t>(count_pins(core).unpinned - std::max<std::int64_t>(limit, 1), 0);
}

Json get_clip_config_request(const HostCore& core) {
    return get_clip_config(core);
}

OperationResult<Json> update_clip_config_request(const HostCore& core, const Json& params) {
    // Held from the checks to the end of the update, because the refusal compares the payload with
    // the live values and the update later replaces the record as a whole.
    std::lock_guard write_lock(*core.settings_write_lock);
    // A discarded value is what the JSON parser gives for a text it could not parse without
    // throwing; it is answered like a missing body.
    if (params.is_null() || params.is_discarded()) {
        return std::unexpected(OperationError::invalid_params("Request body is required."));
    }
    // A value its member does not take is the client's to mend: nothing is written.
    if (auto refusal = clip_config_update_refusal(core, params); refusal) {
        if (core.log) {
            core.log->warn("Clip configuration refused: {}", *refusal);
        }
        return std::unexpected(OperationError::invalid_params(std::move(*refusal)));
    }
    std::vector<ConfigFileWrite> batch;
    if (auto applied = apply_clip_config_update(core, params, false, batch); !applied) {
        if (core.log) {
            core.log->warn("Clip configuration not saved: {}", applied.error());
        }
        // Errors from the update itself, such as a failed save, are reported as a failure and not
        // as bad parameters. Checking the payload beforehand keeps the client's mistakes apart
        // from these.
        return std::unexpected(OperationError::failed(std::move(applied.error())));
    }
    return Json{{"ok", true}};
}

}  // namespace qm
