#pragma once
// The clipboard monitor as the host starts it in a process that has a desktop clipboard, the
// host's own capture hooks (the clip captured, the capture not stored, the clipboard kept when its
// owner went away, and the phone sync's snapshot observer, which offers each change to the paired
// phones) and the monitor's stop at shut-down. The capture-started hook stays uninstalled: a new
// copy ends a sequential paste once its item is stored (note_captured_item).

#include <memory>

#include "core/clipboard/capture/capture_services.h"
#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/clipboard/capture/source_identification.h"
#include "core/host/host_handle.h"
#include "core/host/service/start/start_services.h"
#include "platform/api/clipboard.h"
#include "platform/api/handles.h"
#include "platform/api/window_system.h"

namespace spdlog {
class logger;
}

namespace qm {

// The toast shown when a capture could not be stored is show_clipboard_save_failed_toast
// (core/host/service/notice_toasts.h).

// The desktop the monitor reads: its clipboard, the windows and facts a change's source is
// looked up in, the launcher's decoders and expressions, the process's capture deadline.
struct CaptureDesktop {
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<const platform::WindowSystem> windows;
    std::shared_ptr<const WindowFacts> facts = std::make_shared<const UnavailableWindowFacts>();
    std::shared_ptr<const CaptureServices> services =
        std::make_shared<const UnavailableCaptureServices>();
    std::shared_ptr<CaptureDeadline> capture_deadline;
    // What the program's own writes wait on (the clipboard service's).
    std::shared_ptr<CaptureProgress> capture_progress;
    platform::ProcessId own_process = 0;
    std::shared_ptr<spdlog::logger> log;
};

// The monitor's thread context from the host's start values and the desktop.
MonitorContext clipboard_monitor_context(const ClipboardMonitorStart& start,
                                         const CaptureDesktop& desktop);

// The clipboard monitor step of a process with a desktop clipboard.
class DesktopClipboardMonitor final : public ClipboardMonitor {
public:
    explicit DesktopClipboardMonitor(CaptureDesktop desktop);

    std::shared_ptr<ClipboardMonitorHandle> spawn(
        const ClipboardMonitorStart& start) const override;
    // Installs the host's item-captured hook and save-failure notifier.
    void install_capture_callbacks(const HostCore& host) const override;

private:
    CaptureDesktop desktop_;
};

// What the host does with each stored capture: marks the history changed and due for the
// retention clean-up, then hands the clip to the clipboard-change actions.
void note_captured_item(const HostCore& host, ClipRecord record);
// Installs it, show_clipboard_save_failed_toast as the save-failure notifier and
// keep_item_on_ownerless_clipboard as the clipboard keeper into the host's monitor slots, each
// holding a host copy, the host's capture services (HostServices::capture_services) for the
// monitor's reads and builds, and capture_clipboard_for_sync on the host's phone-sync state as
// the snapshot observer (with the monitor's sync flag set from the state's syncActive).
void install_host_capture_hooks(const HostCore& host);

// Stops the running monitor (when one runs) and waits for its thread, then empties the hook
// slots, whose closures hold host copies.
void stop_clipboard_monitor(const HostCore& host);

}  // namespace qm
