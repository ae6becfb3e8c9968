#include "core/input/service/route_ownership.h"

#include <algorithm>
#include <string>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "core/surface/copy_toast/copy_toast_context.h"

namespace qm {

namespace {

// Whether the surface may take the keyboard route in its present state (the HostState and panel
// locks held).
bool may_own_route(const InputRoutingState& routing, const PanelState& panel,
                   const CopyToastContext& toast, std::string_view surface) {
    if (surface == kHistorySurface) {
        return routing.history_window_visible && !routing.clipboard_collapsed &&
               !routing.clipboard_edge_hidden;
    }
    if (surface == kMainSurface) {
        return routing.management_window_visible;
    }
    if (surface == kPanelSurface) {
        return panel.window_visible;
    }
    if (surface == kCopyToastSurface) {
        return copy_toast_visible(toast);
    }
    return false;
}

}  // namespace

bool set_input_route_owner(const HostCore& host, std::uint64_t token,
                           std::string_view surface_name) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    if (!may_own_route(routing, *host.panel->lock(), copy_toast_of(host), surface_name)) {
        return false;
    }
    if (routing.route_owner_surface) {
        (void)release_input_route_owner(host, *state, routing.route_owner_window);
    }
    routing.route_owner_surface = std::string(surface_name);
    routing.route_owner_token = token;
    ++routing.input_route_token;
    // The surface reads its own keys now: the super menu's keyboard part and the keys it queued
    // must not reach the menu once the route comes back.
    reset_super_menu_keyboard(*host.services->super_menu);
    routing.route_owner_window = 0;
    routing.route_owner_hit_window = 0;
    routing.route_owner_earlier_presses.clear();

    const SurfaceRequests& surfaces = *host.services->surfaces;
    if (surface_name == kPanelSurface) {
        surfaces.discard_surface_requests(*state, kPanelSurface);
    } else if (surface_name == kCopyToastSurface) {
        hold_copy_toast_for_route(copy_toast_of(host));
    } else if (surface_name == kHistorySurface) {
        surfaces.discard_history_surface_requests(*state);
    }
    return true;
}

void set_route_owner_hit_window(InputRoutingState& routing, WindowHandle window) {
    routing.route_owner_hit_window = window;
    routing.route_owner_earlier_presses.assign(routing.host_window_press_times.begin(),
                                               routing.host_window_press_times.end());
}

bool press_before_route_owner_window(const InputRoutingState& routing, std::uint32_t time) {
    return time != 0 && std::ranges::find(routing.route_owner_earlier_presses, time) !=
                            routing.route_owner_earlier_presses.end();
}

void clear_menu_session(InputRoutingState& routing) {
    routing.menu_session_active = false;
    routing.menu_session_started.reset();
    routing.inside_press_until.reset();
    routing.menu_session_window = 0;
}

void release_input_routing_session(const SurfaceRequests& surfaces, const SuperMenuContext& menu,
                                   HostState& state) {
    if (end_routed_menu_session(menu)) {
        close_super_menu_state(surfaces, menu, state);
        return;
    }
    clear_menu_session(state.input_routing);
}

void close_super_menu_state(const SurfaceRequests& surfaces, const SuperMenuContext& menu,
                            HostState& state) {
    clear_menu_session(state.input_routing);
    close_super_menu_record(menu);
    (void)surfaces.push_surface_request(
        state, {.kind = kHideSuperMenuRequest, .name = "The super menu's hide request"});
}

void store_hit_verdict_cache(InputRoutingState& routing, std::uint64_t foreground_generation,
                             RoutingInstant stamp, std::span<const HitVerdictCacheEntry> entries) {
    routing.hit_verdict_cache.clear();
    for (const HitVerdictCacheEntry& entry :
         entries.first(std::min<std::size_t>(entries.size(), 2))) {
        HitVerdictCacheEntry stored = entry;
        stored.stamp = stamp;
        stored.foreground_generation = foreground_generation;
        routing.hit_verdict_cache.push_back(stored);
    }
}

void set_clipboard_page_ready(const HostCore& host, bool ready) {
    auto state = host.state->lock();
    state->input_routing.clipboard_page_ready = ready;
    if (!ready) {
        host.services->surfaces->discard_surface_requests(*state, kHistorySurface);
    }
}

}  // namespace qm
