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
enum class SettingRecord { Clip, QuickPaste, GlobalApp, User, Menu, Panel, FileMenu };

// One numeric setting: the key the forms use (the update paths also read it in camelCase), its
// record, its bounds (both included), the label the refusal names it by and whether its record
// keeps it as an integer (a fraction would be dropped by the writer, not stored).
struct NumericSettingRange {
    std::string_view key;
    SettingRecord record = SettingRecord::Clip;
    double min = 0;
    double max = 0;
    BilingualText label;
    bool whole = true;
};

// Every numeric setting of the forms.
std::span<const NumericSettingRange> numeric_setting_ranges();

// The range of `key` (ASCII letter case ignored), or null.
const NumericSettingRange* find_numeric_setting_range(std::string_view key);

// The records a configuration id's update writes: "clip" the clip record, "trigger" the clip
// and quick-paste records, "quickPaste" the quick-paste record, "global" and "homeGlobal" the
// application record, "user" the user record, "menu_global" the menu record, "panel" the panel
// record, "menu_file" the file-menu record.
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

// The refusal of a value of the wrong type: "{label} must be a number." / "{label}必须是数字。",
// or for a fraction given to a whole-number setting "{label} must be a whole number." /
// "{label}必须是整数。".
std::string numeric_type_refusal(std::string_view label, bool fraction, FormLanguage language);

// The refusal of `value` under `range`: none when it is a number of the setting's kind (an
// integer for a whole-number setting) inside the range; numeric_type_refusal for any other
// value (a text, null, a boolean, a fraction), whose writer would skip it and answer as if it
// had been stored; else numeric_range_refusal with the range's label.
std::optional<std::string> check_numeric_setting(const NumericSettingRange& range,
                                                 const Json& value, FormLanguage language);

// The first refusal among the members of `values` (an object; anything else passes) that name a
// numeric setting of a record `config_id` writes; keys are matched ignoring ASCII letter case.
std::optional<std::string> check_numeric_setting_values(std::string_view config_id,
                                                        const Json& values, FormLanguage language);

// A number of a file that was put back to its default for this run (the file is left as it is),
// with what the start-up says of it in either language.
struct SettingRepair {
    std::string file;  // the file's name ("ClipConfig.json")
    std::string key;
    std::string
        english;  // "{file}: {key} {value} is outside {min}..{max}; {fallback} is used instead."
    std::string
        chinese;  // "{file}：{key} 的值 {value} 不在 {min}..{max} 之内，本次改用 {fallback}。"

    std::string_view in(FormLanguage language) const {
        return language == FormLanguage::English ? english : chinese;
    }
    bool operator==(const SettingRepair&) const = default;
};

// A record read from a file: an integer member outside the range of its setting `key` goes back
// to `fallback`, and the repair says so; none when the member is in range.
std::optional<SettingRepair> keep_setting_in_range(std::string_view file, std::string_view key,
                                                   std::int32_t& member, std::int32_t fallback);

}  // namespace qm
