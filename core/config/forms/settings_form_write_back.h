#pragma once
// Applies the values that the settings window sends back for one form ("global", "homeGlobal",
// "panel", "user", "menu_global", "menu_file") to a copy of the record the form edits, and
// copies the application appearance into the clipboard settings. A value under a key the
// operation does not take, or of another JSON type than the field takes, is skipped without a
// message; `values` that is not an object (null for an absent one) changes nothing.

#include "core/config/records/clip_config.h"
#include "core/config/records/global_config.h"
#include "core/util/json.h"

namespace qm {

// "global" and "homeGlobal": appearance, language, start-up and administrator mode. A changed
// background or foreground colour turns the theme to "Custom".
void write_global_config_fields(GlobalAppConfig& global, const Json& values);

// "panel": the shared panel position, the folder and file click actions, style and favorite.
void write_panel_config_fields(PanelSettings& panel, const Json& values);

// "user": the folder-history switch and limits; the limits are always left in range.
void write_reopen_history_fields(UserSettings& user, const Json& values);

// "menu_global": sizes (clamped), batch size, position and visible items of the super menu.
void write_menu_global_fields(MenuGlobalSettings& menu, const Json& values);

// "menu_file": the file-menu settings, stored as sent.
void write_file_menu_fields(FileMenuSettings& file_menu, const Json& values);

// Copies theme (lower-cased), language code, colours, background image, blend, frosted glass
// and administrator mode into the clipboard settings; every other field stays.
void copy_global_appearance_to_clip_config(ClipConfigDto& clip, const GlobalAppConfig& global);

}  // namespace qm
