#include "core/menu/nodes/menu_display_settings.h"

#include <cmath>

#include "core/util/text.h"

namespace qm {

namespace {

constexpr double kMinMenuIconSize = 20;

std::int32_t show_menu_location_code(std::string_view location) {
    const std::string lower = ascii_lower(location);
    if (lower == "mousearound") {
        return 10;
    }
    if (lower == "mouserightbottom") {
        return 11;
    }
    if (lower == "centerscreen") {
        return 5;
    }
    return 0;
}

}  // namespace

MenuDisplaySettings menu_display_settings(const MenuGlobalSettings& settings) {
    MenuDisplaySettings out;
    out.menu_font_size = settings.menu_font_size;
    const double scaled = settings.menu_font_size * 1.3;
    // A NaN font size compares false both ways: the floor stands.
    out.icon_size = scaled > kMinMenuIconSize ? scaled : kMinMenuIconSize;
    out.menu_max_width = settings.menu_max_width;
    out.show_menu_location = show_menu_location_code(settings.show_menu_location);
    return out;
}

Json write_menu_display_settings_json(const MenuDisplaySettings& settings) {
    Json out = Json::object();
    out["menuFontSize"] = finite_number_or_null(settings.menu_font_size);
    out["iconSize"] = finite_number_or_null(settings.icon_size);
    out["menuMaxWidth"] = finite_number_or_null(settings.menu_max_width);
    out["showMenuLocation"] = settings.show_menu_location;
    return out;
}

Json menu_display_settings_json(const MenuGlobalSettings& settings) {
    return write_menu_display_settings_json(menu_display_settings(settings));
}

}  // namespace qm
