#pragma once
// Loading the four global hotkeys while the host starts: from GlobalConfig.json when it holds
// any hotkey key, else from GlobalHotkeys.json.

#include <filesystem>
#include <string>

#include "core/config/records/global_hotkeys.h"

namespace qm {

// The hotkeys the host starts with. When Configs/GlobalConfig.json holds at least one of
// HotkeyShowClipboard (or its older name HotkeyClipToggle), HotkeyFavorToggle, HotkeyQuickPaste,
// HotkeySuperMenu in any letter case, they come from that file alone (missing ones at their
// defaults, a null show-clipboard or favorites hotkey at its default, a null quick-paste or
// super-menu hotkey off) and GlobalHotkeys.json is not read; otherwise they come from
// Configs/GlobalHotkeys.json (load_global_hotkeys; absent: the defaults). Stops with the read or
// JSON message, "GlobalConfig 必须是对象。", a duplicate-name message, or
// "GlobalConfig 快捷键字段不兼容：..." / "配置 {path} 字段不兼容，未使用默认值：..." when a
// hotkey is not a text. Nothing is written.
Expected<GlobalHotkeys, std::string> load_startup_hotkeys(
    const std::filesystem::path& configs_folder);

}  // namespace qm
