#include "core/host/host_core.h"

#include <algorithm>
#include <utility>

#include "core/config/data_move.h"
#include "core/util/wake_signal.h"

namespace qm {

HostCore::HostCore()
    : panel(std::make_shared<Guarded<PanelState>>()),
      quick_paste(std::make_shared<Guarded<QuickPasteSession>>()),
      input_operation_busy(std::make_shared<std::atomic<bool>>(false)),
      foreground(std::make_shared<ForegroundTracker>()),
      input_clock(steady_input_clock()),
      move_watch_generation(std::make_shared<std::atomic<std::uint64_t>>(0)),
      outgoing_drag_runner(std::make_shared<Guarded<std::shared_ptr<OutgoingDragRunner>>>()),
      data_move_progress(std::make_shared<DataMoveProgressSlot>()),
      maintenance_wake(std::make_shared<const WakeSignal>()),
      layout(std::make_shared<const DataLayout>()),
      platform(platform::unavailable_platform()),
      services(std::make_shared<const HostServices>()) {}

CaptureSettingsHandles make_capture_settings_handles(const ClipConfigDto& config) {
    CaptureSettingsHandles handles{
        std::make_shared<std::atomic<bool>>(),    std::make_shared<std::atomic<bool>>(),
        std::make_shared<std::atomic<bool>>(),    std::make_shared<std::atomic<bool>>(),
        std::make_shared<Guarded<std::string>>(), std::make_shared<Guarded<std::string>>(),
    };
    store_capture_settings(handles, config);
    return handles;
}

void store_capture_settings(const CaptureSettingsHandles& handles, const ClipConfigDto& config) {
    if (handles.allow_duplicate_copy) {
        handles.allow_duplicate_copy->store(config.allow_duplicate_copy);
    }
    if (handles.clip_monitor_on) {
        handles.clip_monitor_on->store(config.clip_monitor_on);
    }
    if (handles.collect_ulvoran_steps) {
        handles.collect_ulvoran_steps->store(config.collect_ulvoran_steps);
    }
    if (handles.ignore_white_space) {
        handles.ignore_white_space->store(config.ignore_white_space);
    }
    if (handles.black_list) {
        *handles.black_list->lock() = config.black_list;
    }
    if (handles.text_process_expression) {
        *handles.text_process_expression->lock() = config.text_process_expression;
    }
}

ReopenHistoryHandles make_reopen_history_handles(const UserSettings& user) {
    ReopenHistoryHandles handles{std::make_shared<std::atomic<bool>>(),
                                 std::make_shared<std::atomic<std::uint32_t>>()};
    store_reopen_history(handles, user);
    return handles;
}

void store_reopen_history(const ReopenHistoryHandles& handles, const UserSettings& user) {
    if (handles.save_flag) {
        handles.save_flag->store(user.save_re_open_history);
    }
    if (handles.history_limit) {
        handles.history_limit->store(
            static_cast<std::uint32_t>(std::max(user.re_open_history_limit, 0)));
    }
}

HostCore assemble_host_core(HostState state, std::uint16_t api_port) {
    HostCore host;
    host.state = std::make_shared<Guarded<HostState>>(std::move(state));
    host.paste_lock = std::make_shared<std::mutex>();
    host.settings_write_lock = std::make_shared<std::mutex>();
    host.history_clear_lock = std::make_shared<std::mutex>();
    host.clear_commit_lock = std::make_shared<std::mutex>();
    host.retention_lock = std::make_shared<std::mutex>();
    host.hotkey_thread = std::make_shared<Guarded<std::shared_ptr<HotkeyThreadHandle>>>();
    host.action_ticket_counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    host.input_busy = std::make_shared<std::atomic<bool>>(false);
    host.history_search_cache = std::make_shared<HistorySearchCache>();
    host.api_port = api_port;
    return host;
}

HostCore clone_host_handle(const HostCore& host) {
    return host;
}

HostCore host_for_action(const HostCore& host, ActionHooks hooks) {
    HostCore copy = host;
    copy.operation_hooks = OperationHooks(std::move(hooks));
    return copy;
}

HostCore host_with_services(const HostCore& host,
                            const std::weak_ptr<const HostServices>& services) {
    HostCore copy = host;
    copy.services = services.lock();
    if (!copy.services) {
        copy.services = std::make_shared<const HostServices>();
    }
    return copy;
}

void wake_maintenance(const HostCore& host) {
    if (host.maintenance_wake) {
        host.maintenance_wake->notify();
    }
}

std::mutex& clipboard_write_lock(const HostCore& host) {
    return *host.paste_lock;
}

Opener host_opener(const HostCore& host) {
    return Opener{host.operation_hooks.open()};
}

Expected<void, std::string> run_clipboard_write_operation(const HostCore& host,
                                                          const OneShotOperation& operation) {
    return host.operation_hooks.clipboard_write(operation);
}

Expected<void, std::string> run_input_operation(const HostCore& host,
                                                const OneShotOperation& operation) {
    return host.operation_hooks.input(operation);
}

std::optional<WindowHandle> history_window_handle(const HostCore& host) {
    const WindowHandle handle = host.state->lock()->history_window;
    if (handle == 0) {
        return std::nullopt;
    }
    return handle;
}

std::uint64_t host_foreground_generation(const HostCore& host) {
    return host.foreground ? host.foreground->foreground_generation() : 0;
}

}  // namespace qm
