#pragma once
// What the history window draws its chrome from: the host's chrome record of the window and the
// window identity, as the window's host reads them (HistoryWindowOperations::chrome_state,
// window_identity). The host-state document the window reads at start is core's
// clipboard_host_state_json (core/commands/service/window_state/window_state_commands.h).

#include <cstdint>

#include "core/model/dismiss_behavior.h"

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

// The history window's chrome as the host sees it, built fresh on every call.
struct HostChromeState {
    // The host's history window when the record was built (0: none registered).
    WindowHandle window = 0;
    // Copied unchanged for the renderer: the window's input and presentation revisions.
    std::uint64_t input_revision = 0;
    std::uint64_t presentation_revision = 0;
    // The configured dismissBehavior in any letter case; unparsable or empty is EdgeHide.
    DismissBehavior dismiss_behavior = DismissBehavior::EdgeHide;
    bool shown = false;
    bool pinned = false;
    bool has_fake_focus = false;
    bool no_focus_session_active = false;
    bool collapsed = false;
    // A dialog or overlay of the page is open, or the window owns the keyboard route with no
    // instance id beside it.
    bool routed_here = false;
    // A title-area drag, a system move, the window named as the moving surface, or the window
    // inside the window manager's move or size loop.
    bool in_move = false;
    // False while hidden; else the tracker's activation, or the host's stored flag when the
    // window is not tracked.
    bool active = false;
    // The host's focus flag, or the window is the recorded foreground window.
    bool foreground = false;
    // The edge-tuck flag, in EdgeHide only.
    bool edge_tucked = false;
    // A modal hold, a dialog or overlay of the page, or the window owns the keyboard route.
    bool input_engaged = false;
    bool pointer_entered = false;
    bool visibility_record = false;
    // Set when "setCollapsed" folded the window (the next expand waits for the pointer).
    bool collapse_marker = false;
    // Copied unchanged for the renderer: shown without activation, page ready, tuck peek.
    bool shown_without_focus = false;
    bool page_ready = false;
    bool edge_peek = false;

    bool operator==(const HostChromeState&) const = default;
};

// The clipboard window's handle, the two host counters that change whenever the host re-targets
// or discards the window's pending requests, and its show-state byte.
struct HistoryWindowIdentity {
    std::uint64_t handle = 0;
    std::uint64_t first_counter = 0;
    std::uint64_t second_counter = 0;
    std::uint8_t show_state = 0;

    bool operator==(const HistoryWindowIdentity&) const = default;
};

// Show-state bytes of the identity.
inline constexpr std::uint8_t kHistoryWindowHidden = 0;
inline constexpr std::uint8_t kHistoryWindowShown = 1;
inline constexpr std::uint8_t kHistoryWindowShownWithoutFocus = 2;

}  // namespace qm
