#pragma once
// Small native services several windows share: a tracker that follows a window's activation
// and whether the user is dragging or sizing it (telling a listener when that starts and
// stops), window opacity, the first position of a window near the pointer or at a configured
// place of the monitor under it, the native task that hides a window, and the folder path
// search of the favorites tree.
//
// On X11 a drag is the window manager's: it starts when our caption press hands the pointer to
// it (_NET_WM_MOVERESIZE) or when the window moves while the left button is held (a move the
// window manager started by itself), and it ends when the left button is up again, which the
// tracker asks the X server for while a drag lasts (the window manager holds the pointer, so
// no event of ours tells).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/config_json.h"
#include "core/config/window_placement.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "uikit/window.h"

namespace qm {

// Told when a tracked window's dragging or sizing starts (true) and stops (false). Called on
// the UI thread without the tracker's lock held.
class WindowMoveListener {
public:
    virtual ~WindowMoveListener() = default;
    virtual void moving_changed(bool moving) = 0;
};

// What the tracker knows of one window.
struct TrackedWindow {
    std::shared_ptr<WindowMoveListener> listener;
    bool in_size_move = false;  // a drag of the window manager is running
    bool active = false;        // the last activation state
    bool moving = false;        // the user drags or sizes the window
};

// Activation as the tracker answers it.
enum class TrackedActivation : std::uint8_t { Inactive = 0, Active = 1, NotTracked = 2 };

// The tracked windows of the process, behind one mutex (other threads may ask about them).
class WindowMoveTracker {
public:
    // Starts tracking (false when the window was tracked already).
    bool insert(uikit::WindowId window, bool active);
    // The entry is dropped; its listener is told false when the window was moving.
    void remove(uikit::WindowId window);
    TrackedActivation activation(uikit::WindowId window) const;
    void set_active(uikit::WindowId window, bool active);
    // Sets the moving flag (and the size/move loop flag with it); the listener hears a change.
    void set_moving(uikit::WindowId window, bool moving);
    // Replaces the listener of a tracked window; an untracked window's is released at once.
    void set_listener(uikit::WindowId window, std::shared_ptr<WindowMoveListener> listener);
    std::optional<TrackedWindow> find(uikit::WindowId window) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<uikit::WindowId, TrackedWindow> windows_;
};

// The App's tracker (made on first use).
WindowMoveTracker& window_move_tracker(uikit::App& app);

// Starts tracking a window's activation and moves (once; a second call changes nothing).
void track_window_moves(uikit::Window& window);
// 1 active, 0 inactive, 2 not tracked.
TrackedActivation is_tracked_window_active(uikit::Window& window);
// Attaches (or replaces) the listener of a tracked window.
void register_window_move_listener(uikit::Window& window,
                                   std::shared_ptr<WindowMoveListener> listener);
// A drag of a tracked window began (our caption press started it): moving until the left
// button is up.
void begin_tracked_window_drag(uikit::Window& window);
// Whether the window manager is dragging or sizing the window for the user (a tracked window
// during a drag, or the history window's move loop).
bool is_window_in_size_move(uikit::Window& window);

// Window opacity from 0 (transparent) to 255 (opaque), through the compositor.
Expected<void, std::string> set_window_opacity(uikit::Window& window, std::uint8_t alpha);

// Where a window of `width` × `height` logical pixels goes for a configured location on the
// monitor under the pointer: the top-left corner in physical pixels, clamped into the work
// area; none for NA and InScreen, without a monitor, or for a size that is not positive.
std::optional<ScreenPoint> place_window_near_cursor(WindowLocation location, double width,
                                                    double height);
// The same with the pointer (physical pixels) and its monitor given.
std::optional<ScreenPoint> place_window_in_work_area(WindowLocation location, ScreenPoint cursor,
                                                     const MonitorWorkArea& monitor, double width,
                                                     double height);
// The pointer in physical pixels and the work area of the monitor nearest it; none without a
// display.
std::optional<std::pair<ScreenPoint, MonitorWorkArea>> cursor_and_monitor();

// Native task body: hides the window; always succeeds.
Expected<void, std::string> hide_window_task(uikit::Window& window);

// Depth-first search of the favorites tree ({"childrenById": {id: [child ids]}}) from
// `folder_id` down to `target_id`: true with `path` ending in the target; folders already in
// `visited` are not entered again (cycles end).
bool search_folder_path(const Json& tree, const std::string& folder_id, std::string_view target_id,
                        std::set<std::string>& visited, std::vector<std::string>& path);

}  // namespace qm
