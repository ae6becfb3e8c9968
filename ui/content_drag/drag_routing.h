#pragma once
// The application-wide registry of an internal drag: which of the program's windows show a page
// that takes drops (the history list "clipboard", the favorites page "favorites", a favorite
// panel "panel"), which drag is in progress and the window it began in. Beside it, the App's
// drag exchange: the drag route table, a map from a window's native handle to the drop location
// a drop on that window would use, which the system drop path reads, and the slot of the drag a
// system drag carries; and the system drag: the narrow interface through which an internal drag
// is handed to other applications.
//
// What the windows call, and when:
// - every render of a participating page: register_drag_page (one entry per window, the page it
//   rendered last);
// - when the UI framework begins dragging a ContentDrag from a page: begin_routed_drag (the
//   history window also spawns refresh_drag_revision_task, drag_tracking.h);
// - Escape during a drag, a panel closing, the history window's update step ending a drag:
//   cancel_content_drag;
// - while a drag hovers a valid drop location: set_window_drag_route; when the location goes
//   invalid or the page changes: remove_window_drag_route.
//
// The registry lives on the UI thread (an App global created on first use); its exchange's route
// table and system drag slot are behind locks of their own, never two held at once, since the
// drop path and a drag's checks read them from where they run.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/expected.h"
#include "core/util/screen_point.h"
#include "platform/api/display.h"
#include "platform/api/platform.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_host.h"
#include "ui/content_drag/incoming_drags.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

// ----- The desktop as the drag code asks it

// The window and pointer questions of a drag that crosses windows, on the windows of this
// process: native handles and client origins of our windows, and the desktop's window under a
// point, the pointer and the Control key. The shipping desktop asks the X server through the
// platform's window system and the windows' native side.
class DragDesktop {
public:
    explicit DragDesktop(std::shared_ptr<platform::Platform> platform);
    virtual ~DragDesktop();

    // The window's native handle, when it belongs to this UI thread and has one
    // (owned_x11_window); else the reason.
    virtual Expected<WindowHandle, std::string> native_window(uikit::Window& window) const;
    // Where the window's client area begins on the screen (physical pixels); none when it
    // cannot be read.
    virtual std::optional<ScreenPoint> client_origin(uikit::Window& window) const;
    // The top-level window under the screen point (physical pixels); 0 when none.
    virtual WindowHandle root_window_at(ScreenPoint point) const;
    // Where the pointer is (physical pixels); none when it cannot be read.
    virtual std::optional<ScreenPoint> cursor_position() const;
    // Whether a Control key is down now, whichever window has the keyboard.
    virtual bool control_down() const;

    const std::shared_ptr<platform::Platform>& platform() const { return platform_; }

private:
    std::shared_ptr<platform::Platform> platform_;
};

// ----- The system drag

// How a start of a system drag went.
enum class SystemDragStart : std::uint8_t { Started, Skipped };

// Hands an internal drag to the desktop's drag and drop, so that other applications can take
// the items. An implementation fills its App's system drag slot (DragExchange::carry) while the
// system drag runs and ends the gesture there (DragExchange::end_gesture) when it returns.
class SystemItemDrags {
public:
    virtual ~SystemItemDrags();
    virtual Expected<SystemDragStart, std::string> start_native_item_drag(
        uikit::Window& window, const ContentDrag& drag) const = 0;
};

// The refusal of a desktop without drag and drop to other applications.
inline constexpr std::string_view kSystemItemDragsUnavailableText =
    "Dragging items to other applications is not available.";

// No drag and drop with other applications (kSystemItemDragsUnavailableText). The drag goes on
// inside the program's windows.
class UnavailableSystemItemDrags final : public SystemItemDrags {
public:
    Expected<SystemDragStart, std::string> start_native_item_drag(
        uikit::Window& window, const ContentDrag& drag) const override;
};

// ----- The drag exchange

// Where a drop on one window lands.
struct WindowDropRoute {
    ContentDrag drag;
    FavoriteDropTarget target;
    platform::PixelRect screen_rect;  // the hovered drop element, physical screen pixels
};

// The drags that cross windows of one App: the drag route table and the slot of the drag a
// system drag carries (one system drag at a time: the desktop has one pointer), each behind its
// own lock. Values leave it as copies; what it drops is destroyed after the lock is released.
class DragExchange {
public:
    // Stores the route of the native window, replacing the one it had.
    void set_route(WindowHandle native_window, WindowDropRoute route);
    void remove_route(WindowHandle native_window);
    // Removes every route of the gesture.
    void remove_gesture_routes(std::string_view gesture_id);
    // The route of a native window (for the system drop path).
    std::optional<WindowDropRoute> route(WindowHandle native_window) const;

    // Fills the slot while a system drag carries `drag`.
    void carry(ContentDrag drag);
    // Fills the slot with `drag` unless it already carries a drag (the slot stays filled until
    // the pointer tracking cleaned up after its drag); false, and nothing changed, then.
    bool claim(ContentDrag drag);
    // A copy of the drag the slot holds.
    std::optional<ContentDrag> carried() const;
    // Empties the slot (the pointer tracking, once the system drag returned).
    void empty();
    // The system drag carrying the gesture returned.
    void end_gesture(std::string_view gesture_id);
    // Success while the slot carries the gesture and it is live; else "The internal drag
    // gesture has ended.".
    Expected<void, std::string> ensure_gesture_live(std::string_view gesture_id) const;
    // Success while the slot carries the gesture live, or dropped by a system drop that
    // accepted it; else "The internal drag gesture has ended.".
    Expected<void, std::string> check_gesture_for_drop(std::string_view gesture_id) const;

private:
    mutable std::mutex routes_mutex_;
    std::unordered_map<WindowHandle, WindowDropRoute> routes_;
    mutable std::mutex slot_mutex_;
    std::optional<ContentDrag> slot_;
};

// ----- The registry

// A window that shows a page taking drops.
struct RouteEntry {
    uikit::AnyWindowHandle window;
    std::shared_ptr<const DragHost> host;  // never null
    std::string surface;                   // "clipboard", "favorites" or "panel"
    WindowHandle native_window = 0;        // 0 when the window has none available
};

// The registry (one per App, UI thread only).
struct Routing {
    std::vector<RouteEntry> entries;
    std::optional<ContentDrag> current_drag;
    uikit::AnyWindowHandle source_window;  // where the current drag began
    std::uint8_t forwarding = 0;           // 1 while a forwarded pointer event is dispatched

    // What the registry works with. Until a desktop is installed, the desktop is that of the
    // host of the last page registered.
    std::shared_ptr<const DragDesktop> desktop;
    bool desktop_installed = false;
    std::shared_ptr<const IncomingDrags> incoming = std::make_shared<UnavailableIncomingDrags>();
    std::shared_ptr<const SystemItemDrags> system_drags =
        std::make_shared<UnavailableSystemItemDrags>();
    // The App's drag exchange; shared with what reads it away from the UI thread.
    std::shared_ptr<DragExchange> exchange = std::make_shared<DragExchange>();
};

// The App's registry, created empty on first use.
Routing& drag_routing(uikit::App& app);
// The App's registry; null when none was created.
Routing* find_drag_routing(uikit::App& app);
// The App's drag exchange (the registry is created on first use).
DragExchange& drag_exchange(uikit::App& app);

// Installs what the registry works with (the process's composition, or a test).
void install_drag_desktop(uikit::App& app, std::shared_ptr<const DragDesktop> desktop);
void install_incoming_drags(uikit::App& app, std::shared_ptr<const IncomingDrags> incoming);
void install_system_item_drags(uikit::App& app, std::shared_ptr<const SystemItemDrags> drags);
// The desktop the registry asks (the platform's "not available" desktop before any).
const DragDesktop& routing_desktop(uikit::App& app);

// Records the page `window` rendered: its entry replaces any entry of the same window or the
// same native handle; the other entries keep their order.
void register_drag_page(uikit::Window& window, std::shared_ptr<const DragHost> host,
                        std::string_view surface, uikit::App& app);

// A drag of `drag` began in `window`: a drag still current ends (Ended) and releases its host
// marks; each page registered for `window` gets an incoming-drag mark on its host (a refused
// mark is left out, the drag goes on); the drag becomes current with `window` as its source.
void begin_routed_drag(const ContentDrag& drag, uikit::Window& window, uikit::App& app);

// Ends the current drag without a drop: a live gesture finishes as Ended, releases its host
// marks and loses its route table entries, and the UI framework's drag carrying it ends (the
// window is refreshed). A finished drag is only forgotten; no current drag: nothing.
void cancel_content_drag(uikit::Window& window, uikit::App& app);

// The current drag, when it is still live.
std::optional<ContentDrag> live_routed_drag(uikit::App& app);

// Hands the drag to the system drag of the installed SystemItemDrags.
Expected<SystemDragStart, std::string> start_native_item_drag(uikit::Window& window,
                                                              const ContentDrag& drag,
                                                              uikit::App& app);

// ----- The drag route table of a window

// Stores the route of `window` in its App's exchange: the hovered element's bounds (logical
// pixels of the window) scaled, truncated toward zero and moved by the client origin. Without a
// native handle or a client origin nothing is stored.
void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                           uikit::Bounds element_bounds, uikit::Window& window);
void remove_window_drag_route(uikit::Window& window);

// A drop of the system drag path, with whether its window's interaction binding is still live
// on the page it was made for.
struct NativeDropGestureCheck {
    std::optional<std::string> gesture_id;
    bool page_current = false;
};
// "Drag request belongs to a retired window or page." for a request of a page no longer
// current; a request without gesture succeeds; else the exchange's check_gesture_for_drop.
Expected<void, std::string> check_native_drop_request(const DragExchange& exchange,
                                                      const NativeDropGestureCheck& request);

}  // namespace qm
