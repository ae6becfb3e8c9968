#pragma once
// The favorite panel's part of the host: what the panel last reported (the folder it shows,
// whether it can go back from it), where it shows next and whether it is the surface in front.
// The host holds one behind its own lock (HostCore::panel); the panel's services and the
// commands that answer for the panel read and change it there.
//
// Lock order: the HostState lock before the panel lock (lock_ranks::kPanelState). Code that
// reads a panel field together with the host's state (the panel's visibility, its request
// bookkeeping, the history window's flags) takes the HostState lock first and the panel lock
// inside it, so that both are read at one instant.

#include <memory>
#include <optional>
#include <string>

#include "core/util/guarded.h"
#include "core/util/lock_rank.h"

namespace qm {

struct PanelState {
    // The folder the panel shows; none before it showed one.
    std::optional<std::string> folder_id;
    // The panel can go back from the folder it shows, as it last reported.
    bool can_go_back = false;
    // Where the panel is placed when it shows next (a window location name or code), chosen by
    // the panel verb; taken when the panel is placed.
    std::optional<std::string> pending_location;
    // The panel is the surface in front (it takes the keys before the history window).
    bool front_surface = false;
};

template <>
struct GuardedLock<PanelState> {
    using type = RankedMutex<lock_ranks::kPanelState>;
};

// The panel's state of one host, shared by every copy of its handle.
using SharedPanelState = std::shared_ptr<Guarded<PanelState>>;

}  // namespace qm
