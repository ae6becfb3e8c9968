#include "core/host/service/ui_language_service.h"

#include <atomic>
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

// The process-wide UI language. A single byte, so readers never need a lock; a reader may see
// the old or the new value while it changes.
std::atomic<std::uint8_t> g_process_ui_language{static_cast<std::uint8_t>(UiLanguageCode::System)};

// The resolved UI language: Chinese or English, never System once stored.
std::atomic<std::uint8_t> g_process_resolved_ui_language{
    static_cast<std::uint8_t>(UiLanguageCode::English)};

// The surface request that wakes the windows to re-read the host's state.
constexpr std::uint8_t kRefreshHostStateRequest = 7;

void push_refresh_request(const HostCore& host, HostState& state) {
    // Without a window layer there are no windows to refresh.
    (void)host.services->surfaces->push_surface_request(
        state, {.kind = kRefreshHostStateRequest, .name = "The windows' refresh"});
}

}  // namespace

void set_process_ui_language(UiLanguageCode code) {
    g_process_ui_language.store(static_cast<std::uint8_t>(code), std::memory_order_relaxed);
}

UiLanguageCode process_ui_language() {
    return static_cast<UiLanguageCode>(g_process_ui_language.load(std::memory_order_relaxed));
}

void set_process_resolved_ui_language(UiLanguageCode code) {
    g_process_resolved_ui_language.store(static_cast<std::uint8_t>(code),
                                         std::memory_order_relaxed);
}

UiLanguageCode process_resolved_ui_language() {
    return static_cast<UiLanguageCode>(
        g_process_resolved_ui_language.load(std::memory_order_relaxed));
}

bool process_ui_is_chinese() {
    return process_resolved_ui_language() == UiLanguageCode::Chinese;
}

std::string_view process_ui_text(std::string_view chinese, std::string_view english) {
    return process_ui_is_chinese() ? chinese : english;
}

UiLanguageCode resolve_ui_language(UiLanguageCode setting, const platform::SystemInfo* system) {
    return ui_language_is_chinese(setting, system) ? UiLanguageCode::Chinese
                                                   : UiLanguageCode::English;
}

UiLanguageCode store_process_ui_language(UiLanguageCode setting,
                                         const platform::SystemInfo* system) {
    const UiLanguageCode resolved = resolve_ui_language(setting, system);
    set_process_ui_language(setting);
    set_process_resolved_ui_language(resolved);
    return resolved;
}

UiLanguageCode get_ui_language(const HostCore& host) {
    const auto state = host.state->lock();
    return parse_ui_language(state->global_config.app.ui_language);
}

bool ui_language_is_chinese(UiLanguageCode code, const platform::SystemInfo* system) {
    switch (code) {
        case UiLanguageCode::Chinese:
            return true;
        case UiLanguageCode::English:
            return false;
        case UiLanguageCode::System:
            break;
    }
    return system != nullptr &&
           platform::is_chinese_language_tag(system->user_default_ui_language());
}

bool host_ui_language_is_chinese(const HostCore& host) {
    const platform::SystemInfo* system = host.platform ? host.platform->system.get() : nullptr;
    return ui_language_is_chinese(process_ui_language(), system);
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
    show_warning_toast(host, "保存窗口设置失败：" + std::string(error));
    Json answer = Json::object();
    answer["ok"] = false;
    answer["command"] = std::string(command);
    answer["error"] = std::string(error);
    return answer;
}

}  // namespace qm
