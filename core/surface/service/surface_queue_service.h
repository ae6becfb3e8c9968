#pragma once
// The surface queue on the host: pushing and purging the requests for the windows, renewing the
// host-state token, and the reader the UI thread takes entries with. Code that runs only when
// the process has windows calls these directly; code that may run without windows pushes
// through the SurfaceRequests seam (host.services->surfaces), whose queued form lands here.
//
// Functions that take a HostState run with the host lock held by the caller and never take it
// (they may run inside hook callbacks: nothing here waits for another lock); the ones that take
// only the host lock it themselves. Ending the history window's no-focus keyboard session goes
// through the host's input router, which is why the host is passed along.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/surface/surface_queue.h"

namespace qm {

// At most this many entries wait; a push beyond it drops the oldest entry (with a warning), so
// that a process whose windows stopped taking requests does not grow without end.
inline constexpr std::size_t kSurfaceQueueLimit = 4096;

// Appends the request (lock held). A kind that hides a surface ends that surface's input-route
// ownership first and queues RouteOwnerReleased {owner_id} ahead of it, and ends its title-bar
// move; kinds 0 to 5 raise the clipboard request revision; `activation` is kept for ShowClipboard
// and ShowMain only, with the surface's current activation stamp. Then wakes the UI.
void push_surface_request(const HostCore& host, HostState& state, const SurfaceRequest& request,
                          bool activation);

// Takes the host lock and pushes the request without activation.
void post_surface_request(const HostCore& host, const SurfaceRequest& request);

// A new random host-state token (lock held); queues one RefreshHostState unless one is queued.
void renew_host_state_token(const HostCore& host, HostState& state);

// The history window's routed keys go stale (lock held): raises its routed generation, ends
// the no-focus keyboard session and drops the queued kinds 25 to 28 and 31 to 33.
void discard_history_surface_requests(const HostCore& host, HostState& state);

// The panel's routed keys go stale (lock held): raises its routed generation and drops the
// queued kind 34.
void discard_panel_surface_requests(HostState& state);

// Everything routed to the surface goes stale (lock held): "clipboard" ends the keyboard
// session and raises the clipboard's surface generation, "panel" and "main" raise theirs; then
// the queued requests aimed at the surface are dropped (25 to 29 and 31 to 33 for "clipboard",
// 34 for "panel", 30 by its payload). Any other name changes nothing.
void discard_surface_requests(const HostCore& host, HostState& state, std::string_view surface);

// The surface's showings so far go stale (lock held): raises its activation stamp ("clipboard"
// also ends the keyboard session) and drops the queued ShowClipboard ("clipboard") or ShowMain
// ("main") entries that ask for activation. Any other name changes nothing.
void discard_surface_activation_requests(const HostCore& host, HostState& state,
                                         std::string_view surface);

// Hides the history window (lock held): its requests and showings go stale, it is marked hidden
// (no routing, no tuck, no fake focus, not shown without focus), HideClipboard is queued and
// the no-focus keyboard session ends.
void hide_history_window_state(const HostCore& host, HostState& state);

// Takes the host lock and runs discard_history_surface_requests.
void cancel_history_surface_requests(const HostCore& host);

// The favorite panel window's report of whether it is open (takes the host lock); a closed
// panel's requests go stale.
void set_panel_visible_flag(const HostCore& host, bool open);

// Hides the main window (takes the host lock): its requests and showings go stale, it is marked
// hidden and HideMain is queued.
void hide_management_window(const HostCore& host);
// The same when `closing`, one of the main surface's windows, closed itself: the HideMain names
// it, so that the surface's other windows stay open.
void hide_management_window_closed_by(const HostCore& host, WindowHandle closing);
// The window a HideMain names as the one that closed itself; none for a hide of the surface.
std::optional<WindowHandle> main_hide_closed_window(const SurfaceRequest& request);

// Removes and returns the page route stored for the surface (takes the host lock); none when
// none is stored.
std::optional<std::string> take_surface_route(const HostCore& host, std::string_view surface);

// The UI thread's reader: removes the front entry (takes the host lock) and returns it with the
// generation pair that guards it and the current host-state token; none when the queue is empty.
// The caller checks it with accept_surface_request / should_apply_surface_request before use.
std::optional<SurfaceRequestEnvelope> take_next_surface_request(const HostCore& host);

// The waker the UI thread's surface task waits on (shared; the same for the host's lifetime).
std::shared_ptr<UiWaker> surface_ui_waker(const HostCore& host);

}  // namespace qm
