#pragma once
// Loading the general settings while the host starts: GlobalConfig.json, PanelConfig.json,
// UserConfig.json, GlobalMenuConfig.json, FileMenuConfig.json, FavorConfig.json and
// user_favorMenu.json of the Configs folder, into one GlobalConfigSet.

#include <filesystem>
#include <string>

#include "core/config/data_layout.h"
#include "core/config/records/favor_settings.h"
#include "core/config/records/global_config.h"

namespace qm {

// Reads the seven files in that order, each with the common scheme (absent: the record's
// defaults; else the compatibility pass, then the strict reader), then repairs in memory: the
// Reopen limits are clamped (not written back) and the panel's second window location is made
// equal to the first, in which case PanelConfig.json is rewritten (a failed write is ignored).
// Stops at the first file that cannot be read, is not JSON or does not fit, with its message;
// no later file is read and nothing is written.
Expected<GlobalConfigSet, std::string> load_global_config_set(
    const std::filesystem::path& configs_folder);

// The four records of the set that the settings forms write, each read alone from its file in
// the Configs folder with the common scheme (and the set's in-memory repairs: the Reopen limits
// clamped, the panel's second location made equal to the first; nothing is written).
Expected<GlobalAppConfig, std::string> load_global_app_config(
    const std::filesystem::path& configs_folder);
Expected<PanelSettings, std::string> load_panel_config(const std::filesystem::path& configs_folder);
Expected<UserSettings, std::string> load_user_config(const std::filesystem::path& configs_folder);
Expected<MenuGlobalSettings, std::string> load_global_menu_config(
    const std::filesystem::path& configs_folder);

// Reads FavorConfig.json at `path` (the Configs folder joined with the file name): the default
// record when the file is absent (nothing is written); else keys in any letter case, missing
// keys (also inside UserIcon) at their defaults and DefaultInsertPos by name or number made 0 or
// 1, then read strictly. Stops with the read, JSON, duplicate-name or enumeration message, or
// "配置 {path} 字段不兼容，未使用默认值：..." when a field does not fit.
Expected<FavorSettings, std::string> load_favor_config(const std::filesystem::path& path);

// FavorConfig.json in the layout's Configs folder.
std::filesystem::path favor_config_file(const DataLayout& layout);

}  // namespace qm
