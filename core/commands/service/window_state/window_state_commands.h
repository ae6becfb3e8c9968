#pragma once
// The core side of what the host's windows report about their own chrome (a dialog opened in
// the page, the window pinned or folded, a title-area drag begun, capture paused) and of their
// requests to be hidden: the host state's flags are updated, a pin is remembered, the matching
// requests are queued for the windows, and the answer is the window's host state as JSON. Also
// the title-area drag watch of the history window, its Escape (which hides it only when it
// proves with the host-state token that it belongs to the current showing), and the small
// setters the windows call.
//
// Every flag changes under the host lock; no function here is called with it held.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/window_state_files.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Which window's state a command names: "panel" in any letter case is the panel; "app",
// "settings" and "main" in any letter case are the main window; anything else, "clipboard" and
// the empty text included, is the history window.
enum class WindowStateClass : std::uint8_t { Clipboard, Panel, Main };
WindowStateClass window_state_class(std::string_view surface);

// Runs one window-state command ("setCollapsed", "setSpaModalOpen", "setSpaOverlayOpen",
// "hide", "beginWindowMove", "setPinned", "setMonitorPaused"; exact names) with its value for
// the surface's class, and answers with that class's host state JSON. An unknown command
// changes nothing and still answers. A pin is remembered through `window_states`.
Json handle_window_state_command(const HostCore& host, WindowStateStore& window_states,
                                 std::string_view command, bool value, std::string_view surface);

// How long the history window's drag watch waits for the left button to be pressed at all,
// and how long it runs at most.
inline constexpr std::chrono::milliseconds kMoveWatchNoPressLimit{250};
inline constexpr std::chrono::seconds kMoveWatchLimit{30};
inline constexpr std::chrono::milliseconds kMoveWatchPollPeriod{16};

// What the drag watch does after one look at the left button.
enum class MoveWatchStep : std::uint8_t {
    Continue,     // look again after the poll period
    ClearAndEnd,  // the drag is over: clear the moving flag and end
    EndQuietly,   // a newer watch took over: end without touching the flag
};

// One look of the drag watch: `superseded` when the watch generation moved on, `elapsed` since
// the watch started, the button now and at the previous look.
MoveWatchStep next_move_watch_step(bool superseded, std::chrono::milliseconds elapsed,
                                   bool button_down, bool button_was_down);

// A title-area drag of the history window begins: marks it moving (ending its keyboard session
// and tuck), queues BeginWindowDrag when `queue_drag`, and (unless headless) starts a watcher
// thread that clears the moving flag once the left button is released, or when it was not
// pressed within kMoveWatchNoPressLimit, or after kMoveWatchLimit. A newer watch supersedes it.
void start_clipboard_move_watch(const HostCore& host, bool queue_drag);

// Hides the window of the surface: "main", "panel", "clipboard" (through the hide policy),
// "copy-toast", "super-menu", "quick-paste"; any other name does nothing. The error text of a
// service this process does not have.
Expected<void, std::string> hide_surface(const HostCore& host, std::string_view surface);

// The history window's Escape: hides the window when it is visible and focused, `token` is the
// current host-state token (32 lower-case hex digits), `session` (when given) the current
// session id, no dialog or overlay of its page is open, it does not own the keyboard route and
// no item is being edited. Answers with clipboard_host_state_json either way.
Json confirm_history_window_session(const HostCore& host, const std::optional<std::string>& token,
                                      const std::optional<std::string>& session);

// Stores the route owner's window when `owner_id` is the current owner's id; a changed window
// ends the no-focus keyboard session that belonged to the owner's previous window. False,
// changing nothing, for another id or while nobody owns the route.
bool set_route_owner_window(const HostCore& host, std::uint64_t owner_id, WindowHandle window);

// Registers the favorite panel's window.
void set_panel_window_handle(const HostCore& host, WindowHandle window);

// Marks the main window visible when `window` is its registered handle (not 0); false otherwise.
bool mark_management_window_visible(const HostCore& host, WindowHandle window);

// Whether the host counts the surface's window ("main", "panel", "clipboard") as visible; false
// for any other name, a null window or one that is not the surface's registered window.
bool is_surface_window_visible(const HostCore& host, std::string_view surface, WindowHandle window);

// The favorite panel's host state: host "panel", isPinned, isCollapsed false, isMonitorPaused
// false, panelVisible.
Json panel_host_state_json(const HostCore& host);

// The history window's host state: host "clipboard", isPinned, isCollapsed, isMonitorPaused,
// closeBehavior, showTrayIcon, isClipboardEditing, escapeToken (the host-state token),
// panelVisible.
Json clipboard_host_state_json(const HostCore& host);

// The main window's host status: host "main", isPinned, isCollapsed false, isMonitorPaused
// false, the launcher link's flags and texts, closeBehavior, showTrayIcon.
Json build_host_status_json(const HostCore& host);

}  // namespace qm
