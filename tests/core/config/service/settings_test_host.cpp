/*
 * Assembles a host core from a default state, then swaps in the test parts: a layout under the
 * temp folder, the simulated platform, a silent logger and the fakes. Queued events are drained
 * under the state lock.
 */
#include "tests/core/config/service/settings_test_host.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/host/host_core.h"

namespace qm::test {

SettingsTestHost::SettingsTestHost() {
    HostState state;
    // Both sets of handles are built from the state's own configuration, so they come before the
    // state is moved away.
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    state.reopen_history = make_reopen_history_handles(state.global_config.user);
    core = assemble_host_core(std::move(state), 0);
    core.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
    std::filesystem::create_directories(core.layout->configs);
    core.platform = desktop.platform();
    // Reads core.platform, which therefore has to be set first.
    core.process_mode = std::make_shared<ProcessMode>(core.platform->system);
    core.log = std::make_shared<spdlog::logger>("settings-test",
                                                std::make_shared<spdlog::sinks::null_sink_mt>());
    fakes.install(core);
}

std::vector<HostEvent> SettingsTestHost::take_events() {
    auto state = core.state->lock();
    return drain_host_events(*state);
}

}  // namespace qm::test
