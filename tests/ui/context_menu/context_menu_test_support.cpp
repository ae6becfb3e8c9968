/*
 * Assembles a host core over the service fakes and a simulated desktop with one monitor, then lets
 * a test give, take away and read the input route in the host's shared state, each time under that
 * state's lock.
 */
#include "tests/ui/context_menu/context_menu_test_support.h"

#include <cstdint>
#include <memory>

#include "core/host/host_core.h"

namespace qm::context_menu_test {

PopupHost::PopupHost() {
    host = assemble_host_core(HostState{}, 0);
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    fakes.install(host);
    host.platform = desktop.platform();
    desktop.display().set_monitors({platform::sim_monitor({0, 0, 1920, 1080}, 1.0, 40)});
}

void PopupHost::own_route(std::uint64_t token) {
    auto state = host.state->lock();
    state->input_routing.route_owner_surface = "clipboard";
    state->input_routing.route_owner_token = token;
    // Cleared with each new owner, so a window read back later was registered under this token,
    // not an earlier one.
    state->input_routing.route_owner_window = 0;
}

void PopupHost::drop_route() {
    auto state = host.state->lock();
    state->input_routing.route_owner_surface.reset();
    state->input_routing.route_owner_token = 0;
}

WindowHandle PopupHost::route_window() const {
    return host.state->lock()->input_routing.route_owner_window;
}

}  // namespace qm::context_menu_test
