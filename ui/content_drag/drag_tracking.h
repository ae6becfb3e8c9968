#pragma once
// Carrying an internal drag across the program's windows. The UI framework delivers every
// pointer event of a drag to the window where the button went down (the X server's implicit
// grab), wherever the pointer is; the functions here find the registered window under the
// pointer, convert the pointer into that window's coordinates and dispatch synthetic pointer
// events into it, so that its own drag-move and drop handlers run. They also finish a drag that
// is over (the system drag carrying it returned, or the UI framework dropped its own drag) and
// refresh the revision a drag from the history list sends.
//
// What the windows call, and when:
// - every frame, by the render of each participating window (the history window, its
//   favorites page, each favorite panel): a window-level listener for button releases,
//   forward_drag_mouse_up;
// - the pointer-move listener of a participating window during a drag: refresh_drag_target_window
//   first, skipping its own handling when it returns true;
// - the history window's event pump, at the start of every tick: poll_system_drag_pointer as a
//   deferred step;
// - the history window when a drag of its history rows begins: begin_routed_drag, then
//   spawn_drag_revision_refresh (keeping the task while it runs).
//
// UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_routing.h"
#include "uikit/app.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// The registered window under the pointer and where the pointer is in it.
struct PointerRoute {
    RouteEntry entry;
    uikit::Point client_point;  // physical pixels of the found window
};

// The registered window under a pointer position of `window` (its logical pixels): only while
// no forwarded event is being dispatched, a drag is current and `window` is the one it began
// in. The window found may be `window` itself. None when a handle, an origin or the window
// under the pointer is missing or not registered.
std::optional<PointerRoute> route_at_pointer(uikit::Window& window, uikit::App& app,
                                             uikit::Point position);

// A pointer move of the source window during an in-window drag: when the pointer is over
// another registered window, that window gets a move (left button pressed, the move's modifiers) at the
// pointer and true is returned (the caller then skips its own handling); else false.
bool refresh_drag_target_window(const uikit::MouseMoveEvent& event, uikit::Window& window,
                                uikit::App& app);

// The window-level release listener: in the capture phase, a left release over a registered
// window becomes a move and a release there (so that its drop handlers run), and the release
// goes no further in `window`.
void forward_drag_mouse_up(const uikit::MouseUpEvent& event, uikit::DispatchPhase phase,
                           uikit::Window& window, uikit::App& app);

// One tick of the history window's pump. While a system drag carries the internal drag, the
// registered window under the cursor gets a pointer move (with the Control key as the desktop
// has it); once the system drag returned, the drag is finished (Ended unless a drop won), its
// routes removed, the slot emptied and the source window's in-window drag ended. Whenever the
// UI framework has no drag of its own any more, the registry's drag is finished as Ended.
void poll_system_drag_pointer(uikit::App& app);

// Reads the favorites drag revision of the host; the failure's text.
using DragRevisionReader = std::function<Expected<std::string, std::string>(const DragHost&)>;
Expected<std::string, std::string> read_drag_revision_text(const DragHost& host);

// Reads the drag revision on the background executor; back on the UI thread it becomes the
// gesture's expected-revision override, or the failure's text goes to `on_failure` (the history
// window's notice). Dropping the task cancels the refresh.
uikit::Task<void> spawn_drag_revision_refresh(
    uikit::App& app, std::shared_ptr<const DragHost> host, const ContentDrag& drag,
    std::function<void(std::string, uikit::App&)> on_failure,
    DragRevisionReader read = read_drag_revision_text);

}  // namespace qm
