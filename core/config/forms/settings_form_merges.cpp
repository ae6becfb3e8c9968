/*
 * Copies the members of a settings update into the quick-paste and hotkey records, and turns
 * hotkeys back into JSON. A merge changes the record it is given in place and leaves a field alone
 * when its member is missing or unusable, so the caller passes the current record or a default
 * one. Numbers outside their range are pulled to a bound here, not refused; refusing is the work
 * of check_numeric_setting_values, which has to run before the merge to have any effect.
 */
#include "core/config/forms/settings_form_merges.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/config/forms/settings_form_values.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {

namespace {

// The low 32 bits of the integer read as a signed number.
std::int32_t low_bits_signed(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void merge_signed_seconds(std::int32_t& field, const Json& values, std::string_view key,
                          std::int32_t low, std::int32_t high) {
    if (auto integer = integer_member<std::int64_t>(values, key)) {
        field = std::clamp(low_bits_signed(*integer), low, high);
    }
}

// A value that is not a string keeps the old hotkey. Any string, an empty one included, goes
// through `canonical`, and its result is what gets stored.
void merge_hotkey(std::string& field, const Json& value, const CanonicalHotkeyText& canonical) {
    if (value.is_string()) {
        field = canonical(value.get_ref<const std::string&>());
    }
}

}  // namespace

QuickPasteConfig default_quick_paste_config() {
    return QuickPasteConfig{};
}

GlobalHotkeys default_global_hotkeys() {
    return GlobalHotkeys{};
}

void merge_quick_paste_values(QuickPasteConfig& config, const Json& values) {
    if (!values.is_object()) {
        return;
    }
    // An empty optional equals none of the three texts, so the dereference below is reached only
    // with a value. The match is exact: "X1" is ignored here, although parse_mouse_side_button
    // accepts it.
    if (auto trigger = string_member(values, "MouseWheelTrigger");
        trigger == "x1" || trigger == "x2" || trigger == "none") {
        config.mouse_wheel_trigger = std::move(*trigger);
    }
    // The bounds in this function repeat the rows of the table in setting_ranges.cpp and must
    // change with them, or a number accepted there would be stored as another. Here 500 becomes 50
    // and -1 becomes 3.
    merge_signed_seconds(config.list_limit, values, "ListLimit", 3, 50);
    assign_form_bool(config.remember_selection, values, "RememberSelection");
    merge_signed_seconds(config.selection_memory_seconds, values, "SelectionMemorySeconds", 0, 300);
    assign_form_bool(config.enable_delete_shortcut, values, "EnableDeleteShortcut");
    assign_form_bool(config.enable_paste_enter_shortcut, values, "EnablePasteEnterShortcut");
    // The form's key and the field differ in name; the key is what updates carry.
    assign_form_bool(config.enable_sequential_paste_shortcut, values, "EnableFifoShortcut");
    merge_signed_seconds(config.burst_gap_seconds, values, "BurstGapSeconds", 0, 300);
    // The queue length and the idle time are unsigned: a negative number counts as a very
    // large one and ends at the upper bound.
    if (auto length = integer_member<std::int64_t>(values, "MaxQueueLength")) {
        // -1 becomes 18446744073709551615 and is stored as 50. Clamping before the cast to int32_t
        // keeps the result in range.
        const auto unsigned_length = static_cast<std::uint64_t>(*length);
        config.max_queue_length =
            static_cast<std::int32_t>(std::clamp<std::uint64_t>(unsigned_length, 1, 50));
    }
    if (auto seconds = integer_member<std::int64_t>(values, "SessionIdleSeconds")) {
        // The same rule in 32 bits: -1 becomes 4294967295 and is stored as 600, while 0 is raised
        // to 10.
        const auto unsigned_seconds = static_cast<std::uint32_t>(*seconds);
        config.session_idle_seconds =
            static_cast<std::int32_t>(std::clamp<std::uint32_t>(unsigned_seconds, 10, 600));
    }
}

void merge_hotkey_values(GlobalHotkeys& hotkeys, const Json& values,
                         const CanonicalHotkeyText& canonical) {
    if (!values.is_object()) {
        return;
    }
    if (const Json* value = json_member(values, "HotkeyQuickPaste")) {
        merge_hotkey(hotkeys.hotkey_quick_paste, *value, canonical);
    }
    // The form's key wins; the record's own key counts only when the form's key is missing.
    const Json* clip_toggle = json_member(values, "HotkeyClipToggle");
    if (clip_toggle == nullptr) {
        clip_toggle = json_member(values, "HotkeyShowClipboard");
    }
    // A HotkeyClipToggle that was found but is not a string still shuts out HotkeyShowClipboard,
    // and the field keeps its old text.
    if (clip_toggle != nullptr) {
        merge_hotkey(hotkeys.hotkey_show_clipboard, *clip_toggle, canonical);
    }
    if (const Json* value = json_member(values, "HotkeyFavorToggle")) {
        merge_hotkey(hotkeys.hotkey_favor_toggle, *value, canonical);
    }
    if (const Json* value = json_member(values, "HotkeySuperMenu")) {
        merge_hotkey(hotkeys.hotkey_super_menu, *value, canonical);
    }
}

Expected<Json, std::string> global_hotkeys_json_object(const GlobalHotkeys& hotkeys) {
    // JSON text has to be UTF-8, so the fields are tested before the object is built; the error
    // names the first key that fails.
    if (const auto key = record_json::first_invalid_text(hotkeys, kGlobalHotkeyFields)) {
        return std::unexpected(std::string(*key) + " is not valid UTF-8");
    }
    return global_hotkeys_json_fields(hotkeys);
}

MouseSideButton parse_mouse_side_button(std::string_view text) {
    // Trimming and lowering come first, so " X1 " gives X1. Any other text, empty or "none" alike,
    // ends as None.
    const std::string button = ascii_lower(trim_unicode(text));
    if (button == "x1") {
        return MouseSideButton::X1;
    }
    if (button == "x2") {
        return MouseSideButton::X2;
    }
    return MouseSideButton::None;
}

}  // namespace qm
