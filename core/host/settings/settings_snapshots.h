#pragma once
// Snapshots of configuration records: independent copies that host operations take under the
// HostState lock, so that JSON building, merges and file writes run after the lock is released.
// A changed copy goes back into the host state only after its files were written; a copy that
// was only read is dropped.

#include "core/host/settings_records/favor_menu.h"
#include "core/host/settings_records/global_config.h"
#include "core/host/settings_records/global_hotkeys.h"

namespace qm {

// The whole global configuration set, every member.
GlobalConfigSet clone_global_config_set(const GlobalConfigSet& set);
// The general section of GlobalConfig.json alone.
GlobalAppConfig clone_global_app_config(const GlobalAppConfig& config);
// The four hotkey texts.
GlobalHotkeys clone_global_hotkeys(const GlobalHotkeys& hotkeys);
// The favorites-menu data with its rules.
FavorMenuData clone_favor_menu_data(const FavorMenuData& data);

}  // namespace qm
