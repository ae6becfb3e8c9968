#include "core/favorites/panel/service/panel_window_state.h"

#include <optional>
#include <string>
#include <utility>

#include "core/host/host_core.h"
#include "core/surface/surface_requests.h"

namespace qm {

void set_panel_ready_flag(const HostCore& host, bool ready) {
    auto state = host.state->lock();
    // One readiness, read in two places: the key routing forwards keys to a ready panel, and
    // the panel's input sessions and page reports hold only for a ready panel.
    host.panel->lock()->page_ready = ready;
    state->surface_bookkeeping.panel_window_open = ready;
    if (!ready) {
        host.services->surfaces->discard_surface_requests(*state, kPanelSurface);
    }
}

WindowLocation take_panel_show_location(const HostCore& host) {
    std::optional<std::string> name;
    {
        auto state = host.state->lock();
        name = std::exchange(host.panel->lock()->pending_location, std::nullopt);
        if (!name) {
            name = state->global_config.panel.show_window_location1;
        }
    }
    return parse_window_location(*name).value_or(WindowLocation::MouseRightBottom);
}

bool is_surface_activation_target(const HostCore& host, std::string_view surface) {
    const auto state = host.state->lock();
    const InputRoutingState& routing = state->input_routing;
    if (routing.keyboard_focus_surface != surface) {
        return false;
    }
    if (surface == kPanelSurface) {
        const auto panel = host.panel->lock();
        return panel->window_visible && !panel->shown_without_focus;
    }
    if (surface == kMainSurface) {
        return routing.management_window_visible;
    }
    return false;
}

}  // namespace qm
