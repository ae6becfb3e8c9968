#pragma once
// A popup window of our own on a thread of its own: it never takes the focus, stays above the
// other windows, shows the pixels it is given and reports the pointer's presses and wheel turns
// over it. The thread that opens it runs its event loop (`wait`) and makes every other call;
// other threads reach that thread only through the window's message port, which outlives the
// window and refuses posts once the window is gone. It has a connection to the display of its
// own, so a busy UI thread never delays it, and it answers the questions about the desktop that
// its thread needs (pointer, windows, monitors) on that connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/screen_point.h"
#include "platform/api/display.h"
#include "platform/api/handles.h"

namespace qm::platform {

// What the popup window is called on the desktop: its class (the class and instance name of
// the window) and its title.
struct PopupWindowSpec {
    std::string class_name;
    std::string title;
};

// Posts message numbers to the popup's thread. Usable from any thread and for as long as
// anyone holds it.
class PopupMessagePort {
public:
    virtual ~PopupMessagePort();
    // Queues the message for the popup's `wait` (messages come out in the order posted). Fails
    // with a text once the window is closed or its connection is gone.
    virtual Expected<void, std::string> post(std::uint32_t message) = 0;
};

// The pointer's shape over the popup.
enum class PopupCursor : std::uint8_t { arrow, hand };

// One event of the popup's loop.
struct PopupEvent {
    enum class Kind : std::uint8_t {
        posted,          // `message` came through the message port
        button_press,    // `button` went down at (x, y)
        button_release,  // `button` came up at (x, y)
        wheel,           // the wheel turned at (x, y) by `wheel_delta`
        motion,          // the pointer moved to (x, y) over the window (the cursor may change)
        pointer_cancel,  // a press in progress will not be completed (the pointer was taken)
        expose,          // the window's pixels must be shown again
        watched,         // the pointer moved, or the watched window changed (see watch_pointer)
        timeout,         // the deadline passed
        closed,          // the connection to the display is gone (`error` says why)
    };
    Kind kind = Kind::timeout;
    std::uint32_t message = 0;
    // 1 left, 2 middle, 3 right, further numbers further buttons; wheel turns are not buttons.
    std::uint8_t button = 0;
    // The pointer in the window's pixels (client coordinates).
    std::int32_t x = 0;
    std::int32_t y = 0;
    // 120 per notch; positive when turned away from the user (scrolling up).
    std::int32_t wheel_delta = 0;
    std::string error;
};

// One monitor: its whole area and its work area, in physical pixels.
struct PopupMonitor {
    PixelRect bounds;
    PixelRect work_area;

    bool operator==(const PopupMonitor&) const = default;
};

class PopupWindow {
public:
    virtual ~PopupWindow();

    // The window on the desktop (an X window id).
    virtual WindowId id() const = 0;
    // The port other threads post through.
    virtual std::shared_ptr<PopupMessagePort> port() const = 0;
    // Whether transparent pixels let the desktop show through (a compositing manager runs and
    // the window has an alpha channel). Otherwise the pixels are shown as if opaque and the
    // caller flattens them first.
    virtual bool translucent() const = 0;

    // Waits for the next event, at most until the deadline (none: as long as it takes). Posted
    // messages come first, in the order posted.
    virtual PopupEvent wait(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;

    // Moves and sizes the window (physical screen pixels; an empty rectangle is refused).
    virtual Expected<void, std::string> set_bounds(const PixelRect& bounds) = 0;
    // Shows these pixels in the window: width x height pixels of 32-bit BGRA with premultiplied
    // alpha, rows top to bottom and `stride` bytes apart. The window keeps them until the next
    // call (an expose is answered from them too).
    virtual Expected<void, std::string> present(std::int32_t width, std::int32_t height,
                                                std::span<const std::uint8_t> bytes,
                                                std::size_t stride) = 0;
    // Maps the window above the other windows without giving it the focus.
    virtual Expected<void, std::string> show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    // The window the popup belongs to (0: none); the window manager keeps the two together.
    virtual void set_owner(WindowId owner) = 0;
    virtual void set_cursor(PopupCursor cursor) = 0;

    // Watches the pointer and `window` (0: ends the watch): until the watch ends, `wait` reports
    // `watched` whenever the pointer moves anywhere on the screen, or the window is unmapped,
    // resized or destroyed (a run of them as one event), so that a caller that follows the
    // pointer waits for these instead of asking on a period. A display that cannot report the
    // pointer's moves reports nothing.
    virtual void watch_pointer(WindowId window) = 0;

    // The pointer on the screen; none when the display does not tell.
    virtual std::optional<ScreenPoint> pointer() const = 0;
    // The innermost window under the pointer (0: none, or the root window).
    virtual WindowId window_under_pointer() const = 0;
    // Whether `window` is `ancestor` itself or lies inside it.
    virtual bool is_within(WindowId window, WindowId ancestor) const = 0;
    // The window's own area on the screen (without the window manager's frame); none when the
    // window is gone.
    virtual std::optional<PixelRect> window_rect(WindowId window) const = 0;
    // Whether the window is mapped and viewable.
    virtual bool window_visible(WindowId window) const = 0;
    // The monitors with their work areas; empty when the display does not tell.
    virtual std::vector<PopupMonitor> monitors() const = 0;
};

// Opens a popup window on the calling thread, which then owns it; an error text when the
// display cannot be reached or the window cannot be made.
using OpenPopupWindow =
    std::function<Expected<std::unique_ptr<PopupWindow>, std::string>(const PopupWindowSpec&)>;

// The opener of a process without a display: always "Popup windows are not available in this
// process.".
Expected<std::unique_ptr<PopupWindow>, std::string> open_unavailable_popup_window(
    const PopupWindowSpec& spec);

}  // namespace qm::platform
