#pragma once
// Who gets the keys while a host window is shown without the system focus: a visible window's
// request for the host keyboard, and the history window's no-focus keyboard capture after it
// was shown or when the no-focus setting is turned on while it is shown. They take the host
// lock themselves (call them without it) and hold it for their whole run, or run under the lock
// the caller holds; they never wait for anything else, so a key event sees the routing flags
// either before or after them, never half changed.

#include <string_view>

namespace qm {

struct HostCore;
struct HostState;

// A visible "clipboard", "panel" or "main" window asks for the keyboard. When the keyboard
// surface changes (or the history window runs a no-focus session, or the panel was shown
// without focus) the keys routed so far go stale: every surface's generation is raised, the
// queued routed requests (kinds 25 to 34) are dropped and the window is told with
// ClipboardRoutingActivated or SurfaceRoutingActivated. A hidden window or any other name
// changes nothing.
void request_host_keyboard_focus(const HostCore& host, std::string_view surface_name);

// Opens the history window's no-focus keyboard session when the no-focus mode is on and the
// window is visible (fake focus, the keyboard target taken, the Caps Lock flag set when the key
// is held down now); otherwise closes it. The window layer is told through the no-focus
// change flag.
void arm_no_focus_keyboard_capture(const HostCore& host);
// The same under the host lock the caller holds (`state`), so that a window shown in the same
// step is never seen shown without its session: the window layer would activate it then.
// `caps_held` is caps_lock_held_now, read before the lock was taken.
void arm_no_focus_keyboard_capture(const HostCore& host, HostState& state, bool caps_held);

// Whether Caps Lock is held down right now (not merely switched on). It asks the desktop: call
// it without the host lock.
bool caps_lock_held_now(const HostCore& host);

}  // namespace qm
