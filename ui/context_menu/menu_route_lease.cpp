#include "ui/context_menu/menu_route_lease.h"

#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"

namespace qm {
namespace {

// The App's lease counter; only the UI thread takes tokens.
struct InputRouteLeaseCounter {
    std::uint64_t next = 1;
};

}  // namespace

std::uint64_t take_input_route_lease(uikit::App& app) {
    if (!app.has_global<InputRouteLeaseCounter>())
        app.set_global(InputRouteLeaseCounter{});
    return app.global<InputRouteLeaseCounter>().next++;
}

bool release_input_route_lease(const HostCore& host, std::uint64_t token) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    if (!routing.route_owner_surface || routing.route_owner_token != token)
        return false;
    return release_input_route_owner(host, *state, routing.route_owner_window);
}

}  // namespace qm
