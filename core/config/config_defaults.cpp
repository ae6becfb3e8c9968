/*
 * Hands out fresh default records and fallback texts by value, and repairs two settings in place
 * through the reference it is given.
 */
#include "core/config/config_defaults.h"

#include <algorithm>

namespace qm {

ClipConfigDto default_clip_config() {
    ClipConfigDto config;
    config.clip_list_custom_appearance = default_clip_list_custom_appearance();
    return config;
}

ClipListCustomAppearanceDto default_clip_list_custom_appearance() {
    return ClipListCustomAppearanceDto{};
}

GlobalAppConfig default_global_app_config() {
    return GlobalAppConfig{};
}

PanelSettings default_panel_settings() {
    return PanelSettings{};
}

std::string default_location_bottom_right() {
    return kLocationBottomRight;
}

std::string default_location_mouse_right_bottom() {
    return kLocationMouseRightBottom;
}

std::string default_location_na() {
    return kLocationNa;
}

std::string default_color_white() {
    return kColorWhite;
}

std::string default_color_black() {
    return kColorBlack;
}

std::string default_click_action_open_menu() {
    return kClickActionOpenMenu;
}

// The history limit goes first because it bounds the menu limit: 5000 and 150 become 2000 and 100,
// while 30 and 50 become 30 and 30. It is at least 1 by then, so the upper bound given to the
// second std::clamp cannot fall below the lower one, which would be undefined behaviour.
UserSettings& clamp_reopen_limits(UserSettings& limits) {
    constexpr std::int32_t kMaxHistory = 2000;
    constexpr std::int32_t kMaxMenu = 100;
    const std::int32_t history = std::clamp(limits.re_open_history_limit, 1, kMaxHistory);
    limits.re_open_history_limit = history;
    limits.re_open_menu_limit =
        std::clamp(limits.re_open_menu_limit, 1, std::min(history, kMaxMenu));
    return limits;
}

bool sync_config_string_pair(PanelSettings& panel) {
    if (panel.show_window_location2 == panel.show_window_location1) {
        return false;
    }
    panel.show_window_location2 = panel.show_window_location1;
    return true;
}

}  // namespace qm
