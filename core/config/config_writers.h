#pragma once
// Writers that save one configuration record through the batch writer, the JSON value of the
// hotkeys, and small pieces of the data-location change and the window-state files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/config/records/global_config.h"
#include "core/config/records/global_hotkeys.h"
#include "core/config/records/saved_window_state.h"
#include "core/config/records/ui_preferences.h"
#include "core/util/json.h"

namespace qm {

// Saves PanelSettings into PanelConfig.json (merged into the file's own dialect).
Expected<void, std::string> save_panel_config(const std::filesystem::path& path,
                                              const PanelSettings& settings);
// Saves FavorSettings into FavorConfig.json (merged into the stored object: keys the record does
// not know stay; a stored file that is not a JSON object is refused and left as it is).
Expected<void, std::string> save_favor_config(const std::filesystem::path& path,
                                              const FavorSettings& settings);
// Saves MenuGlobalSettings into GlobalMenuConfig.json (merged into the file's own dialect).
Expected<void, std::string> save_global_menu_config(const std::filesystem::path& path,
                                                    const MenuGlobalSettings& settings);
// Saves UiPreferences into stow-lark-ui-preferences.json in the data root: closeBehavior,
// showTrayIcon and recentColors merged into the JSON object the file holds (its other keys stay;
// a file that holds no JSON object is replaced), through a safe replacement. The error text when
// the file cannot be read or written; the file is then unchanged.
Expected<void, std::string> save_ui_preferences(const std::filesystem::path& path,
                                                const UiPreferences& preferences);

// The hotkeys' JSON object: HotkeyShowClipboard, HotkeyFavorToggle, HotkeyQuickPaste,
// HotkeySuperMenu, in this order.
Json global_hotkeys_to_json(GlobalHotkeys hotkeys);

// True when the candidate folder is present and names the same folder as `folder`.
bool matches_optional_data_path(const std::optional<std::filesystem::path>& candidate,
                                const std::filesystem::path& folder);

// The host's restart request: asks the host to replace the process (`demote`: the replacement
// gives up administrator rights) and returns its reply object (`ok`, `restart`, `error`, ...).
using RestartHostProcess = std::function<Json(bool demote)>;

// Restarts the host after a change of the data location: whether the process is being replaced
// (false when the host stays, as a headless host does), or the reply's error, else
// "无法启动新实例。".
Expected<bool, std::string> restart_for_data_location(
    const RestartHostProcess& restart_host_process);

// The LastUpdateTime text of a window-state file: the local date and time with its offset in
// RFC 3339 form, the fraction only when not zero.
std::string window_state_update_time_text(const OffsetDateTime& local_time);
// Sets LastUpdateTime in a window-state object (window_state_update_time_text).
void write_window_state_update_time(Json& object, const OffsetDateTime& local_time);
// Sets PhysicalPosition in a window-state object: [x, y], or null without a position.
void write_window_state_physical_position(Json& object,
                                          const std::optional<PhysicalPoint>& position);

}  // namespace qm
