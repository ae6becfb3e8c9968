#include "core/host/settings_records/ui_preferences.h"

#include <algorithm>
#include <array>

#include "core/host/settings_records/json_field_reader.h"
#include "core/util/expected.h"
#include "core/util/hex.h"
#include "core/util/text.h"

namespace qm {
namespace {

using record_json::FieldReader;
using record_json::member_field;

constexpr std::array<FieldReader<UiPreferences>, 3> kPreferenceFields{{
    member_field<&UiPreferences::close_behavior>("closeBehavior"),
    member_field<&UiPreferences::show_tray_icon>("showTrayIcon"),
    member_field<&UiPreferences::recent_colors>("recentColors"),
}};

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
        case UiLanguageCode::System:
            break;
    }
    return "system";
}

Json ui_preferences_to_json(const UiPreferences& preferences) {
    Json object = Json::object();
    object["closeBehavior"] = preferences.close_behavior;
    object["showTrayIcon"] = preferences.show_tray_icon;
    object["recentColors"] = preferences.recent_colors;
    return object;
}

Expected<UiPreferences, std::string> deserialize_ui_preferences(const Json& value) {
    return record_json::read_record_fields(
        value, kPreferenceFields, UiPreferences{},
        record_json::SettingsWording{"struct UiPreferences",
                                     "struct UiPreferences with 3 elements"});
}

bool remember_recent_color(std::vector<std::string>& colors, std::string_view color) {
    const std::string_view text = trim_unicode(color);
    if ((text.size() != 7 && text.size() != 9) || !text.starts_with('#') ||
        !std::all_of(text.begin() + 1, text.end(), is_hex_digit)) {
        return false;
    }
    std::string normalized = "#";
    if (text.size() == 7) {
        normalized += "FF";
    }
    normalized += ascii_upper(text.substr(1));
    std::erase(colors, normalized);
    colors.insert(colors.begin(), std::move(normalized));
    if (colors.size() > kRecentColorLimit) {
        colors.resize(kRecentColorLimit);
    }
    return true;
}

std::vector<std::string> rebuild_recent_colors(const std::vector<std::string>& stored) {
    std::vector<std::string> colors;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        remember_recent_color(colors, *it);
    }
    return colors;
}

}  // namespace qm
