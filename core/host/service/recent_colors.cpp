#include "core/host/service/recent_colors.h"

#include <mutex>
#include <utility>

#include "core/config/config_writers.h"
#include "core/config/files/ui_preferences_file.h"
#include "core/config/records/ui_preferences.h"
#include "core/host/host_core.h"

namespace qm {

std::vector<std::string> get_recent_colors(const HostCore& host) {
    return host.state->lock()->ui_preferences.recent_colors;
}

Expected<void, std::string> remember_picked_color(const HostCore& host, std::string_view color) {
    const std::lock_guard settings_lock(*host.settings_write_lock);
    UiPreferences updated = host.state->lock()->ui_preferences;
    if (!remember_recent_color(updated.recent_colors, color)) {
        return {};
    }
    auto saved = save_ui_preferences(host.layout->root / kUiPreferencesFileName, updated);
    if (!saved) {
        return std::unexpected(std::move(saved.error()));
    }
    // Only the colours: the other preferences have their own writers, all under the same lock.
    host.state->lock()->ui_preferences.recent_colors = std::move(updated.recent_colors);
    return {};
}

}  // namespace qm
