#pragma once
// The top-level windows of the desktop as the window list and the window commands see them:
// the windows front to back, what one look at a window tells (title, class, process, rectangle
// and its states), the requests a user makes of another program's window (keep above, minimize,
// maximize, let the pointer through, move, close), ending a window's process, and the window's
// own pixels for a thumbnail.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/display.h"
#include "platform/api/handles.h"

namespace qm::platform {

// One look at a top-level window. Texts are UTF-8; a fact that cannot be read keeps its
// neutral value.
struct TopLevelWindowState {
    std::string title;
    std::string class_name;
    ProcessId process_id = 0;       // 0 when not known
    std::optional<PixelRect> rect;  // the window with its frame; none when not readable
    bool visible = false;           // shown (a minimized window counts as shown)
    bool tool_window = false;       // a utility, toolbar or other helper window
    bool no_activate = false;       // a window that never takes the focus (dock, desktop)
    bool topmost = false;           // kept above the others
    bool minimized = false;
    bool maximized = false;
    bool click_through = false;  // lets pointer input through to what lies below
    std::uint8_t alpha = 255;    // the whole window's opacity

    bool operator==(const TopLevelWindowState&) const = default;
};

// A state of a window that the user switches on and off.
enum class WindowToggle {
    Topmost,
    Minimized,
    Maximized,
    ClickThrough,
};

// A window's pixels: rows top first, four bytes blue, green, red, unused per pixel, no padding.
struct WindowPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string bgra;
};

class DesktopWindows {
public:
    virtual ~DesktopWindows();

    // The top-level windows front-most first (the desktop's stacking order); empty when they
    // cannot be listed.
    virtual std::vector<WindowId> stacking_order() const = 0;
    // What the window tells now; none when it is not (or no longer) a window.
    virtual std::optional<TopLevelWindowState> window_state(WindowId window) const = 0;
    // Asks the desktop to switch the state on or off; false when it is not a window or the
    // request could not be made. The change comes later.
    virtual bool set_window_toggle(WindowId window, WindowToggle toggle, bool on) = 0;
    // Moves the window's top-left corner (its frame) to the point and raises it; false when it
    // is not a window.
    virtual bool move_window(WindowId window, std::int32_t left, std::int32_t top) = 0;
    // Asks the window's program to close it; the program decides. False when it is not a window.
    virtual bool close_window(WindowId window) = 0;
    // Ends the process (asking it to end, as a user's "end task" does). Refused with a text for
    // this process itself, for a process of another user and for one that is gone ("process not
    // found").
    virtual Expected<void, std::string> end_process(ProcessId process) = 0;
    // The window's own pixels as it draws them (not the screen in front of it); none when it
    // cannot be captured (not a window, minimized, not drawn).
    virtual std::optional<WindowPixels> capture_window(WindowId window) const = 0;
};

}  // namespace qm::platform
