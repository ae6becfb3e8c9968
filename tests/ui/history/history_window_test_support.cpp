/*
 * Assembles the live test host in steps that each build on the one before, and runs a test's
 * changes to its state while the state lock is held.
 */
#include "tests/ui/history/history_window_test_support.h"

#include <functional>
#include <memory>
#include <utility>

#include "core/host/host_core.h"
#include "tests/support/shell_test_context.h"

namespace qm::history_test {

LiveTestHost::LiveTestHost(std::size_t rows)
    : source(std::make_shared<GeneratedHistorySource>(rows, true)) {
    HostState state;
    state.panel_window = kTestPanelWindow;
    state.management_window = kTestManagementWindow;
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    host = assemble_host_core(std::move(state), 0);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    // Starts from a copy of the assembled services, so that replacing the surface requests keeps
    // the other entries. The host gets the new set only once it is filled.
    auto services = std::make_shared<HostServices>(*host.services);
    services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
    host.services = services;
    test::install_shell_test_context(host);
}

void LiveTestHost::run_with_state(const std::function<void(HostState&)>& change) {
    auto state = host.state->lock();
    change(*state);
}

}  // namespace qm::history_test
