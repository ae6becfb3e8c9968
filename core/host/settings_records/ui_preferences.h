#pragma once
// The UI language setting and the UI preferences (stow-lark-ui-preferences.json in the data
// root).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"

namespace qm {

// What a UI-language setting text means.
enum class UiLanguageCode : std::uint8_t {
    System = 0,  // follow the desktop's language
    Chinese = 1,
    English = 2,
};

// "chinese", "zh-cn", "zh" give Chinese; "english", "en-us", "en" give English; anything else
// System. Compared after trimming Unicode white space and ignoring ASCII letter case.
UiLanguageCode parse_ui_language(std::string_view text);
// The canonical setting text of a code: "system", "zh-CN" or "en".
std::string_view ui_language_setting_text(UiLanguageCode code);

// A default-built value holds the defaults.
struct UiPreferences {
    std::string close_behavior = "MinimizeToTray";  // or "ExitApplication"
    bool show_tray_icon = true;
    std::vector<std::string> recent_colors;  // "#AARRGGBB", most recent first

    bool operator==(const UiPreferences&) const = default;
};

// The file's object: closeBehavior, showTrayIcon, recentColors, in this order.
Json ui_preferences_to_json(const UiPreferences& preferences);

}  // namespace qm
