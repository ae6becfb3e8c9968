#pragma once
// What a top-level window tells about its kind beyond the window system: its class, title, role
// and whether it is a dialog; and the top-level windows from front to back. A file dialog of
// another application is recognised by these.

#include <optional>
#include <string>
#include <vector>

#include "platform/api/handles.h"

namespace qm::platform {

// How a top-level window describes itself.
struct WindowDescription {
    std::string class_name;  // the application's class of the window
    std::string title;
    std::string role;     // the toolkit's role name of the window; empty when none
    bool dialog = false;  // a dialog, or a window that stands for another window

    bool operator==(const WindowDescription&) const = default;
};

class WindowDescriptions {
public:
    virtual ~WindowDescriptions();

    // The window's description; none when it is not a window.
    virtual std::optional<WindowDescription> describe_window(WindowId window) const = 0;
    // The top-level windows, front-most first; empty when they cannot be listed.
    virtual std::vector<WindowId> top_level_windows() const = 0;
};

}  // namespace qm::platform
