#pragma once
// The windows of the desktop as the host asks about them: the foreground window, the window
// under a point, the window tree, a window's rectangle, visibility and owning process/thread.

#include <optional>

#include "platform/api/display.h"
#include "platform/api/handles.h"

namespace qm::platform {

// The process and the thread that own a window.
struct WindowOwner {
    ProcessId process_id = 0;
    ThreadId thread_id = 0;

    bool operator==(const WindowOwner&) const = default;
};

// Read access to the desktop's windows. A window that is not (or no longer) a window answers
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
    // The window's rectangle in screen coordinates.
    virtual std::optional<PixelRect> window_rect(WindowId window) const = 0;
    // Whether the window and all its ancestors are shown.
    virtual bool is_window_visible(WindowId window) const = 0;
    // Whether the handle names a live window.
    virtual bool is_window(WindowId window) const = 0;
    // The process and thread that own the window.
    virtual std::optional<WindowOwner> window_owner(WindowId window) const = 0;
};

}  // namespace qm::platform
