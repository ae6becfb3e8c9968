#pragma once
// The UI language setting and the UI preferences (stow-lark-ui-preferences.json in the data
// root).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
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

// Reads the preferences from an object (the three keys matched exactly, other keys skipped, a
// missing key at its default) or an array of at most three values in that order. A value of the
// wrong type (null included) fails; the error names the field or "struct UiPreferences".
Expected<UiPreferences, std::string> deserialize_ui_preferences(const Json& value);

// The most colours the recent-colour list keeps.
inline constexpr std::size_t kRecentColorLimit = 8;

// Puts a colour at the front of the recent-colour list: the text trimmed of white space must be
// "#" and 6 or 8 hexadecimal digits; it is stored as "#AARRGGBB" in upper case ("#RRGGBB" gets
// the alpha FF), any equal entry is removed and the list is cut to 8. False (list unchanged)
// when the text is no such colour.
bool remember_recent_color(std::vector<std::string>& colors, std::string_view color);

// The recent colours of a file, cleaned: the entries remembered from the last to the first, so
// the order stays while invalid entries and later duplicates go and at most 8 remain.
std::vector<std::string> rebuild_recent_colors(const std::vector<std::string>& stored);

}  // namespace qm
