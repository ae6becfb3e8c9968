#pragma once
// The look and behaviour of the program's floating windows: tool windows without a taskbar or
// pager entry, windows that never take the keyboard focus (so the application the user types
// into keeps it), frameless overlays, bringing one of our windows to the front with a
// confirmation that it really has the focus, and the posters that queue this work as native
// tasks (native_tasks.h). The style operations run on the UI thread (inside a native task or
// another UI-thread context); their failure texts follow the UI language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/util/screen_point.h"
#include "ui/native/native_tasks.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// Sets or clears no-activate (X11: WM_HINTS input false, and the no-focus Qt flag). A window
// whose procedure has a tool-window policy of 0 or 1 takes the flag as its new policy; a window
// without a procedure, or with the dispatcher-only policy, keeps it. No change, no write.
NativeResult set_window_noactivate(uikit::Window& window, bool no_activate);
// Makes the window a tool window (no taskbar or pager entry: _NET_WM_STATE_SKIP_TASKBAR and
// _SKIP_PAGER, utility type) and installs the procedure with the policy taken from its current
// no-activate state, which then keeps both in force.
NativeResult apply_tool_window_style(uikit::Window& window);
// Removes the system frame of an overlay (frameless; the whole overlay is client area).
NativeResult strip_overlay_frame(uikit::Window& window);
// Asks the window manager to activate the window (_NET_ACTIVE_WINDOW from an application, with
// the last user-event time) unless it already is the active window, then confirms that it is
// the active window and holds the X input focus (itself or a window inside it). Texts:
// "The desktop did not give the focus to Quillmarsh." when the request cannot be made,
// "Quillmarsh could not confirm that it has the input focus." when the confirmation fails (and
// their Chinese forms).
NativeResult bring_window_to_foreground(uikit::Window& window);

// Restores a minimised window and shows a hidden one, neither taking the focus; the first
// failure is the result.
NativeResult restore_and_show_without_activation(uikit::Window& window);

// How long bring_window_to_foreground waits for the window manager's answer.
inline constexpr int kForegroundConfirmMs = 500;

// The task that sets or clears the window's no-activate style (and the procedure's stored
// policy) with set_window_noactivate and hands its result to the dispatcher.
NativeTaskFn apply_noactivate_task(bool no_activate);

// ----- Posters: each queues one native task and returns the posting result, not the task's

// set_window_noactivate(window, flag).
NativeResult post_noactivate_policy(uikit::Window& window, bool no_activate);
// apply_clipboard_frame_policy with that policy (size in DIPs, optional position in physical
// pixels, folded state).
NativeResult post_clipboard_frame_policy(uikit::Window& window, std::optional<ScreenPoint> position,
                                         bool collapsed, double width, double height);
// The topmost task: shows a minimised window without activating it, keeps it above normal
// windows (raised again only when `activation` or when it was not topmost yet) and, when both
// flags are set, brings it to the foreground.
NativeResult post_topmost_without_activation(uikit::Window& window, bool activation, bool focus);
// The clipboard window's caption drag: refused at posting time with "Caption drag belongs to a
// retired native window." (and its Chinese form) unless the window is the host's registered
// clipboard window; the task moves the window with the pointer and marks the user move.
NativeResult post_clipboard_caption_drag(uikit::Window& window, const HostCore& host);
// The clipboard caption drag for "clipboard", else the surface caption drag (only while the
// host still accepts the window for that surface).
NativeResult post_caption_drag_task(uikit::Window& window, const HostCore& host,
                                    std::string_view surface);

}  // namespace qm
