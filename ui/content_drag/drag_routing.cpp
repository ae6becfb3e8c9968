#include "ui/content_drag/drag_routing.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/api/unavailable_backends.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

constexpr const char* kGestureEndedText = "The internal drag gesture has ended.";

std::int32_t truncated(float value) {
    if (!std::isfinite(value))
        return 0;
    constexpr double kLimit = 2147483647.0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(double(value)), -kLimit, kLimit));
}

}  // namespace

// ----- The desktop

DragDesktop::DragDesktop(std::shared_ptr<platform::Platform> platform)
    : platform_(platform ? std::move(platform) : platform::unavailable_platform()) {}

DragDesktop::~DragDesktop() = default;

Expected<WindowHandle, std::string> DragDesktop::native_window(uikit::Window& window) const {
    auto id = owned_x11_window(window);
    if (!id)
        return std::unexpected(std::move(id.error()));
    return WindowHandle{*id};
}

std::optional<ScreenPoint> DragDesktop::client_origin(uikit::Window& window) const {
    auto native = owned_window_hwnd(window);
    if (!native)
        return std::nullopt;
    const uikit::PhysicalBounds bounds = (*native)->physical_bounds();
    return ScreenPoint{bounds.x, bounds.y};
}

WindowHandle DragDesktop::root_window_at(ScreenPoint point) const {
    const platform::WindowId under = platform_->windows->window_from_point(point.x, point.y);
    return under == 0 ? 0 : platform_->windows->root_ancestor(under);
}

std::optional<ScreenPoint> DragDesktop::cursor_position() const {
    return platform_->windows->cursor_position();
}

bool DragDesktop::control_down() const {
    return uikit::keyboard_modifiers().control;
}

// ----- The system drag

SystemItemDrags::~SystemItemDrags() = default;

Expected<SystemDragStart, std::string> UnavailableSystemItemDrags::start_native_item_drag(
    uikit::Window&, const ContentDrag&) const {
    return std::unexpected(std::string(kSystemItemDragsUnavailableText));
}

// ----- The registry

Routing& drag_routing(uikit::App& app) {
    if (!app.has_global<Routing>())
        app.set_global(Routing{});
    return app.global<Routing>();
}

Routing* find_drag_routing(uikit::App& app) {
    return app.has_global<Routing>() ? &app.global<Routing>() : nullptr;
}

DragExchange& drag_exchange(uikit::App& app) {
    return *drag_routing(app).exchange;
}

void install_drag_desktop(uikit::App& app, std::shared_ptr<const DragDesktop> desktop) {
    Routing& routing = drag_routing(app);
    routing.desktop = std::move(desktop);
    routing.desktop_installed = routing.desktop != nullptr;
}

void install_incoming_drags(uikit::App& app, std::shared_ptr<const IncomingDrags> incoming) {
    drag_routing(app).incoming =
        incoming ? std::move(incoming) : std::make_shared<UnavailableIncomingDrags>();
}

void install_system_item_drags(uikit::App& app, std::shared_ptr<const SystemItemDrags> drags) {
    drag_routing(app).system_drags =
        drags ? std::move(drags) : std::make_shared<UnavailableSystemItemDrags>();
}

const DragDesktop& routing_desktop(uikit::App& app) {
    Routing& routing = drag_routing(app);
    if (!routing.desktop)
        routing.desktop = std::make_shared<const DragDesktop>(nullptr);
    return *routing.desktop;
}

void register_drag_page(uikit::Window& window, std::shared_ptr<const DragHost> host,
                        std::string_view surface, uikit::App& app) {
    Routing& routing = drag_routing(app);
    if (!routing.desktop_installed) {
        std::shared_ptr<platform::Platform> platform = host->platform();
        if (!routing.desktop || routing.desktop->platform() != platform)
            routing.desktop = std::make_shared<const DragDesktop>(std::move(platform));
    }
    const WindowHandle native = routing_desktop(app).native_window(window).value_or(0);
    const uikit::AnyWindowHandle handle(window.id());
    std::erase_if(routing.entries, [&](const RouteEntry& entry) {
        return entry.window == handle || (native != 0 && entry.native_window == native);
    });
    routing.entries.push_back({handle, std::move(host), std::string(surface), native});
}

void begin_routed_drag(const ContentDrag& drag, uikit::Window& window, uikit::App& app) {
    Routing& routing = drag_routing(app);
    if (std::optional<ContentDrag> previous = std::exchange(routing.current_drag, std::nullopt))
        finish_drag_gesture(previous->gesture.get(), DragFinish::Ended);

    const uikit::AnyWindowHandle handle(window.id());
    if (drag.gesture) {
        for (const RouteEntry& entry : routing.entries) {
            if (entry.window != handle)
                continue;
            // The host lock is taken and released inside the begin, before the marks lock.
            auto sequence = routing.incoming->begin_incoming_native_drop(*entry.host, entry.surface,
                                                                         entry.native_window);
            if (sequence)
                drag.gesture->add_host_mark({entry.host, *sequence, routing.incoming});
        }
    }
    routing.current_drag = clone_drag_payload(drag);
    routing.source_window = handle;
}

void cancel_content_drag(uikit::Window& window, uikit::App& app) {
    Routing* routing = find_drag_routing(app);
    if (routing == nullptr)
        return;
    std::optional<ContentDrag> drag = std::exchange(routing->current_drag, std::nullopt);
    if (!drag || !drag->gesture || drag->gesture->finished() != DragFinish::Live)
        return;
    finish_drag_gesture(drag->gesture.get(), DragFinish::Ended);
    routing->exchange->remove_gesture_routes(drag->gesture_id);
    std::optional<uikit::AnyDrag>& active = app.active_drag();
    if (active) {
        const ContentDrag* carried = active->payload<ContentDrag>();
        if (carried != nullptr && carried->gesture_id == drag->gesture_id) {
            active.reset();
            window.refresh();
        }
    }
}

std::optional<ContentDrag> live_routed_drag(uikit::App& app) {
    Routing* routing = find_drag_routing(app);
    if (routing == nullptr || !routing->current_drag ||
        drag_finish_state(*routing->current_drag) != DragFinish::Live)
        return std::nullopt;
    return routing->current_drag;
}

Expected<SystemDragStart, std::string> start_native_item_drag(uikit::Window& window,
                                                              const ContentDrag& drag,
                                                              uikit::App& app) {
    const std::shared_ptr<const SystemItemDrags> drags = drag_routing(app).system_drags;
    return drags->start_native_item_drag(window, drag);
}

// ----- The drag route table

void set_window_drag_route(const ContentDrag& drag, const FavoriteDropTarget& target,
                           uikit::Bounds element_bounds, uikit::Window& window) {
    const DragDesktop& desktop = routing_desktop(window.app());
    const auto native = desktop.native_window(window);
    if (!native || *native == 0)
        return;
    const std::optional<ScreenPoint> origin = desktop.client_origin(window);
    if (!origin)
        return;
    const float scale = window.scale_factor();
    const uikit::Point top_left = element_bounds.origin * scale;
    const uikit::Point bottom_right =
        (element_bounds.origin +
         uikit::Point{element_bounds.size.width, element_bounds.size.height}) *
        scale;
    const platform::PixelRect rect{
        truncated(top_left.x) + origin->x, truncated(top_left.y) + origin->y,
        truncated(bottom_right.x) + origin->x, truncated(bottom_right.y) + origin->y};
    drag_exchange(window.app())
        .set_route(*native, WindowDropRoute{clone_drag_payload(drag), target, rect});
}

void remove_window_drag_route(uikit::Window& window) {
    const auto native = routing_desktop(window.app()).native_window(window);
    if (native)
        drag_exchange(window.app()).remove_route(*native);
}

// ----- The drag exchange

void DragExchange::set_route(WindowHandle native_window, WindowDropRoute route) {
    std::optional<WindowDropRoute> replaced;  // discarded after the lock is released
    std::lock_guard lock(routes_mutex_);
    if (auto found = routes_.find(native_window); found != routes_.end()) {
        replaced = std::exchange(found->second, std::move(route));
        return;
    }
    routes_.emplace(native_window, std::move(route));
}

void DragExchange::remove_route(WindowHandle native_window) {
    std::optional<WindowDropRoute> removed;  // discarded after the lock is released
    std::lock_guard lock(routes_mutex_);
    auto found = routes_.find(native_window);
    if (found != routes_.end()) {
        removed = std::move(found->second);
        routes_.erase(found);
    }
}

void DragExchange::remove_gesture_routes(std::string_view gesture_id) {
    std::vector<WindowDropRoute> removed;  // discarded after the lock is released
    std::lock_guard lock(routes_mutex_);
    for (auto it = routes_.begin(); it != routes_.end();) {
        if (it->second.drag.gesture_id == gesture_id) {
            removed.push_back(std::move(it->second));
            it = routes_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<WindowDropRoute> DragExchange::route(WindowHandle native_window) const {
    std::lock_guard lock(routes_mutex_);
    auto found = routes_.find(native_window);
    if (found == routes_.end())
        return std::nullopt;
    return found->second;
}

void DragExchange::carry(ContentDrag drag) {
    std::optional<ContentDrag> previous;
    std::lock_guard lock(slot_mutex_);
    previous = std::exchange(slot_, std::move(drag));
}

bool DragExchange::claim(ContentDrag drag) {
    std::lock_guard lock(slot_mutex_);
    if (slot_) {
        return false;
    }
    slot_ = std::move(drag);
    return true;
}

std::optional<ContentDrag> DragExchange::carried() const {
    std::lock_guard lock(slot_mutex_);
    return slot_;
}

void DragExchange::empty() {
    std::optional<ContentDrag> previous;
    std::lock_guard lock(slot_mutex_);
    previous = std::exchange(slot_, std::nullopt);
}

void DragExchange::end_gesture(std::string_view gesture_id) {
    std::lock_guard lock(slot_mutex_);
    if (slot_ && slot_->gesture_id == gesture_id && slot_->gesture)
        slot_->gesture->system_drag_ended.store(2);
}

Expected<void, std::string> DragExchange::ensure_gesture_live(std::string_view gesture_id) const {
    std::lock_guard lock(slot_mutex_);
    if (slot_ && slot_->gesture_id == gesture_id && drag_finish_state(*slot_) == DragFinish::Live)
        return {};
    return std::unexpected(std::string(kGestureEndedText));
}

Expected<void, std::string> DragExchange::check_gesture_for_drop(
    std::string_view gesture_id) const {
    std::lock_guard lock(slot_mutex_);
    if (slot_ && slot_->gesture_id == gesture_id) {
        const DragFinish finished = drag_finish_state(*slot_);
        if (finished == DragFinish::Live ||
            (finished == DragFinish::Dropped && slot_->gesture->system_drop_accepted.load()))
            return {};
    }
    return std::unexpected(std::string(kGestureEndedText));
}

Expected<void, std::string> check_native_drop_request(const DragExchange& exchange,
                                                      const NativeDropGestureCheck& request) {
    if (!request.page_current)
        return std::unexpected(std::string("Drag request belongs to a retired window or page."));
    if (!request.gesture_id)
        return {};
    return exchange.check_gesture_for_drop(*request.gesture_id);
}

}  // namespace qm
