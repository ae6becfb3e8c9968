#pragma once
// The windows of the desktop as the host asks about them: the foreground window, the window
// under a point, the window tree and the window a top-level window belongs to (its owner: a
// dialog's or a drop-down's main window), a window's rectangle, visibility, minimized state and
// owning process/thread, where the pointer is; bringing a window to the front, its opacity, and
// the menus of the window's application, which a paste must not type into.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "core/util/screen_point.h"
#include "platform/api/display.h"
#include "platform/api/handles.h"

namespace qm::platform {

// The process and the thread that own a window.
struct WindowOwner {
    ProcessId process_id = 0;
    ThreadId thread_id = 0;

    bool operator==(const WindowOwner&) const = default;
};

// Whether a window's application has a menu open (menu bar, system menu or pop-up menu) and
// which of its windows the menu and the keyboard belong to.
struct MenuState {
    bool in_menu = false;
    WindowId menu_owner = 0;  // the window the open menu belongs to; 0 when not known
    WindowId active = 0;      // the application's active window; 0 when none of its windows is

    bool operator==(const MenuState&) const = default;
};

// How the application answered a request to close its menu.
enum class MenuCancel {
    Answered,     // it took the request; ask menu_state again to learn whether the menu closed
    NoAnswer,     // it did not answer within the limit (hung or busy)
    Unsupported,  // the desktop has no way to ask an application to close its menu
};

// A pointer position and the moment it was asked of the desktop (steady clock).
struct CursorSample {
    ScreenPoint position;
    std::chrono::steady_clock::time_point asked;
};

// Access to the desktop's windows. A window that is not (or no longer) a window answers
// 0, none or false.
class WindowSystem {
public:
    virtual ~WindowSystem();

    // The window the user works in now; 0 when none.
    virtual WindowId foreground_window() const = 0;
    // The deepest visible window that holds the screen point (physical pixels); 0 when none.
    virtual WindowId window_from_point(std::int32_t x, std::int32_t y) const = 0;
    // The top-level window of the window's parent chain (the window itself when it is
    // top-level); 0 when it is not a window.
    virtual WindowId root_ancestor(WindowId window) const = 0;
    // The window's parent; 0 for a top-level window or when it is not a window.
    virtual WindowId parent_window(WindowId window) const = 0;
    // The top-level window that owns this top-level window (a dialog's or a pop-up's main
    // window, one step); 0 when it has none, when it is a child window or not a window. The
    // answer may be the window itself: callers that follow owners must stop on a cycle.
    virtual WindowId owner_window(WindowId window) const = 0;
    // The window's rectangle in screen coordinates.
    virtual std::optional<PixelRect> window_rect(WindowId window) const = 0;
    // Whether the window and all its ancestors are shown; a minimized window still counts as
    // shown.
    virtual bool is_window_visible(WindowId window) const = 0;
    // Whether the window's top-level window is minimized.
    virtual bool is_window_minimized(WindowId window) const = 0;
    // Whether the handle names a live window.
    virtual bool is_window(WindowId window) const = 0;
    // The process and thread that own the window.
    virtual std::optional<WindowOwner> window_owner(WindowId window) const = 0;

    // Where the pointer is now (physical pixels); none when it cannot be read.
    virtual std::optional<ScreenPoint> cursor_position() const = 0;
    // cursor_position, with the moment the desktop was asked for that position: the pointer was
    // there then or later, never earlier. A desktop that keeps an answer for a while gives the
    // moment it was asked for it, so a caller can tell a position older than an event it saw.
    virtual std::optional<CursorSample> cursor_sample() const {
        const std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
        const std::optional<ScreenPoint> position = cursor_position();
        if (!position) {
            return std::nullopt;
        }
        return CursorSample{.position = *position, .asked = asked};
    }
    // Calls `moved` when the pointer moves, at least for the first move after each
    // cursor_position() (later moves before the next question may go unreported); replaces the
    // previous callback, and an empty one ends the calls. It runs on the desktop's event thread
    // and must return at once. False when this desktop reports no moves: whoever follows the
    // pointer then has to look on its own.
    virtual bool on_pointer_moved(std::function<void()> moved) {
        (void)moved;
        return false;
    }
    // Calls `moved` as on_pointer_moved calls its callback, beside that callback and the other
    // listeners, until remove_pointer_move_listener is given the id returned; 0 (and no calls)
    // when this desktop reports no moves.
    virtual std::uint64_t add_pointer_move_listener(std::function<void()> moved) {
        (void)moved;
        return 0;
    }
    virtual void remove_pointer_move_listener(std::uint64_t id) { (void)id; }
    // Calls `changed` (on the desktop's event thread) when the active window changes, when the
    // active window's title changes, and when a top-level window opens or closes, until
    // remove_window_change_listener is given the id returned; 0 (and no calls) when this desktop
    // reports none of them.
    virtual std::uint64_t add_window_change_listener(std::function<void()> changed) {
        (void)changed;
        return 0;
    }
    virtual void remove_window_change_listener(std::uint64_t id) { (void)id; }

    // Asks the desktop to restore the window when minimized and bring it to the foreground;
    // false when the request could not be made. The change comes later: wait for it.
    virtual bool activate_window(WindowId window) = 0;
    // Makes the window's top-level window see-through as a whole: alpha 255 is opaque, 0
    // invisible. False when it is not a window or the desktop did not take the request.
    virtual bool set_window_opacity(WindowId window, std::uint8_t alpha) = 0;
    // The menu state of the application that owns the window; the system's error text when it
    // cannot be read.
    virtual Expected<MenuState, std::string> menu_state(WindowId window) const = 0;
    // Asks the application that owns the window to close its menu, waiting at most `limit` for
    // its answer.
    virtual MenuCancel cancel_menu_mode(WindowId window, std::chrono::milliseconds limit) = 0;
};

}  // namespace qm::platform
