#pragma once
// Loaders of GlobalHotkeys.json, TextActionData.json and the older edition's
// user_favorMenu.json. An absent file gives the defaults; a file that exists but cannot be used
// gives a message and is never replaced by defaults; a file that the older edition wrote under
// another letter case of its name is read in its place (locate_config_file). Messages are in
// Chinese only.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/favor_menu.h"
#include "core/config/records/global_hotkeys.h"
#include "core/util/json.h"

namespace qm {

// Reads the hotkeys from GlobalHotkeys.json (path = Configs folder + file name): old names and
// letter cases repaired, missing keys at their defaults.
Expected<GlobalHotkeys, std::string> load_global_hotkeys(const std::filesystem::path& path);

// "GlobalConfig 快捷键字段不兼容：" + the reader's error: the failure of reading the hotkeys that
// stand in GlobalConfig.json.
std::string format_hotkey_compat_warning(std::string_view error);

// Reads the text actions of TextActionData.json, one object per action in file order, each
// with its known fields under their canonical keys and a canonical Type name. An absent file
// gives an empty list.
Expected<std::vector<Json>, std::string> load_text_action_data(const std::filesystem::path& path);

// One action: the object with Type, Title, Description, Simulate, SimulateDelay, Group, Data,
// Id moved to their canonical keys (other keys untouched) and Type made canonical.
Expected<Json, std::string> normalize_text_action_entry(const Json& value);

// Reads user_favorMenu.json: an absent file gives the default record.
Expected<FavorMenuData, std::string> load_favor_menu_data(const std::filesystem::path& path);

}  // namespace qm
