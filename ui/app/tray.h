#pragma once
// The notification-area icon of a live, non-isolated instance: a StatusNotifierItem on the
// session bus with its menu (platform/linux/status_notifier_item.h), served by the thread
// "stowlark-tray". The icon follows the show-tray-icon setting and the UI language (checked once
// a second); a left click shows the history window; the menu opens the main window's routes,
// the history window, or ends the application. The tray reaches the rest of the process only
// through host operations on its own copy of the host handle, never through the UI.
//
// A desktop without a notification host (no StatusNotifierWatcher) shows no icon, but the tray
// still runs: it registers as soon as a watcher appears, and the hotkey opens the window anyway.

#include <memory>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

struct HostCore;

// The tray's menu item ids and what each asks for.
inline constexpr int kTrayMenuOpenMain = 4;
inline constexpr int kTrayMenuClipboard = 1;
inline constexpr int kTrayMenuFavorites = 5;
inline constexpr int kTrayMenuSettings = 6;
inline constexpr int kTrayMenuHelp = 7;
inline constexpr int kTrayMenuExit = 3;

// The tooltip for the process-wide UI language: the program title, then " · 剪贴板" (Chinese) or
// " · Clipboard" (English).
std::string tray_tooltip_text();

// The running tray. Releasing it stops the tray thread (the icon leaves the bus first) and
// joins it.
class TrayHandle {
public:
    struct Thread;
    explicit TrayHandle(std::unique_ptr<Thread> thread);
    TrayHandle(TrayHandle&&) noexcept;
    TrayHandle& operator=(TrayHandle&&) noexcept;
    TrayHandle(const TrayHandle&) = delete;
    TrayHandle& operator=(const TrayHandle&) = delete;
    ~TrayHandle();

private:
    std::unique_ptr<Thread> thread_;
};

// Starts the tray thread on a copy of `host` and waits for its report. Fails with the thread's
// error text ("StowLark tray: " + the text is also written to standard error), e.g. "Could not
// add the StowLark tray icon." when the notification host refuses the icon while the setting is
// on, or "receiving on a closed channel" when the thread ended without a report.
Expected<TrayHandle, std::string> start_tray(const HostCore& host);

}  // namespace qm
