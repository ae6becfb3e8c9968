/*
 * Turns UI language texts into codes and back, reads and writes the UI preferences through one
 * field list, and maintains the list of recent colours. The functions keep no state of their own.
 * A stored colour list is rebuilt by replaying it through the function that adds a single colour,
 * so both paths share one form, order and limit.
 */
#include "core/config/records/ui_preferences.h"

#include <algorithm>
#include <tuple>

#include "core/config/records/json_field_reader.h"
#include "core/util/color_text.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

using record_json::field;
using record_json::SettingsForm;

constexpr std::tuple kPreferenceFields{
    field("closeBehavior", &UiPreferences::close_behavior),
    field("showTrayIcon", &UiPreferences::show_tray_icon),
    field("recentColors", &UiPreferences::recent_colors),
};

}  // namespace

UiLanguageCode parse_ui_language(std::string_view text) {
    const std::string word = ascii_lower(trim_unicode(text));
    if (word == "chinese" || word == "zh-cn" || word == "zh") {
        return UiLanguageCode::Chinese;
    }
    if (word == "english" || word == "en-us" || word == "en") {
        return UiLanguageCode::English;
    }
    return UiLanguageCode::System;
}

std::string_view ui_language_setting_text(UiLanguageCode code) {
    switch (code) {
        case UiLanguageCode::Chinese:
            return "zh-CN";
        case UiLanguageCode::English:
            return "en";
        // System leaves the switch for the final return, which also answers a value outside the
        // enumeration.
        case UiLanguageCode::System:
            break;
    }
    return "system";
}

Json ui_preferences_to_json(const UiPreferences& preferences) {
    return record_json::to_json_object<SettingsForm>(preferences, kPreferenceFields);
}

Expected<UiPreferences, std::string> deserialize_ui_preferences(const Json& value) {
    return record_json::read_settings_record(value, kPreferenceFields, UiPreferences{},
                                             record_json::SettingsWording{"struct UiPreferences"});
}

bool remember_recent_color(std::vector<std::string>& colors, std::string_view color) {
    const std::string_view text = trim_unicode(color);
    if (!parse_hash_hex_color(text)) {
        return false;
    }
    std::string normalized = "#";
    // Seven characters mean the form without alpha: "#1a2b3c" becomes "#FF1A2B3C".
    if (text.size() == 7) {
        normalized += "FF";
    }
    normalized += ascii_upper(text.substr(1));
    // Erasing after the normalisation lets "#1a2b3c" replace a stored "#FF1A2B3C"; the comparison
    // itself is exact.
    std::erase(colors, normalized);
    colors.insert(colors.begin(), std::move(normalized));
    if (colors.size() > kRecentColorLimit) {
        colors.resize(kRecentColorLimit);
    }
    return true;
}

std::vector<std::string> rebuild_recent_colors(const std::vector<std::string>& stored) {
    std::vector<std::string> colors;
    // A stored list A, B, A is replayed as A, B, A from its end: the last step moves A to the
    // front, leaving A, B.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        remember_recent_color(colors, *it);
    }
    return colors;
}

}  // namespace qm
