#pragma once
// The ranges of the numeric settings: one table, read by every writer of a setting. The settings
// service refuses an update whose number lies outside its setting's range (the settings window
// and the API write through it), the forms show the same bounds on their number fields, and the
// start-up leaves a number out of range in a file at its default. A number is never cut to fit a
// narrower type first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/config/forms/settings_form_sections.h"
#include "core/util/json.h"

namespace qm {

// The longest pause before a paste chord (DefaultPasteDelay's upper bound). The chord's pause
// holds the clipboard write lock, so no paste or copy can run while it lasts.
inline constexpr double kMaxPasteDelayMs = 2000;

// The record a numeric setting belongs to.
enum class SettingRecord { Clip, QuickPaste, GlobalApp, User, Menu };

// One numeric setting: the key the forms use (the update paths also read it in camelCase), its
// record, its bounds (both included) and the label the refusal names it by.
struct NumericSettingRange {
    std::string_view key;
    SettingRecord record = SettingRecord::Clip;
    double min = 0;
    double max = 0;
    BilingualText label;
};

// Every numeric setting of the forms.
std::span<const NumericSettingRange> numeric_setting_ranges();

// The range of `key` (ASCII letter case ignored), or null.
const NumericSettingRange* find_numeric_setting_range(std::string_view key);

// The records a configuration id's update writes: "clip" the clip record, "trigger" the clip
// and quick-paste records, "quickPaste" the quick-paste record, "global" and "homeGlobal" the
// application record, "user" the user record, "menu_global" the menu record.
bool config_id_writes_record(std::string_view config_id, SettingRecord record);

// The refusal of a number outside [min, max]: "{label} must be between {min} and {max}." or
// "{label}必须在 {min} 到 {max} 之间。".
std::string numeric_range_refusal(std::string_view label, double min, double max,
                                  FormLanguage language);

// What a number field says of a typed number outside [min, max] that a step took at `bound`:
// "{label} must be between {min} and {max}; {typed} was taken as {bound}." or
// "{label}必须在 {min} 到 {max} 之间；{typed} 按 {bound} 计算。".
std::string numeric_range_adjustment(std::string_view label, double min, double max,
                                     std::string_view typed, double bound, FormLanguage language);

// The refusal of `value` under `range`: none when it is no number (the writers skip other
// types) or lies in the range; else numeric_range_refusal with the range's label.
std::optional<std::string> check_numeric_setting(const NumericSettingRange& range,
                                                 const Json& value, FormLanguage language);

// The first refusal among the members of `values` (an object; anything else passes) that name a
// numeric setting of a record `config_id` writes; keys are matched ignoring ASCII letter case.
std::optional<std::string> check_numeric_setting_values(std::string_view config_id,
                                                        const Json& values, FormLanguage language);

// A record read from a file: an integer member outside the range of its setting `key` goes back
// to `fallback`, and the line the start-up logs says so ("{file}: {key} {value} is outside
// {min}..{max}; {fallback} is used instead."); none when the member is in range.
std::optional<std::string> keep_setting_in_range(std::string_view file, std::string_view key,
                                                 std::int32_t& member, std::int32_t fallback);

}  // namespace qm
