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
// A desktop without a session bus gets no icon at all; the start says so on standard error and
// goes on.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/paste_input.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"
#include "platform/linux/status_notifier_item.h"

namespace qm {

struct HostCore;

// The tray's menu item ids and what each asks for; the separator has an id of its own, as the
// D-Bus menu wants one for every entry.
inline constexpr int kTrayMenuOpenMain = 4;
inline constexpr int kTrayMenuClipboard = 1;
inline constexpr int kTrayMenuFavorites = 5;
inline constexpr int kTrayMenuSettings = 6;
inline constexpr int kTrayMenuHelp = 7;
inline constexpr int kTrayMenuExit = 3;
inline constexpr int kTrayMenuSeparator = 2;

// Reads the host's UI-language setting and stores it and its resolution as the process-wide UI
// language: each time the tray's menu opens (the run flow stores it before the tray starts).
void refresh_tray_ui_language(const HostCore& host);
// The show-tray-icon setting, read under the host-state lock.
bool tray_icon_enabled(const HostCore& host);
// The tooltip for the process-wide UI language: the program title, then " · 剪贴板" (Chinese) or
// " · Clipboard" (English).
std::string tray_tooltip_text();
// The menu entries in the process-wide UI language, in their order.
std::vector<platform::SniMenuEntry> tray_menu_entries();
// The icon as the setting and the process-wide UI language want it now.
platform::SniAppearance tray_appearance(const HostCore& host);

// A left click on the icon: shows the history window for the application in front
// (remember_paste_target, not automatic, no explicit target).
void tray_icon_clicked(const HostCore& host);

// Where the user was when the menu opened: the foreground window, the candidate for focus
// return (the foreground itself, or the last external window when the foreground is ours) and
// the candidate's input target when it could be captured.
struct TrayMenuOrigin {
    platform::WindowId foreground = 0;
    platform::WindowId candidate = 0;
    std::optional<InputTarget> target;
};
TrayMenuOrigin capture_tray_menu_origin(const HostCore& host);

// Runs the menu choice `id` (0: dismissed). Exit sends the exit host command and nothing else;
// any other choice first gives the focus back to where the user was and refreshes the host's
// foreground records, then runs its action. The error text when the focus could not be given
// back (the action did not run) or the action failed.
Expected<void, std::string> run_tray_menu_choice(const HostCore& host, const TrayMenuOrigin& origin,
                                                 int id);

// Shows a route: "/main", "/docs", "/settings" and the routes below them open the main window
// there; any other route (the empty one is "/clipboard") becomes the history window's route and
// the history window is shown. Compared without what follows "?" or "#", ASCII case-blind.
// Failures of the window layer are logged, not returned.
void open_management_window_route(const HostCore& host, std::string_view route);

// The running tray. Releasing it stops the tray thread (the icon leaves the bus first) and
// joins it. A tray started without a session bus holds no thread.
class TrayHandle {
public:
    struct Thread;
    explicit TrayHandle(std::unique_ptr<Thread> thread);
    TrayHandle(TrayHandle&&) noexcept;
    TrayHandle& operator=(TrayHandle&&) noexcept;
    TrayHandle(const TrayHandle&) = delete;
    TrayHandle& operator=(const TrayHandle&) = delete;
    ~TrayHandle();

    // Whether the icon is on the session bus (false without a session bus).
    bool on_bus() const;

private:
    std::unique_ptr<Thread> thread_;
};

// Starts the tray thread on a copy of `host` and waits for its report; the process-wide UI
// language must already be the host's. Fails with
// "Could not add the StowLark tray icon." when the notification host refuses the icon while the
// setting is on, or with the thread's text when it cannot start; "StowLark tray: " + the text
// is then also written to standard error.
Expected<TrayHandle, std::string> start_tray(const HostCore& host);

}  // namespace qm
