#pragma once
// An X window of our own as the overlay of the placement task (api/overlay_placement.h). The
// window and its owner are windows of one xcb connection, the one the calling thread draws them
// with; the connection stands for the "thread and process" that must own them both.
//
// How the task's operations map to X:
// - tool window: `_NET_WM_WINDOW_TYPE_UTILITY` with `_NET_WM_STATE_SKIP_TASKBAR` and `_SKIP_PAGER`;
// - no activation: the WM_HINTS input field false (the other hints kept), and `_NET_WM_USER_TIME`
//   0 when it is shown, so that the window manager gives it no focus when it maps it;
// - no frame: `_MOTIF_WM_HINTS` with no decorations;
// - owner: WM_TRANSIENT_FOR;
// - topmost: `_NET_WM_STATE_ABOVE` (asked of the window manager by a client message while the
//   window is mapped) and a restack above its siblings with every move; an override-redirect
//   window, which no window manager handles, is kept on top by the restack alone;
// - the move: one ConfigureWindow of position and size in device pixels (X has no other unit,
//   so nothing is scaled), WM_NORMAL_HINTS giving the position and size as the program's own
//   while the window is not mapped, so that the window manager keeps them at the map; the show
//   is a MapWindow. There is no frame to recompute after a style change: the window manager
//   reads the properties when it maps the window;
// - the redraw: the caller's callback, which draws the window's pixels at once.
// Every request whose failure the task reports is checked with a round trip.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/overlay_placement.h"
#include "platform/x11/xcb_atoms.h"

namespace qm::platform::x11 {

class X11OverlayWindow final : public OverlayWindow {
public:
    // `overlay` is a top-level window created on `connection`; `redraw` draws its pixels.
    X11OverlayWindow(xcb_connection_t* connection, xcb_window_t overlay,
                     std::function<void()> redraw);

    // True when `owner` is an existing window created on this connection.
    bool owner_is_own_window(WindowId owner) const override;
    // Mapped and viewable.
    bool is_visible() const override;
    // The window's position on the root window and its size.
    std::optional<PixelRect> window_rect() const override;
    Expected<void, std::string> apply_tool_window_style() override;
    Expected<void, std::string> set_noactivate(bool on) override;
    Expected<void, std::string> strip_overlay_frame() override;
    Expected<void, std::string> set_owner(WindowId owner) override;
    // A position outside X's 16-bit coordinates, or a size beyond 32767, is refused with an
    // error before anything is sent: X would cut the numbers and place the window elsewhere.
    Expected<void, std::string> move_topmost(std::int32_t x, std::int32_t y, std::int32_t width,
                                             std::int32_t height, std::uint32_t flags) override;
    void redraw_now() override;

private:
    xcb_atom_t atom(std::string_view name) const;
    // The window's map state (XCB_MAP_STATE_*); none when the window is gone.
    std::optional<std::uint8_t> map_state() const;
    // Adds the states to _NET_WM_STATE: written on the window, and asked of the window manager
    // as well while the window is mapped (it owns the property then).
    Expected<void, std::string> add_wm_states(const std::vector<xcb_atom_t>& states);
    // Writes a property with a checked request; the error text names `what`.
    Expected<void, std::string> write_property(std::string_view name, xcb_atom_t type,
                                               std::uint8_t format, std::uint32_t items,
                                               const void* data, std::string_view what);

    xcb_connection_t* c_;
    xcb_window_t window_;
    std::function<void()> redraw_;
    mutable XcbAtoms atoms_;
};

}  // namespace qm::platform::x11
