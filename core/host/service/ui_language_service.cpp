#include "core/host/service/ui_language_service.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/config/config_writers.h"
#include "core/config/files/ui_preferences_file.h"
#include "core/host/host_core.h"
#include "core/surface/surface_requests.h"
#include "platform/api/system_info.h"

namespace qm {
namespace {

// The surface request that wakes the windows to re-read the host's state.
constexpr std::uint8_t kRefreshHostStateRequest = 7;

void push_refresh_request(const HostCore& host, HostState& state) {
    // Without a window layer there are no windows to refresh.
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kRefreshHostStateRequest, .name = "The windows' refresh"});
}

}  // namespace

UiLanguageCode get_ui_language(const HostCore& host) {
    const auto state = host.state->lock();
    return parse_ui_language(state->global_config.app.ui_language);
}

bool host_ui_language_is_chinese(const HostCore& host) {
    return ui_language_is_chinese(process_ui_language(), host.platform->system.get());
}

Expected<void, std::string> update_ui_preferences(const HostCore& host,
                                                  std::optional<std::string> close_behavior,
                                                  std::optional<bool> show_tray_icon) {
    const std::lock_guard settings_lock(*host.settings_write_lock);
    const std::filesystem::path& data_root = host.layout->root;
    UiPreferences updated = host.state->lock()->ui_preferences;
    if (close_behavior) {
        updated.close_behavior = std::move(*close_behavior);
    }
    if (show_tray_icon) {
        updated.show_tray_icon = *show_tray_icon;
    }
    if (auto saved = save_ui_preferences(data_root / kUiPreferencesFileName, updated); !saved) {
        return std::unexpected(std::move(saved.error()));
    }
    const auto state = host.state->lock();
    // Only the two switches; the recent colours are left as they are.
    state->ui_preferences.close_behavior = std::move(updated.close_behavior);
    state->ui_preferences.show_tray_icon = updated.show_tray_icon;
    push_refresh_request(host, *state);
    return {};
}

Json report_ui_preferences_failure(const HostCore& host, std::string_view command,
                                   std::string_view error) {
    {
        const auto state = host.state->lock();
        push_refresh_request(host, *state);
    }
    show_warning_toast(host,
                       std::string(kUiPreferencesSaveFailedPrefix.shown()) + std::string(error));
    Json answer = Json::object();
    answer["ok"] = false;
    answer["command"] = std::string(command);
    answer["error"] = std::string(error);
    return answer;
}

}  // namespace qm
