#pragma once
// How the host state says that the user is at the history window, read the same way by every
// check of a flow the window started (its paste session and its copy session). Under X11 the
// window takes the keyboard focus when it is shown; the host learns that from the window's
// synchronisation pass, which records the window manager's active window as the foreground
// window, and keeps its own focus flag for hosts that report the focus directly.
//
// Pure readers of the locked host state.

#include "core/host/host_handle.h"
#include "core/input/routing/input_routing_state.h"
#include "core/surface/surface_queue.h"

namespace qm {

// Whether the history window holds the keyboard focus: the host's focus flag, or the history
// window is the foreground window the foreground handling last recorded.
bool history_window_has_focus(const HostState& state);

// Whether a modal dialog of the history window is open (a dialog of its page, a modal hold or
// a counted modal layer).
bool clipboard_modal_dialog_open(const InputRoutingState& routing);

// Whether the user is at the history window: shown, active and focused, neither folded nor
// tucked at a screen edge, with no modal dialog and no inline editor open in it.
bool history_window_at_hand(const HostState& state);

// Whether a request was made for the history window: one of its routed keys (25 to 28, 31 to
// 33, and 35, a press it takes through its own key handling), its routing activation (29), or
// the routing activation that names it (30 with "clipboard").
bool addressed_to_history_window(const SurfaceRequest& request);

}  // namespace qm
