#pragma once
// The history window's own operations in the process (HistoryWindowOperations over the host's
// operations, the same calls the window made itself), and the chrome record it reads from the
// host state.
//
// The chrome readers hold the host lock for one short step each and never while they ask the
// window system (the placement of the window is taken without it).

#include <memory>

#include "core/host/host_handle.h"
#include "ui/history/history_window_operations.h"

namespace qm {

// The operations of `host` as the live history window calls them; built by the start-up.
std::shared_ptr<const HistoryWindowOperations> core_history_window_operations(const HostCore& host);

// The chrome record from the locked host state and the edge-tuck flag (a pure read; asks only
// the window move registry whether the window is in a move loop or active).
HostChromeState build_host_chrome_state(const HostCore& host, const HostState& state,
                                        bool edge_tucked);

}  // namespace qm
