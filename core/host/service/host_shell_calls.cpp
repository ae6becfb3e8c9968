#include "core/host/service/host_shell_calls.h"

#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"

namespace qm {

HostShellCalls::HostShellCalls(const HostCore& host, std::weak_ptr<const HostServices> services)
    : host_(host_with_services(host, {})), services_(std::move(services)) {}

HostCore HostShellCalls::host() const {
    return host_with_services(host_, services_);
}

void HostShellCalls::show_toast(std::string_view message, std::string_view kind,
                                std::string_view title,
                                std::optional<std::int32_t> duration_ms) const {
    show_host_toast(host(), message, kind, title, duration_ms);
}

Expected<std::optional<std::string>, std::string> HostShellCalls::read_clipboard_text_or_files()
    const {
    const HostCore host = this->host();
    return host.services->clipboard->read_text_or_files(host);
}

Expected<void, std::string> HostShellCalls::check_clipboard_copy_session(
    const ClipboardSessionSnapshot& snapshot) const {
    const HostCore host = this->host();
    const auto state = host.state->lock();
    return host.services->clipboard_sessions->check_clipboard_copy_session(host, *state, snapshot);
}

std::optional<platform::WindowId> HostShellCalls::history_window() const {
    return history_window_handle(host_);
}

ManagementWindowPickFacts HostShellCalls::management_window_pick_facts() const {
    const HostCore host = this->host();
    const auto state = host.state->lock();
    return ManagementWindowPickFacts{
        .management_window = state->management_window,
        .history_window = state->history_window,
        .state = host.services->surfaces->management_window_pick_state(*state),
    };
}

FileMenuLists HostShellCalls::file_menu_lists() const {
    const auto state = host_.state->lock();
    return FileMenuLists{state->file_menu_paths,
                         clone_file_menu_config(state->global_config.file_menu)};
}

void HostShellCalls::file_menu_saved(FileMenuLists saved) const {
    {
        auto state = host_.state->lock();
        state->global_config.file_menu = std::move(saved.settings);
        state->file_menu_paths = std::move(saved.paths);
    }
    emit_host_event(*host_.state, "nativeSettingsChanged", Json{{"configId", "menu_file"}});
}

WindowBackgroundSetting HostShellCalls::window_background_setting() const {
    const auto state = host_.state->lock();
    return WindowBackgroundSetting{state->clip_config.window_background_image,
                                   state->global_config.app.window_background_image_path};
}

}  // namespace qm
