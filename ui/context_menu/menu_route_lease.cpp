#include "ui/context_menu/menu_route_lease.h"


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

bool release_input_route_lease(const ContextMenuHost& host, std::uint64_t token) {
    return host.release_route_lease(token);
}

}  // namespace qm
