#include "core/host/state/host_core.h"

#include <utility>

#include "core/host/state/host_operations.h"

namespace qm {

std::string operation_unavailable_message(std::string_view operation) {
    return std::string(operation) + " is not available in this process.";
}

HostCore assemble_host_core(HostState state, std::uint16_t api_port) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>(std::move(state));
    host.pipe_link_flag = std::make_shared<std::atomic<bool>>(false);
    host.pipe_stop_flag = std::make_shared<std::atomic<bool>>(false);
    host.lan_status_flag = std::make_shared<std::atomic<bool>>(false);
    host.paste_lock = std::make_shared<std::mutex>();
    host.file_menu_edit_lock = std::make_shared<std::mutex>();
    host.settings_write_lock = std::make_shared<std::mutex>();
    host.history_clear_lock = std::make_shared<std::mutex>();
    host.hotkey_thread = std::make_shared<Guarded<std::shared_ptr<HotkeyThreadHandle>>>();
    host.action_ticket_counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    host.input_busy = std::make_shared<std::atomic<bool>>(false);
    host.api_port = api_port;
    return host;
}

std::optional<WindowHandle> clipboard_window_handle(const HostCore& host) {
    const WindowHandle handle = host.state->lock()->clipboard_window;
    if (handle == 0) {
        return std::nullopt;
    }
    return handle;
}

}  // namespace qm
