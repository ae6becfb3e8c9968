/*
 * Translates a pointer position from the source window into physical screen pixels, looks up the
 * registered window there and replays the input inside it. Button events of a drag enter through
 * route_at_pointer, while the periodic poll starts from the desktop's cursor; both paths end in
 * dispatch_into. The registry's forwarding flag ties them together, since a replayed event reaches
 * listeners that would otherwise route it again. The poll also retires finished drags, first the
 * one in the exchange's slot, then the registry's current one. The revision refresh runs apart
 * from this and touches only the gesture.
 */
#include "ui/content_drag/drag_tracking.h"

#include <cmath>
#include <utility>

#include "uikit/drag_drop.h"

namespace qm {
namespace {

// The limit is the largest float below 2^31, because casting a larger value to int32 is undefined
// behaviour. 12.9 gives 12 and -0.5 gives 0; NaN and infinity give none.
std::optional<std::int32_t> pixel_toward_zero(float value) {
    if (!std::isfinite(value) || std::abs(value) > 2147483520.0f)
        return std::nullopt;
    return static_cast<std::int32_t>(std::trunc(value));
}

// Where the screen point lies in the entry's window (physical pixels), when the window is
// still there and its client origin can be read.
std::optional<uikit::Point> screen_to_client(const RouteEntry& entry, ScreenPoint screen,
                                             uikit::App& app) {
    const DragDesktop& desktop = routing_desktop(app);
    // Stays empty both when the window is gone, as the callback then never runs, and when its
    // origin cannot be read.
    std::optional<ScreenPoint> origin;
    (void)entry.window.update(
        app, [&](uikit::Window& target, uikit::App&) { origin = desktop.client_origin(target); });
    if (!origin)
        return std::nullopt;
    // The result may be negative, since the root window's frame can lie outside its client area:
    // screen x 95 with an origin of 100 gives -5.
    return uikit::Point{float(screen.x - origin->x), float(screen.y - origin->y)};
}

// The registered entry whose native window is `root`.
std::optional<RouteEntry> entry_of_root(const Routing& routing, WindowHandle root) {
    // Zero means no window at the point, but it also marks entries without a native handle, so
    // searching for it would match one of those by mistake.
    if (root == 0)
        return std::nullopt;
    for (const RouteEntry& entry : routing.entries) {
        // Returns a copy, so the caller's entry stays valid if a dispatched event changes the
        // registry's list.
        if (entry.native_window == root)
            return entry;
    }
    return std::nullopt;
}

// Dispatches a left-button move into the entry's window at the client point (and a release
// when asked), the forwarding flag set meanwhile so that the window's own listeners forward
// nothing again. A window that is gone is skipped.
void dispatch_into(const RouteEntry& entry, uikit::Point client_point, uikit::Modifiers modifiers,
                   bool release, uikit::App& app) {
    drag_routing(app).forwarding = 1;
    (void)entry.window.update(app, [&](uikit::Window& target, uikit::App& owner) {
        const float scale = target.scale_factor();
        // Events carry logical pixels: a client x of 300 at scale 1.5 becomes 200. A scale of zero
        // or less would make the division meaningless, so the point is then passed unchanged.
        const uikit::Point position =
            scale > 0 ? uikit::Point{client_point.x / scale, client_point.y / scale} : client_point;
        // The move goes first so that the target's hover state matches this point before a release
        // acts on it.
        target.dispatch_input(uikit::MouseMoveEvent{position, uikit::MouseButton::Left, modifiers},
                              owner);
        if (release)
            target.dispatch_input(
                uikit::MouseUpEvent{uikit::MouseButton::Left, position, modifiers, 1}, owner);
    });
    drag_routing(app).forwarding = 0;
}

}  // namespace

std::optional<PointerRoute> route_at_pointer(uikit::Window& window, uikit::App& app,
                                             uikit::Point position) {
    Routing* routing = find_drag_routing(app);
    if (routing == nullptr || routing->forwarding != 0 || !routing->current_drag ||
        routing->source_window != uikit::AnyWindowHandle(window.id()))
        return std::nullopt;
    const DragDesktop& desktop = routing_desktop(app);
    if (!desktop.native_window(window))
        return std::nullopt;
    const float scale = window.scale_factor();
    // Scaling comes before truncation: a logical 100.7 at scale 1.5 is 151.05, so 151 physical
    // pixels are added to the client origin.
    const std::optional<std::int32_t> x = pixel_toward_zero(position.x * scale);
    const std::optional<std::int32_t> y = pixel_toward_zero(position.y * scale);
    const std::optional<ScreenPoint> origin = desktop.client_origin(window);
    if (!x || !y || !origin)
        return std::nullopt;
    const ScreenPoint screen{origin->x + *x, origin->y + *y};
    std::optional<RouteEntry> entry = entry_of_root(*routing, desktop.root_window_at(screen));
    if (!entry)
        return std::nullopt;
    const std::optional<uikit::Point> client = screen_to_client(*entry, screen, app);
    if (!client)
        return std::nullopt;
    return PointerRoute{std::move(*entry), *client};
}

bool refresh_drag_target_window(const uikit::MouseMoveEvent& event, uikit::Window& window,
                                uikit::App& app) {
    std::optional<PointerRoute> route = route_at_pointer(window, app, event.position);
    // Over the window itself the move is already being delivered: sending it in again from its
    // own listener would run that listener inside itself.
    if (!route || route->entry.window == uikit::AnyWindowHandle(window.id()))
        return false;
    dispatch_into(route->entry, route->client_point, event.modifiers, false, app);
    return true;
}

void forward_drag_mouse_up(const uikit::MouseUpEvent& event, uikit::DispatchPhase phase,
                           uikit::Window& window, uikit::App& app) {
    if (phase != uikit::DispatchPhase::Capture || event.button != uikit::MouseButton::Left)
        return;
    // Unlike a move, a release over the source window itself is also replayed. The nested call to
    // this listener finds the forwarding flag set, gets no route and lets the synthetic release
    // through.
    std::optional<PointerRoute> route = route_at_pointer(window, app, event.position);
    if (!route)
        return;
    dispatch_into(route->entry, route->client_point, event.modifiers, true, app);
    // The original release stops here, otherwise the source window would handle the same button
    // release a second time.
    window.stop_propagation();
}

void poll_system_drag_pointer(uikit::App& app) {
    DragExchange& exchange = drag_exchange(app);
    if (std::optional<ContentDrag> carried = exchange.carried(); carried && carried->gesture) {
        if (carried->gesture->system_drag_ended.load() == 2) {
            if (Routing* routing = find_drag_routing(app); routing && routing->current_drag) {
                (void)routing->source_window.update(app,
                                                    [](uikit::Window& source, uikit::App& owner) {
                                                        if (owner.active_drag()) {
                                                            // Dropping the framework's drag here lets the
                                                            // watchdog below see that none is left within the
                                                            // same tick.
                                                            owner.active_drag().reset();
                                                            source.refresh();
                                                        }
                                                    });
            }
            finish_drag_gesture(carried->gesture.get(), DragFinish::Ended);
            exchange.remove_gesture_routes(carried->gesture_id);
            // Emptied last: until then claim refuses a new drag, so none can take the slot while
            // the old gesture is being cleaned up.
            exchange.empty();
        } else if (carried->gesture->finished() == DragFinish::Live) {
            // A gesture that has finished while its system drag has not yet returned takes neither
            // branch, so it gets no more moves and keeps the slot filled.
            const DragDesktop& desktop = routing_desktop(app);
            const std::optional<ScreenPoint> cursor = desktop.cursor_position();
            const Routing* routing = find_drag_routing(app);
            std::optional<RouteEntry> entry;
            if (cursor && routing)
                entry = entry_of_root(*routing, desktop.root_window_at(*cursor));
            std::optional<uikit::Point> client;
            if (entry)
                client = screen_to_client(*entry, *cursor, app);
            if (client) {
                const bool control = desktop.control_down();
                uikit::Modifiers modifiers;
                (void)entry->window.update(app, [&](uikit::Window& target, uikit::App&) {
                    modifiers = target.modifiers();
                });
                // The other modifiers are the target window's own view, but Control comes from the
                // desktop because the keyboard may belong to another window.
                modifiers.control = control;
                dispatch_into(*entry, *client, modifiers, false, app);
            }
        }
    }

    // Watchdog: the UI framework's drag is over, so is the registry's.
    Routing* routing = find_drag_routing(app);
    if (routing == nullptr || app.has_active_drag())
        return;
    // Taking the drag out of the registry before finishing it means a later tick finds nothing to
    // end again.
    if (std::optional<ContentDrag> drag = std::exchange(routing->current_drag, std::nullopt))
        finish_drag_gesture(drag->gesture.get(), DragFinish::Ended);
}

Expected<std::string, std::string> read_drag_revision_text(const DragHost& host) {
    return host.read_drag_revision();
}

namespace {

// What one refresh works with, shared by the task and its background read.
struct RevisionRefresh {
    // The background job holds its own reference to this, which keeps the host alive for the read
    // even if the task is dropped.
    std::shared_ptr<const DragHost> host;
    std::shared_ptr<DragGesture> gesture;
    std::function<void(std::string, uikit::App&)> on_failure;
    DragRevisionReader read;
};

uikit::Task<void> run_drag_revision_refresh(std::shared_ptr<const RevisionRefresh> refresh,
                                            uikit::AsyncApp cx) {
    // A named job: a temporary lambda inside the co_await expression would be destroyed twice
    // by GCC 12.
    auto job = [refresh] { return refresh->read(*refresh->host); };
    Expected<std::string, std::string> revision =
        co_await cx.app().background().spawn(std::move(job));
    if (revision) {
        // A drag without a gesture has nowhere to keep the revision, so the result is discarded.
        if (refresh->gesture)
            refresh->gesture->set_expected_revision_override(std::move(*revision));
    } else if (refresh->on_failure) {
        refresh->on_failure(std::move(revision.error()), cx.app());
    }
}

}  // namespace

uikit::Task<void> spawn_drag_revision_refresh(
    uikit::App& app, std::shared_ptr<const DragHost> host, const ContentDrag& drag,
    std::function<void(std::string, uikit::App&)> on_failure, DragRevisionReader read) {
    // An empty reader falls back to the host's own read, so the job never calls an empty function.
    auto refresh = std::make_shared<const RevisionRefresh>(
        RevisionRefresh{std::move(host), drag.gesture, std::move(on_failure),
                        read ? std::move(read) : DragRevisionReader(read_drag_revision_text)});
    // The coroutine takes the shared state and the app handle by value, so it depends on neither
    // this lambda nor its argument after the first suspension.
    return app.spawn([refresh](uikit::AsyncApp& cx) mutable {
        return run_drag_revision_refresh(std::move(refresh), cx);
    });
}

}  // namespace qm
