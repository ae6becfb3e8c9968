#include "core/surface/service/host_sync/clipboard_host_sync.h"

#include <string>
#include <utility>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/service/window_state_restore.h"
#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/menu/service/super_menu_state.h"
#include "core/surface/service/quick_paste_actions/overlay_state_readers.h"
#include "core/surface/service/surface_gates.h"

namespace qm {
namespace {

bool noactivate_wanted(const InputRoutingState& routing) {
    return routing.history_window_visible && routing.clipboard_no_focus_session;
}

// Whether nothing moves the history window and it may slide (lock held).
bool slide_allowed(const HostCore& host, const HostState& state) {
    const InputRoutingState& r = state.input_routing;
    return !r.clipboard_moving && !r.clipboard_system_moving &&
           r.moving_surface != kHistorySurface &&
           !(state.history_window != 0 && is_window_in_size_move(host, state.history_window)) &&
           r.route_owner_surface != kHistorySurface;
}

// Whether a moving window stopped the slide (lock held).
bool slide_interrupted(const HostCore& host, const HostState& state) {
    const InputRoutingState& r = state.input_routing;
    return r.clipboard_moving || r.clipboard_system_moving ||
           r.moving_surface == kHistorySurface ||
           (state.history_window != 0 && is_window_in_size_move(host, state.history_window));
}

bool slide_target_holds(const HostState& state, bool tucked) {
    const InputRoutingState& r = state.input_routing;
    return r.history_window_visible && !r.clipboard_collapsed &&
           r.clipboard_edge_hidden == tucked;
}

}  // namespace

std::optional<SurfaceRequestEnvelope> next_surface_request(const HostCore& host) {
    const auto state = host.state->lock();
    SurfaceBookkeeping& book = state->surface_bookkeeping;
    while (!book.surface_queue.empty()) {
        SurfaceQueueEntry entry = std::move(book.surface_queue.front());
        book.surface_queue.pop_front();
        if (surface_kind_has_precondition(entry.request.kind) &&
            !surface_request_applies(host, *state, entry.request)) {
            continue;
        }
        return SurfaceRequestEnvelope{
            .activation = entry.activation,
            .activation_stamp = entry.activation_stamp,
            .generation = request_generation(book, entry.request),
            .request = std::move(entry.request),
            .host_state_token = book.host_state_token,
        };
    }
    return std::nullopt;
}

bool clipboard_collapsed(const HostCore& host) {
    return host.state->lock()->input_routing.clipboard_collapsed;
}

LogicalSize history_window_size(const HostCore& host, bool collapsed) {
    LogicalSize size = clipboard_expanded_size(*host.state->lock());
    if (collapsed) {
        size.height = kCollapsedClipboardHeight;
    }
    return size;
}

std::optional<WindowLocation> take_clipboard_show_location(const HostCore& host) {
    std::optional<std::string> pending;
    std::string configured;
    {
        auto state = host.state->lock();
        pending = std::exchange(state->pending_clipboard_location, std::nullopt);
        configured = state->clip_config.show_window_location;
    }
    std::optional<WindowLocation> location =
        pending ? parse_window_location(*pending)
                : parse_window_location(configured).value_or(WindowLocation::MouseRightBottom);
    if (location == WindowLocation::NA) {
        return std::nullopt;
    }
    return location;
}

bool clipboard_noactivate_wanted(const HostCore& host) {
    return noactivate_wanted(host.state->lock()->input_routing);
}

std::optional<bool> take_noactivate_change(const HostCore& host) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    if (!routing.no_focus_state_changed) {
        return std::nullopt;
    }
    routing.no_focus_state_changed = false;
    return noactivate_wanted(routing);
}

bool clipboard_takes_focus(const HostCore& host) {
    return !host.state->lock()->input_routing.clipboard_shown_without_focus;
}

void attach_history_surface(const HostCore& host) {
    auto state = host.state->lock();
    state->history_surface_live = true;
    state->history_window_active = true;
    // The native view takes routed keys as soon as it is attached: there is no page to load.
    state->input_routing.window_runtime_ready = true;
    state->input_routing.clipboard_page_ready = true;
}

void record_clipboard_activation(const HostCore& host) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    routing.clipboard_routing_active = routing.history_window_visible;
    routing.deactivation_recheck_pending = false;
}

void record_clipboard_keyboard_focus(const HostCore& host, bool window_has_focus) {
    auto state = host.state->lock();
    const InputRoutingState& routing = state->input_routing;
    state->history_window_focused =
        window_has_focus || (routing.history_window_visible && routing.fake_focus);
}

void on_history_window_moving(const HostCore& host, bool moving) {
    if (moving) {
        start_clipboard_move_watch(host, false);
        return;
    }
    host.state->lock()->input_routing.clipboard_moving = false;
}

void clear_edge_tuck_state(HostState& state) {
    InputRoutingState& routing = state.input_routing;
    if (!routing.clipboard_edge_hidden) {
        return;
    }
    routing.clipboard_edge_hidden = false;
    ++routing.clipboard_edge_animation_generation;
}

std::optional<std::uint64_t> try_begin_edge_animation(const HostCore& host, bool tucked) {
    auto state = host.state->lock();
    if (!slide_target_holds(*state, tucked) || !slide_allowed(host, *state)) {
        return std::nullopt;
    }
    return ++state->input_routing.clipboard_edge_animation_generation;
}

bool edge_animation_current(const HostCore& host, std::uint64_t generation, bool tucked) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    if (routing.clipboard_edge_animation_generation != generation) {
        return false;
    }
    if (slide_target_holds(*state, tucked) && slide_allowed(host, *state)) {
        return true;
    }
    if (slide_interrupted(host, *state)) {
        routing.clipboard_edge_hidden = false;
    }
    ++routing.clipboard_edge_animation_generation;
    return false;
}

std::optional<QuickPasteBounds> read_quick_paste_placement(const HostCore& host) {
    return quick_paste_overlay_rect(*host.quick_paste->lock());
}

void register_quick_paste_hwnd(const HostCore& host, WindowHandle window,
                               const std::optional<QuickPasteBounds>& current_rect) {
    host.state->lock()->overlay_window = window;
    std::optional<QuickPasteBounds> rect = read_quick_paste_placement(host);
    if (!rect) {
        rect = current_rect;
    }
    if (!rect) {
        return;
    }
    auto state = host.state->lock();
    const auto locked_session = host.quick_paste->lock();
    const QuickPasteSession& session = *locked_session;
    QuickPasteOverlayPlacement& overlay = state->input_routing.quick_paste_overlay;
    overlay.x = rect->x;
    overlay.y = rect->y;
    overlay.width = rect->width;
    overlay.height = rect->height;
    overlay.visible = session.visible && session.revealed && session.opacity > 0;
}

bool quick_paste_still_hidden(const HostCore& host) {
    const Json state = snapshot_quick_paste_state(host);
    const auto visible = state.find("visible");
    return visible == state.end() || *visible != Json(true);
}

bool is_super_menu_session_current(const HostCore& host, const SuperMenuSessionRef& session) {
    return parse_super_menu_session_state(read_super_menu_state(*host.services->super_menu)) ==
           session;
}

bool super_menu_still_hidden(const HostCore& host) {
    return !parse_super_menu_session_state(read_super_menu_state(*host.services->super_menu));
}

std::optional<SuperMenuRect> read_super_menu_rect(const HostCore& host) {
    const std::optional<MenuWorkArea> shown =
        shown_super_menu_work_area(*host.services->super_menu);
    if (!shown) {
        return std::nullopt;
    }
    const MenuWorkArea& area = *shown;
    return SuperMenuRect{area.left, area.top, area.width, area.height};
}

}  // namespace qm
