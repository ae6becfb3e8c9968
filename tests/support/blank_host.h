#pragma once
// A host around a fresh HostState, for the test helpers that only hold a host and hand it on.

#include <cstdint>

#include "core/host/host_handle.h"

namespace qm::test {

// assemble_host_core(HostState{}, api_port): every shared handle at its initial content; the
// store, layout, platform, process mode, log and services are the caller's to set.
HostCore blank_host_core(std::uint16_t api_port = 0);

// The same whose capture-settings and folder-history handles hold the default records' values,
// as a started host's do.
HostCore blank_host_core_with_settings_handles(std::uint16_t api_port = 0);

}  // namespace qm::test
