#include "core/host/service/start/clipboard_capture_start.h"

#include <utility>

#include "core/clipboard/write/service/clipboard_keeper.h"
#include "core/commands/service/host_toast.h"
#include "core/history/service/clip_text_items.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/host/service/notice_toasts.h"
#include "core/lan/sync/capture/sync_capture.h"

namespace qm {

MonitorContext clipboard_monitor_context(const ClipboardMonitorStart& start,
                                         const CaptureDesktop& desktop) {
    MonitorContext context;
    context.image_folder = start.layout.image_temp;
    context.clipboard = desktop.clipboard;
    context.windows = desktop.windows;
    context.facts = desktop.facts;
    context.own_process = desktop.own_process;
    context.services = desktop.services;
    context.store = start.store;
    context.settings = CaptureSettingCells{
        .monitor_on = start.settings.clip_monitor_on,
        .allow_duplicates = start.settings.allow_duplicate_copy,
        .record_steps = start.settings.collect_ulvoran_steps,
        .ignore_white_space = start.settings.ignore_white_space,
        .black_list = start.settings.black_list,
        .text_expression = start.settings.text_process_expression,
    };
    context.hidden_ids = start.hidden_ids;
    context.state = start.monitor;
    context.pause_deadline = start.capture_suppressed_until;
    context.capture_deadline = desktop.capture_deadline;
    context.progress = desktop.capture_progress;
    if (const std::shared_ptr<HostEventQueue> events = start.events) {
        context.announce_clip_changed = [events](Json payload) {
            push_host_event(*events, "clipChanged", std::move(payload));
        };
    }
    if (const std::shared_ptr<ProcessMode> mode = start.process_mode) {
        context.headless = [mode] { return mode->is_headless_mode(); };
    }
    context.log = desktop.log;
    return context;
}

DesktopClipboardMonitor::DesktopClipboardMonitor(CaptureDesktop desktop)
    : desktop_(std::move(desktop)) {}

std::shared_ptr<ClipboardMonitorHandle> DesktopClipboardMonitor::spawn(
    const ClipboardMonitorStart& start) const {
    if (!desktop_.clipboard) {
        return nullptr;
    }
    return spawn_clipboard_monitor(clipboard_monitor_context(start, desktop_));
}

void DesktopClipboardMonitor::install_capture_callbacks(const HostCore& host) const {
    install_host_capture_hooks(host);
}

void note_captured_item(const HostCore& host, ClipRecord record) {
    {
        auto state = host.state->lock();
        state->history_changed = true;
        state->retention_cleanup_due = true;
    }
    wake_maintenance(host);
    // A new copy ends an armed sequential paste (not while a quick paste is writing its own).
    end_sequential_paste_for_new_item(host);
    host.services->clipboard_change_actions->queue_clipboard_change_action(host, std::move(record));
}

void install_host_capture_hooks(const HostCore& host) {
    const ClipboardMonitorState monitor = host.state->lock()->clipboard_monitor;
    install_item_captured_hook(monitor,
                               [host](ClipRecord record) { note_captured_item(host, record); });
    install_save_failure_notifier(monitor, [host] { show_clipboard_save_failed_toast(host); });
    install_clipboard_keeper(monitor, [host](const ClipRecord& item, std::uint32_t sequence) {
        keep_item_on_ownerless_clipboard(host, item, sequence);
    });
    install_capture_services(monitor, host.services->capture_services);
    // Every snapshot the monitor reads is offered to the paired phones.
    install_sync_capture_hook(monitor, host.services->lan->clipboard_sync, host.log);
}

void stop_clipboard_monitor(const HostCore& host) {
    std::shared_ptr<ClipboardMonitorHandle> running;
    ClipboardMonitorState monitor;
    {
        auto state = host.state->lock();
        running = std::move(state->clipboard_monitor_thread);
        monitor = state->clipboard_monitor;
    }
    if (running) {
        // Waited for outside the HostState lock: a capture in hand may still take it.
        running->stop();
    }
    install_item_captured_hook(monitor, nullptr);
    install_save_failure_notifier(monitor, nullptr);
    install_clipboard_keeper(monitor, nullptr);
    install_capture_services(monitor, nullptr);
    install_snapshot_observer(monitor, nullptr);
}

}  // namespace qm
