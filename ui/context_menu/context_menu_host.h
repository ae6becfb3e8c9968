#pragma once
// What the context-menu popup asks of the host: whether the requester still owns the input route
// it opened the menu for, the route's window, the guard that drops the popup's queued native
// work once the route changed hands, the work area of the monitor at the anchor, and the end of
// a menu's route lease. Declared here, with the popup; the requesters hand it an implementation
// over the host (core_context_menu_host, ui/app/window_hosts/core_context_menu_host.h). Every
// call but the guard's takes the host lock itself: call it without locks held. UI thread only.

#include <cstdint>
#include <optional>

#include "core/config/window_placement.h"
#include "core/input/routing/input_routing_state.h"
#include "ui/native/native_tasks.h"

namespace qm {

class ContextMenuHost {
public:
    virtual ~ContextMenuHost() = default;

    // Whether an input-route owner is set and its id is `route_id`.
    virtual bool owns_route(std::uint64_t route_id) const = 0;
    // Makes `window` the route owner's window while `route_id` owns the route; false, changing
    // nothing, otherwise.
    virtual bool set_route_window(std::uint64_t route_id, WindowHandle window) const = 0;
    // The guard (chained to `outer`) that holds while the route's owner id is `route_id`.
    virtual NativeTaskGuardRef route_guard(std::uint64_t route_id,
                                           NativeTaskGuardRef outer) const = 0;
    // The work area of the monitor at (x, y) in physical screen pixels; none without one.
    virtual std::optional<MonitorWorkArea> monitor_work_area_at(std::int32_t x,
                                                                std::int32_t y) const = 0;
    // Ends the input-route ownership of the lease `token`; false, changing nothing, when another
    // owner (or none) holds the route.
    virtual bool release_route_lease(std::uint64_t token) const = 0;
};

}  // namespace qm
