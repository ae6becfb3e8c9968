#include "ui/native/window_moves.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "uikit/executor.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/task.h"

namespace qm {
namespace {

// How often the X server is asked whether the left button is still down while a drag runs.
constexpr std::chrono::milliseconds kWindowMoveReleasePollInterval{15};

// The App's tracker with the UI-side hooks of each tracked window.
struct WindowMoveState {
    std::unique_ptr<WindowMoveTracker> tracker = std::make_unique<WindowMoveTracker>();
    std::unordered_map<uikit::WindowId, std::vector<uikit::Subscription>> subscriptions;
    std::unordered_map<uikit::WindowId, uikit::Task<void>> release_watches;
};

WindowMoveState& move_state(uikit::App& app) {
    if (!app.has_global<WindowMoveState>())
        app.set_global(WindowMoveState{});
    return app.global<WindowMoveState>();
}

void notify(const std::shared_ptr<WindowMoveListener>& listener, bool moving) {
    if (listener)
        listener->moving_changed(moving);
}

// Ends the window's drag once the left button is up (or the window is gone).
void watch_release(uikit::Window& window) {
    uikit::App& app = window.app();
    WindowMoveState& state = move_state(app);
    const uikit::WindowId id = window.id();
    const uikit::AnyWindowHandle handle = window.handle();
    state.release_watches[id] = app.spawn([id, handle](uikit::AsyncApp& cx) -> uikit::Task<void> {
        while (handle.is_open(cx.app()) && uikit::left_button_held_now())
            co_await cx.app().foreground().timer(kWindowMoveReleasePollInterval);
        if (cx.app().has_global<WindowMoveState>())
            cx.app().global<WindowMoveState>().tracker->set_moving(id, false);
    });
}

}  // namespace

bool WindowMoveTracker::insert(uikit::WindowId window, bool active) {
    std::lock_guard lock(mutex_);
    return windows_.emplace(window, TrackedWindow{nullptr, false, active, false}).second;
}

void WindowMoveTracker::remove(uikit::WindowId window) {
    std::shared_ptr<WindowMoveListener> listener;
    bool was_moving = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (it == windows_.end())
            return;
        listener = std::move(it->second.listener);
        was_moving = it->second.moving;
        windows_.erase(it);
    }
    if (was_moving)
        notify(listener, false);
}

TrackedActivation WindowMoveTracker::activation(uikit::WindowId window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end())
        return TrackedActivation::NotTracked;
    return it->second.active ? TrackedActivation::Active : TrackedActivation::Inactive;
}

void WindowMoveTracker::set_active(uikit::WindowId window, bool active) {
    std::lock_guard lock(mutex_);
    if (const auto it = windows_.find(window); it != windows_.end())
        it->second.active = active;
}

void WindowMoveTracker::set_moving(uikit::WindowId window, bool moving) {
    std::shared_ptr<WindowMoveListener> listener;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (it == windows_.end() || it->second.moving == moving)
            return;
        it->second.moving = moving;
        it->second.in_size_move = moving;
        listener = it->second.listener;
    }
    notify(listener, moving);
}

void WindowMoveTracker::set_listener(uikit::WindowId window,
                                     std::shared_ptr<WindowMoveListener> listener) {
    // The replaced (or refused) listener is released after the lock: its destructor may call
    // back into the tracker.
    std::shared_ptr<WindowMoveListener> released = std::move(listener);
    std::lock_guard lock(mutex_);
    if (const auto it = windows_.find(window); it != windows_.end())
        std::swap(released, it->second.listener);
}

std::optional<TrackedWindow> WindowMoveTracker::find(uikit::WindowId window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end())
        return std::nullopt;
    return it->second;
}

WindowMoveTracker& window_move_tracker(uikit::App& app) {
    return *move_state(app).tracker;
}

void track_window_moves(uikit::Window& window) {
    uikit::App& app = window.app();
    WindowMoveState& state = move_state(app);
    const uikit::WindowId id = window.id();
    if (!state.tracker->insert(id, window.is_window_active()))
        return;
    std::vector<uikit::Subscription>& subscriptions = state.subscriptions[id];
    subscriptions.push_back(window.observe_window_activation([id](uikit::Window& w, uikit::App& a) {
        window_move_tracker(a).set_active(id, w.is_window_active());
    }));
    // A window that moves while the left button is held is being dragged, whoever started it.
    subscriptions.push_back(window.observe_window_bounds([id](uikit::Window& w, uikit::App& a) {
        const auto entry = window_move_tracker(a).find(id);
        if (entry && !entry->moving && uikit::left_button_held_now())
            begin_tracked_window_drag(w);
    }));
    window.native().add_teardown_listener([app = &app, id] {
        if (!app->has_global<WindowMoveState>())
            return;
        WindowMoveState& s = app->global<WindowMoveState>();
        s.tracker->remove(id);
        s.subscriptions.erase(id);
        s.release_watches.erase(id);
    });
}

TrackedActivation is_tracked_window_active(uikit::Window& window) {
    return window_move_tracker(window.app()).activation(window.id());
}

void register_window_move_listener(uikit::Window& window,
                                   std::shared_ptr<WindowMoveListener> listener) {
    window_move_tracker(window.app()).set_listener(window.id(), std::move(listener));
}

void begin_tracked_window_drag(uikit::Window& window) {
    WindowMoveTracker& tracker = window_move_tracker(window.app());
    if (!tracker.find(window.id()))
        return;
    tracker.set_moving(window.id(), true);
    watch_release(window);
}

bool is_window_in_size_move(uikit::Window& window) {
    const auto entry = window_move_tracker(window.app()).find(window.id());
    return entry && entry->in_size_move;
}

Expected<void, std::string> set_window_opacity(uikit::Window& window, std::uint8_t alpha) {
    return window.native().set_opacity(float(alpha) / 255.0f);
}

std::optional<ScreenPoint> place_window_in_work_area(WindowLocation location, ScreenPoint cursor,
                                                     const MonitorWorkArea& monitor, double width,
                                                     double height) {
    const double pixel_width = std::round(width * monitor.scale_x);
    const double pixel_height = std::round(height * monitor.scale_y);
    constexpr double kMax = double(std::numeric_limits<std::int32_t>::max());
    if (!std::isfinite(pixel_width) || !std::isfinite(pixel_height) || !(pixel_width > 0) ||
        !(pixel_height > 0) || pixel_width > kMax || pixel_height > kMax) {
        return std::nullopt;
    }
    return position_for_location(location, cursor,
                                 WorkArea{monitor.left, monitor.top, monitor.width, monitor.height},
                                 std::int32_t(pixel_width), std::int32_t(pixel_height));
}

std::optional<std::pair<ScreenPoint, MonitorWorkArea>> cursor_and_monitor() {
    const uikit::Point cursor = uikit::cursor_position();
    const std::optional<uikit::DisplayInfo> display = uikit::display_at(cursor);
    if (!display)
        return std::nullopt;
    // The pointer in device pixels: the display's origin stays, offsets within it scale.
    const double scale = display->scale_factor > 0 ? double(display->scale_factor) : 1.0;
    const ScreenPoint physical{
        std::int32_t(
            std::lround(display->physical_bounds.x + (cursor.x - display->bounds.left()) * scale)),
        std::int32_t(
            std::lround(display->physical_bounds.y + (cursor.y - display->bounds.top()) * scale))};
    const uikit::PhysicalBounds& wa = display->physical_work_area;
    return std::pair{physical, MonitorWorkArea{double(wa.x), double(wa.y), double(wa.width),
                                               double(wa.height), scale, scale}};
}

std::optional<ScreenPoint> place_window_near_cursor(WindowLocation location, double width,
                                                    double height) {
    const auto found = cursor_and_monitor();
    if (!found)
        return std::nullopt;
    return place_window_in_work_area(location, found->first, found->second, width, height);
}

Expected<void, std::string> hide_window_task(uikit::Window& window) {
    (void)window.native().hide();
    return {};
}

bool search_folder_path(const Json& tree, const std::string& folder_id, std::string_view target_id,
                        std::set<std::string>& visited, std::vector<std::string>& path) {
    if (!visited.insert(folder_id).second)
        return false;
    path.push_back(folder_id);
    if (folder_id == target_id)
        return true;
    if (tree.is_object()) {
        const auto children_by_id = tree.find("childrenById");
        if (children_by_id != tree.end() && children_by_id->is_object()) {
            const auto children = children_by_id->find(folder_id);
            if (children != children_by_id->end() && children->is_array()) {
                for (const Json& child : *children) {
                    if (child.is_string() && search_folder_path(tree, child.get<std::string>(),
                                                                target_id, visited, path)) {
                        return true;
                    }
                }
            }
        }
    }
    path.pop_back();
    return false;
}

}  // namespace qm
