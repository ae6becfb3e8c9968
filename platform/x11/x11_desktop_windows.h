#pragma once
// The managed clients of an X server as the window list sees them, and the requests a user makes
// of them, all through the window manager (EWMH): the clients front to back from
// _NET_CLIENT_LIST_STACKING; keeping above (_NET_WM_STATE_ABOVE) and maximizing
// (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ) by _NET_WM_STATE messages; minimizing by the ICCCM
// WM_CHANGE_STATE message (IconicState), restoring by activation; closing by _NET_CLOSE_WINDOW;
// the opacity read from _NET_WM_WINDOW_OPACITY. Letting the pointer through gives the client an
// empty input shape (XFixes); the server does not tell the shape back, so the state reads as
// this process last set it. A utility, toolbar, menu or splash window counts as a tool window; a
// dock or the desktop never takes the focus.
//
// A process is ended with SIGTERM, only one of this user (the owner of /proc/<pid>), never this
// process itself. A capture reads the client window's own pixels from the server (GetImage on
// the window, 24- or 32-bit visuals); without a compositor the parts another window covers are
// whatever the server last drew there.

#include <memory>
#include <mutex>
#include <set>

#include "platform/api/desktop_windows.h"
#include "platform/x11/x11_window_system.h"

namespace qm::platform::x11 {

class X11DesktopWindows final : public DesktopWindows {
public:
    explicit X11DesktopWindows(std::shared_ptr<X11WindowSystem> windows);

    std::vector<WindowId> stacking_order() const override;
    std::optional<TopLevelWindowState> window_state(WindowId window) const override;
    bool set_window_toggle(WindowId window, WindowToggle toggle, bool on) override;
    bool move_window(WindowId window, std::int32_t left, std::int32_t top) override;
    bool close_window(WindowId window) override;
    Expected<void, std::string> end_process(ProcessId process) override;
    std::optional<WindowPixels> capture_window(WindowId window) const override;

private:
    // Sends a _NET_WM_STATE message adding or removing the states.
    void change_wm_state(xcb_window_t window, bool on, xcb_atom_t first, xcb_atom_t second);

    std::shared_ptr<X11WindowSystem> windows_;
    std::shared_ptr<X11Connection> connection_;
    mutable std::mutex lock_;
    std::set<WindowId> click_through_;
};

// Ends the process with SIGTERM when it is one of this user's and not this process; the refusal
// or the system's error text otherwise ("process not found" when there is no such process).
Expected<void, std::string> terminate_user_process(ProcessId process);

}  // namespace qm::platform::x11
