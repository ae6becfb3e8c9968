/*
 * Builds host cores for tests from a default-constructed state, either bare or with the capture
 * settings and reopen history handles made from that state's own configuration.
 */
#include "tests/support/blank_host.h"

#include <utility>

#include "core/host/host_core.h"

namespace qm::test {

HostCore blank_host_core(std::uint16_t api_port) {
    return assemble_host_core(HostState{}, api_port);
}

HostCore blank_host_core_with_settings_handles(std::uint16_t api_port) {
    HostState state;
    // Both handles are made before the state is moved into the core.
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    state.reopen_history = make_reopen_history_handles(state.global_config.user);
    return assemble_host_core(std::move(state), api_port);
}

}  // namespace qm::test
