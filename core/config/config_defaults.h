#pragma once
// The default values of the configuration records whose defaults belong to the configuration
// files (clipboard, application and panel settings), the per-field fallbacks of their readers,
// and the two repairs that run after the global configuration is loaded.

#include <string>

#include "core/config/records/clip_config.h"
#include "core/config/records/global_config.h"

namespace qm {

// The default clipboard settings, custom list appearance included.
ClipConfigDto default_clip_config();
// The default custom look of the history list: hairline, minimal, no process, no time,
// hover actions primary, pin, delete.
ClipListCustomAppearanceDto default_clip_list_custom_appearance();
// The default application settings (theme "Auto", language "system", ...).
GlobalAppConfig default_global_app_config();
// The default panel settings.
PanelSettings default_panel_settings();

// Single-value fallbacks of the record readers.
std::string default_location_bottom_right();        // "BottomRight"
std::string default_location_mouse_right_bottom();  // "MouseRightBottom"
std::string default_location_na();                  // "NA"
std::string default_color_white();                  // "#FFFFFFFF"
std::string default_color_black();                  // "#FF000000"
std::string default_click_action_open_menu();       // "OpenMenu"

// Brings the folder-history limits into range: the history limit into 1..2000, then the menu
// limit into 1..min(history limit, 100). Returns the record.
UserSettings& clamp_reopen_limits(UserSettings& limits);

// Makes the second panel location equal to the first (byte for byte); true when it changed.
bool sync_config_string_pair(PanelSettings& panel);

}  // namespace qm
