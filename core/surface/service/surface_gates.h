#pragma once
// The gates a queued window request passes before a window acts on it. A request is applied on
// the UI thread some time after it was queued; meanwhile the window may have been hidden, a
// dialog opened in it, a drag begun, or the keyboard focus moved to another application. The
// gates decide against the host state of the moment whether the request still applies: when
// the UI takes an entry (a refused one is dropped) and again right before it applies it. They
// also decide whether keys routed by the low-level hook may reach a window at all.
//
// The routing part runs on the hook thread's road as well as on the UI thread, so where it
// needs the host lock while a key is in flight it only tries it: a busy lock refuses the key
// and asks for an input-routing reset, which the next pass that gets the lock applies.

#include "core/host/host_handle.h"
#include "core/surface/surface_queue.h"

namespace qm {

// Whether a routed request (kinds 25 to 34) may reach its window now; every other kind passes.
// Keys for the history window also need the keyboard: the pending input reset is applied, the
// window must be allowed to take the keyboard, and a keyboard target the user has left (after
// its settle time) runs the hide policy, drops the window's routed keys and refuses. Takes the
// host lock itself.
bool surface_request_allowed(const HostCore& host, const SurfaceRequest& request);

// The routing gate without its keyboard step, for checks that run under the lock (the HostState
// lock held; it takes the panel lock inside it): a routed request passes while no input reset is
// pending and its window can take it now; every other kind passes.
bool routed_request_admitted(const HostCore& host, const HostState& state,
                             const SurfaceRequest& request);

// Whether the envelope's counters are still the surface's (lock held): a routed Escape also
// needs the host-state token it was taken with; a routing activation of an unknown surface and
// a byte that names no kind are refused; a window's own kind has no counters and passes.
bool check_request_generation(const HostState& state, const SurfaceRequestEnvelope& envelope);

// Whether a window may act on the envelope's request: no input reset pending (routed kinds),
// the routing gate, and the counters. Takes the host lock itself.
bool accept_surface_request(const HostCore& host, const SurfaceRequestEnvelope& envelope);

// The check right before the UI applies the envelope: as accept_surface_request, then the
// kind's precondition against the host state and, for an activating show, its stamp. A hide,
// show, fold, expand, tuck or untuck of the history window that passes raises the clipboard
// request revision. Takes the host lock itself.
bool should_apply_surface_request(const HostCore& host, const SurfaceRequestEnvelope& envelope);

// Whether the envelope is an activating show (history or main window) of the surface's current
// showing, the surface still shown: the UI then activates the window instead of showing it
// without focus. Takes the host lock itself.
bool is_current_activation_request(const HostCore& host, const SurfaceRequestEnvelope& envelope);

// Whether the history window keeps its keyboard target with `foreground` in front (lock held):
// kept when there is no foreground or no target, when the foreground is the target or a host
// window, and, while the target is still settling, by making the foreground the new target;
// lost after the settle time.
bool rebind_keyboard_target(const HostCore& host, HostState& state, WindowHandle foreground);

// The kind's precondition against the host state, the gate of its row (surface_request_kinds.cpp;
// HostState lock held; the panel's and the quick-paste kinds take the panel's or the session's
// lock inside it); the kinds without one (the routed kinds among them: the routing gate decides
// them) and a window's own kinds answer true, a byte that names no kind false.
bool surface_request_applies(const HostCore& host, const HostState& state,
                             const SurfaceRequest& request);
// Whether the kind has a precondition of the host state (the queue reader drops a request of
// such a kind whose precondition no longer holds).
bool surface_kind_has_precondition(std::uint8_t kind);

}  // namespace qm
