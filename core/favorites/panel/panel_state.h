#pragma once
// The favorite panel's part of the host: what the panel last reported (the folder it shows,
// whether it can go back from it), where it shows next, whether it is the surface in front, and
// its part of the input routing (shown, pinned, shown without focus, holding the fake focus, an
// overlay open, its page ready, its presentation generation and a press waiting for its hit
// verdict). The host holds one behind its own lock (HostCore::panel); the panel's services, the
// commands that answer for the panel and the input hooks read and change it there.
//
// Lock order: the HostState lock before the panel lock (lock_ranks::kPanelState). Code that
// reads a panel field together with the host's state (its request bookkeeping, the route owner,
// the history window's flags) takes the HostState lock first and the panel lock inside it, so
// that both are read at one instant; it never waits for the HostState lock while it holds the
// panel lock. The input hooks take the panel lock inside their callbacks, so a holder keeps it
// only for reads and writes of the fields, never across a call that may take a lock or wait. Once
// the host runs, the routing fields are changed with the HostState lock held as well, so that
// code holding the HostState lock sees them keep still between its holds of the panel lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/util/guarded.h"
#include "core/util/lock_rank.h"

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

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

    // --- Routing ---
    bool window_visible = false;
    bool pinned = false;  // pinned by the user: a press outside does not dismiss it
    bool shown_without_focus = false;
    bool fake_focus = false;
    bool spa_overlay_open = false;  // an overlay of the page is open
    // The page takes routed keys (true from the start in a headless process).
    bool page_ready = false;
    std::uint64_t presentation_generation = 0;  // advanced whenever it is shown or hidden
    // A press on a window whose verdict against the panel was not prepared yet (the pointer got
    // there just before it), with the presentation generation at the press: the next verdict
    // refresh works that window out and settles the press.
    struct PendingPress {
        WindowHandle window = 0;
        std::uint64_t presentation_generation = 0;
    };
    std::optional<PendingPress> pending_press;

    // The panel is hidden: not shown, neither without focus nor holding the fake focus, and a new
    // presentation generation.
    void mark_hidden() {
        window_visible = false;
        shown_without_focus = false;
        fake_focus = false;
        ++presentation_generation;
    }
};

template <>
struct GuardedLock<PanelState> {
    using type = RankedMutex<lock_ranks::kPanelState>;
};

// The panel's state of one host, shared by every copy of its handle.
using SharedPanelState = std::shared_ptr<Guarded<PanelState>>;

}  // namespace qm
