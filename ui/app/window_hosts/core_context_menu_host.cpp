/*
 * Connects a context-menu popup to the host's input routing. A menu is known by its route id,
 * which the ownership check and the release compare with the owner token in the host state, under
 * the state lock. A menu whose route has passed to another owner is told false, and the new
 * owner's route stays untouched.
 */
#include "ui/app/window_hosts/core_context_menu_host.h"

#include <utility>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_core.h"
#include "core/input/service/ll_hooks.h"
#include "platform/api/platform.h"
#include "ui/native/callback_guards.h"

namespace qm {
namespace {

class CoreContextMenuHost final : public ContextMenuHost {
public:
    explicit CoreContextMenuHost(HostCore host) : host_(std::move(host)) {}

    bool owns_route(std::uint64_t route_id) const override {
        // The guard lives until the return, so the surface and the token are read from the same
        // moment.
        const auto state = host_.state->lock();
        const InputRoutingState& routing = state->input_routing;
        // The surface is tested as well as the token: a token that still matches counts for
        // nothing while no surface owns the route.
        return routing.route_owner_surface.has_value() && routing.route_owner_token == route_id;
    }
    bool set_route_window(std::uint64_t route_id, WindowHandle window) const override {
        return set_route_owner_window(host_, route_id, window);
    }
    NativeTaskGuardRef route_guard(std::uint64_t route_id,
                                   NativeTaskGuardRef outer) const override {
        return context_menu_route_guard(host_, route_id, std::move(outer));
    }
    std::optional<MonitorWorkArea> monitor_work_area_at(std::int32_t x,
                                                        std::int32_t y) const override {
        return qm::monitor_work_area_at(*host_.platform->display, x, y);
    }
    bool release_route_lease(std::uint64_t token) const override {
        auto state = host_.state->lock();
        InputRoutingState& routing = state->input_routing;
        // The test and the release share one lock, so no other owner can take the route between
        // them. For example, with owner token 8 a late release for 7 returns false and leaves the
        // route to 8.
        if (!routing.route_owner_surface || routing.route_owner_token != token)
            return false;
        // Passes the state already locked here and the window recorded for the owner, so the
        // caller needs to know only its token.
        return release_input_route_owner(host_, *state, routing.route_owner_window);
    }

private:
    HostCore host_;
};

}  // namespace

std::shared_ptr<const ContextMenuHost> core_context_menu_host(const HostCore& host) {
    return std::make_shared<const CoreContextMenuHost>(clone_host_handle(host));
}

}  // namespace qm
