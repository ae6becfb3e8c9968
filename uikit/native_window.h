#pragma once
// The native side of a window: the behaviours the program's floating windows need of the
// desktop (tool window without taskbar entry, no activation, frameless, topmost, owner window,
// placement in physical pixels, opacity, system move/resize, activation, native event filters).
// On X11 each behaviour sets both the Qt window flag and, where Qt has no flag for it, the
// EWMH/ICCCM property. On platforms without X (offscreen) the behaviours that Qt's flags carry
// are applied to the flags; the X-only ones fail with a text saying they need X11.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "uikit/geometry.h"
#include "uikit/platform_queries.h"

namespace qm::uikit {

// Success, or the reason a native behaviour could not be applied.
using NativeResult = Expected<void, std::string>;

// The edge or corner a system resize drags.
enum class ResizeEdge { Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// How a move/resize started: by the window manager, or by our own pointer-following fallback
// (the window's pointer moves then drive it until the left button is released; the window's
// own listeners do not see those events).
enum class DragMode { System, Manual };

// A native event filter: gets the event type ("xcb_generic_event_t") and the platform's event
// pointer; returns true to swallow the event. Only events of this window (or without a window,
// such as mapping changes) are passed.
using NativeEventFilter = std::function<bool(std::string_view event_type, void* message)>;

// A window event of the X server, reduced to what the native layer above uikit watches.
enum class NativeWindowEventKind {
    PropertyChanged,  // a property of the window changed (`property` names its atom)
    FocusIn,          // the window (or a child) got the X input focus
    FocusOut,         // it lost it
    Mapped,
    Unmapped,
    Configured,  // moved, resized or restacked
};
struct NativeWindowEvent {
    NativeWindowEventKind kind = NativeWindowEventKind::PropertyChanged;
    std::string property;  // PropertyChanged: the atom's name ("_NET_WM_STATE", "WM_HINTS")
};
using NativeWindowEventObserver = std::function<void(const NativeWindowEvent&)>;
// Told the root window's _NET_ACTIVE_WINDOW after it changed (none: no active window).
using ActiveWindowObserver = std::function<void(std::optional<std::uint32_t> active)>;

// What the native side currently applies (read back from the window, for tests and logging).
struct NativeWindowState {
    bool tool_window = false;
    bool skip_taskbar = false;  // the X property is set (always false without X)
    bool no_activate = false;
    bool frameless = false;
    bool topmost = false;
    bool has_owner = false;
    bool visible = false;
    float opacity = 1;
    bool blur_behind = false;  // the blur-behind hint is set (always false without X)
};

// The frame the window manager draws around a window's client area (_NET_FRAME_EXTENTS),
// physical pixels; all 0 for frameless windows, without X or before the window manager said.
struct FrameExtents {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;

    bool operator==(const FrameExtents&) const = default;
};

// Handle to the QWindow behind a Window (made by the window code through
// uikit/detail/qt_native.h). Not copyable; movable. UI thread only.
class NativeWindow {
public:
    struct Impl;
    explicit NativeWindow(std::unique_ptr<Impl> impl);
    ~NativeWindow();
    NativeWindow(NativeWindow&&) noexcept;
    NativeWindow& operator=(NativeWindow&&) noexcept;

    // True when the window lives on an X11 display (the xcb platform).
    bool is_x11() const;
    // The X window id (created on demand); none without X.
    std::optional<std::uint32_t> x11_window_id() const;
    // True when an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK is valid); false without X.
    bool window_manager_running() const;

    // Tool window: no taskbar or pager entry (Qt::Tool, plus _NET_WM_STATE_SKIP_TASKBAR and
    // _SKIP_PAGER on X11).
    NativeResult set_tool_window(bool on);
    // Never takes keyboard focus when shown or clicked (Qt::WindowDoesNotAcceptFocus, which on
    // X11 writes WM_HINTS input = false).
    NativeResult set_no_activate(bool on);
    // No system title bar or border (Qt::FramelessWindowHint).
    NativeResult set_frameless(bool on);
    // Kept above normal windows without being activated (Qt::WindowStaysOnTopHint,
    // _NET_WM_STATE_ABOVE on X11).
    NativeResult set_topmost(bool on);
    // Makes `owner` this window's owner (transient parent: stays above it, WM_TRANSIENT_FOR);
    // null clears it.
    NativeResult set_owner(const NativeWindow* owner);

    // Shows the window without giving it the focus (_NET_WM_USER_TIME 0 on X11). Needs X11:
    // the offscreen platform activates every window it shows, so there it shows nothing and
    // fails (callers that must show anyway check can_show_without_activation first).
    NativeResult show_without_activation();
    bool can_show_without_activation() const { return is_x11(); }
    // Raises the window above its siblings without activating it. Needs X11.
    NativeResult raise_without_activation();
    NativeResult hide();
    // Asks for the window to become the active (focused) window.
    NativeResult request_activation();
    bool is_active() const;
    // Whether the window is on screen and its first expose after the show has been handled.
    bool is_exposed() const;
    // Whether the program has handled the X server's report that the window is mapped, and none
    // that it was unmapped since: until then a window shown may still be on its way to the
    // place the window manager gives it. Without X, whether it is shown.
    bool is_known_mapped() const;

    // Places the window's client area at a rectangle in physical pixels. Given between a show
    // and the window's first expose, it also stands in for that expose's work-area check.
    NativeResult set_physical_bounds(PhysicalBounds bounds);
    // The same, but the window (its frame included) sized and moved into the work area of the
    // display it lands on (window_fit.h): its minimum size is kept while it fits there, else
    // lowered to what the work area leaves. This is how windows are opened, shown and sized;
    // set_physical_bounds stays for moves that go past an edge on purpose (the edge tuck).
    NativeResult set_physical_bounds_in_work_area(PhysicalBounds bounds);
    // Moves and sizes the window into its work area when it lies (partly) beyond it; a window
    // that fits is left alone. Runs by itself when a shown window is first exposed (unless
    // set_physical_bounds placed it since the show).
    NativeResult keep_in_work_area();
    // The window's client area in physical pixels; on X11, once the window is mapped, where the
    // server has it, even before the toolkit heard where the window manager's frame put it.
    PhysicalBounds physical_bounds() const;
    // Window opacity 0..1, values outside clamped (_NET_WM_WINDOW_OPACITY, which a compositing
    // manager applies). Needs X11; fails on a NaN.
    NativeResult set_opacity(float opacity);
    // Asks the compositor to blur what lies behind the whole window (_KDE_NET_WM_BLUR_BEHIND_REGION
    // with an empty region); off removes the hint. A compositor that does not know the hint
    // ignores it and the window's own colours show unblurred. Needs X11.
    NativeResult set_blur_behind(bool on);
    // Limits what the window shows and where it takes the pointer to the union of rectangles of
    // its client area in logical pixels (the X Shape extension through Qt); none shows all of it
    // again. An empty list or an empty rectangle is refused.
    NativeResult set_shape(std::optional<std::vector<Bounds>> shown);
    // X11: where the window takes pointer input (the union of rectangles in logical pixels of
    // the window); the rest of it lets clicks through to the windows beneath while it is still
    // drawn. None: all of it. An empty list or an empty rectangle is refused.
    NativeResult set_input_shape(std::optional<std::vector<Bounds>> accepted);

    // Starts a user move of the window from the current pointer position: through the window
    // manager when one runs and accepts it, else through the manual fallback (the pointer is
    // grabbed and the window follows it).
    Expected<DragMode, std::string> start_system_move();
    // The same for a resize at an edge or corner.
    Expected<DragMode, std::string> start_system_resize(ResizeEdge edge);
    // The manual fallback: grab the pointer and remember where the drag started (logical
    // screen point); update_manual_move moves (or resizes) the window by the pointer's travel;
    // end_manual_move releases the grab. While it runs, the window's mouse moves call
    // update_manual_move and the left release calls end_manual_move.
    NativeResult begin_manual_move(Point start_screen);
    NativeResult begin_manual_resize(ResizeEdge edge, Point start_screen);
    void update_manual_move(Point screen);
    void end_manual_move();
    bool is_manual_drag_active() const;

    // Installs a filter for this window's native events; returns its id. Fails without X.
    Expected<std::size_t, std::string> add_native_event_filter(NativeEventFilter filter);
    void remove_native_event_filter(std::size_t id);

    // What is applied now.
    NativeWindowState state() const;

    // ----- For the native layer above uikit (ui/native): ownership, teardown, X read-backs

    // True when called on the thread that owns the window (the UI thread) and the window is
    // still there.
    bool on_owning_thread() const;
    // Runs `listener` once when the window's native side goes (the window is being destroyed);
    // listeners run in the order they were added. Works without X.
    void add_teardown_listener(std::function<void()> listener);
    // Observes this window's X events (after Qt has seen them; nothing is swallowed). Fails
    // without X.
    Expected<std::size_t, std::string> add_window_event_observer(
        NativeWindowEventObserver observer);
    // Observes the root window's _NET_ACTIVE_WINDOW. Fails without X.
    Expected<std::size_t, std::string> add_active_window_observer(ActiveWindowObserver observer);
    void remove_observer(std::size_t id);

    // The names of the window's _NET_WM_STATE atoms; empty without X.
    std::vector<std::string> x11_wm_state() const;
    // The input field of the window's WM_HINTS; none without X or when no hint is set.
    std::optional<bool> x11_input_hint() const;
    // Writes WM_HINTS input again from the no-activate flag (true = accepts input), for when
    // something else rewrote it. Needs X11.
    NativeResult reassert_input_hint();
    // Asks the window manager to activate the window: a _NET_ACTIVE_WINDOW message from an
    // application (source 1) with the newest X server time this window has seen and our
    // currently active window as the requestor; without a window manager the X input focus is
    // set directly. Sent on the X connection at once (not deferred until Qt has seen the
    // window mapped). Needs X11 and a window that accepts focus.
    NativeResult request_x11_activation();
    // True when the window is minimised (iconic).
    bool is_minimized() const;
    // Restores a minimised window without activating it.
    NativeResult restore_without_activation();
    // The root window's _NET_ACTIVE_WINDOW; none without X or when none is active.
    std::optional<std::uint32_t> x11_active_window() const;
    // True when the X input focus is on this window or one of its descendants.
    bool x11_focus_within() const;
    // True when `xid` is this window or one of our windows owned (transient) by it, directly
    // or through other owned windows.
    bool x11_owns_window(std::uint32_t xid) const;

    // ----- Geometry and move/resize rules of the window layer
    // The window manager's frame around the client area.
    FrameExtents frame_extents() const;
    // The smallest client height the user can size the window to, logical pixels (the window
    // manager's size hints); none removes it.
    NativeResult set_minimum_client_height(std::optional<float> height);
    // false: every maximized or full-screen state the window manager gives the window is undone
    // at once (and the maximize hint is off).
    void set_maximize_allowed(bool allowed);
    // A left press of the window before its content sees it: the filter gets the press position
    // in physical client pixels and returns true to swallow the press. An empty filter removes
    // it. (A drag started from the filter ends the press: the window manager takes the pointer.)
    using PressFilter = std::function<bool(std::int32_t x, std::int32_t y)>;
    void set_left_press_filter(PressFilter filter);
    // The window manager's maximized (or full-screen) state.
    bool is_maximized() const;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::uikit
