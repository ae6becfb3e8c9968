#include "tests/core/commands/service/surface_commands_test_host.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/host/host_core.h"

namespace qm::test {

HostCore host_with_own_windows(platform::SimDesktop& desktop) {
    HostState state;
    state.history_window = kHistoryWindow;
    state.panel_window = kPanelWindow;
    state.management_window = kManagementWindow;
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    HostCore host = assemble_host_core(std::move(state), 0);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    return host;
}

void SurfaceCommandsHost::SetUp() {
    host = host_with_own_windows(desktop);
    host.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
    DataLayout layout;
    layout.root = folder();
    host.layout = std::make_shared<const DataLayout>(std::move(layout));
    for (const WindowHandle own : {kHistoryWindow, kPanelWindow, kManagementWindow}) {
        desktop.add_window({.handle = own,
                            .rect = {0, 0, 100, 100},
                            .process_id = platform::SimDesktop::kOwnProcessId});
    }
    auto services = std::make_shared<HostServices>(*host.services);
    services->favorites = favorites;
    services->super_menus = super_menus;
    services->surface_commands = std::make_shared<const HostSurfaceCommands>(focus);
    services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
    host.services = services;
}

void SurfaceCommandsHost::with_state(const std::function<void(HostState&)>& change) {
    auto state = host.state->lock();
    change(*state);
}

InputRoutingState SurfaceCommandsHost::routing() const {
    return host.state->lock()->input_routing;
}

std::vector<SurfaceQueueEntry> SurfaceCommandsHost::queue() const {
    const auto state = host.state->lock();
    const auto& queued = state->surface_bookkeeping.surface_queue;
    return {queued.begin(), queued.end()};
}

void SurfaceCommandsHost::clear_queue() {
    host.state->lock()->surface_bookkeeping.surface_queue.clear();
}

HostStateToken SurfaceCommandsHost::token() const {
    return host.state->lock()->surface_bookkeeping.host_state_token;
}

std::vector<HostEvent> SurfaceCommandsHost::take_events() {
    auto state = host.state->lock();
    return drain_host_events(*state);
}

}  // namespace qm::test
