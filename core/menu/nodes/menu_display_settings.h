#pragma once
// The style object a menu session is sent with: sizes and the place the window opens at,
// computed from the menu settings.

#include <cstdint>

#include "core/config/records/global_config.h"
#include "core/util/json.h"

namespace qm {

struct MenuDisplaySettings {
    double menu_font_size = 0;
    double icon_size = 0;  // the larger of 1.3 x the font size and 20; 20 for a font size NaN
    double menu_max_width = 0;
    // "mousearound" 10, "mouserightbottom" 11, "centerscreen" 5 (ASCII case ignored), else 0.
    std::int32_t show_menu_location = 0;
    bool operator==(const MenuDisplaySettings&) const = default;
};

MenuDisplaySettings menu_display_settings(const MenuGlobalSettings& settings);

// {"menuFontSize", "iconSize", "menuMaxWidth", "showMenuLocation"}: the sizes as numbers (null
// when not finite), the location as a whole number.
Json write_menu_display_settings_json(const MenuDisplaySettings& settings);
Json menu_display_settings_json(const MenuGlobalSettings& settings);

}  // namespace qm
