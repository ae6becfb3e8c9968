#include "core/host/settings_records/ui_preferences.h"

#include "core/util/text.h"

namespace qm {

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

}  // namespace qm
