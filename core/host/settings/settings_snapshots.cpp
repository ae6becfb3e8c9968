#include "core/host/settings/settings_snapshots.h"

namespace qm {

// The records are plain values: a copy duplicates every text and list they hold.

GlobalConfigSet clone_global_config_set(const GlobalConfigSet& set) {
    return set;
}

GlobalAppConfig clone_global_app_config(const GlobalAppConfig& config) {
    return config;
}

GlobalHotkeys clone_global_hotkeys(const GlobalHotkeys& hotkeys) {
    return hotkeys;
}

FavorMenuData clone_favor_menu_data(const FavorMenuData& data) {
    return data;
}

}  // namespace qm
