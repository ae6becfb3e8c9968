#pragma once
// Who reads the keys of the host's windows while none of them holds the system focus: taking
// the keyboard route for a surface, ending the open menu session, closing the super menu's
// overlay state, the prepared hit verdicts and the history page's readiness for routed keys.
//
// Everything here runs with the HostState lock held by the caller, except the two functions
// that take a HostCore and lock it themselves. Requests that no window layer takes are ignored:
// these run inside hook callbacks too.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/input/routing/input_routing_state.h"
#include "core/menu/super_menu_context.h"
#include "core/surface/surface_requests.h"

namespace qm {

// Surface request kinds queued by the key and pointer routing.
inline constexpr std::uint8_t kHideSuperMenuRequest = 14;
inline constexpr std::uint8_t kRouteOwnerReleasedRequest = 15;
inline constexpr std::uint8_t kHidePanelRequest = 19;
inline constexpr std::uint8_t kRoutedDigitRequest = 25;
inline constexpr std::uint8_t kRoutedKeyRequest = 26;
inline constexpr std::uint8_t kRoutedTabRequest = 27;
inline constexpr std::uint8_t kRoutedBackspaceRequest = 28;
inline constexpr std::uint8_t kClipboardRoutingActivatedRequest = 29;
inline constexpr std::uint8_t kRoutedFocusSearchRequest = 31;
inline constexpr std::uint8_t kRoutedCharRequest = 32;
inline constexpr std::uint8_t kRoutedEscapeRequest = 33;
inline constexpr std::uint8_t kPanelRoutedKeyRequest = 34;
inline constexpr std::uint8_t kRoutedKeystrokeRequest = 35;

// Gives the keyboard route to `surface_name` ("clipboard", "panel", "main", "copy-toast")
// under the host lock; `token` names the surface instance. Refused (false, nothing changed)
// for another name, or while the surface is not shown ("clipboard" also while folded or
// tucked). A previous owner is released first; the route token moves on and the super menu's
// keyboard part is dropped with its queued keys.
bool set_input_route_owner(const HostCore& host, std::uint64_t token,
                           std::string_view surface_name);

// Names the window an outside press is tested against while the route is owned (state locked);
// the presses the host's windows took until now are not taken for presses outside it.
void set_route_owner_hit_window(InputRoutingState& routing, WindowHandle window);

// Whether a press at the desktop's time `time` came before the route owner's hit window was
// named (0: not known, false).
bool press_before_route_owner_window(const InputRoutingState& routing, std::uint32_t time);

// Ends the open super-menu session (marked ended for the UI, which is woken) or the menu
// session (state locked); the super menu's hide request goes to `surfaces`.
void release_input_routing_session(const SurfaceRequests& surfaces, const SuperMenuContext& menu,
                                   HostState& state);

// Ends the menu session's hold on the keys and the pointer (its click guard).
void clear_menu_session(InputRoutingState& routing);

// Closes the super menu's state: ends the menu session and the menu's keyboard session (its
// armed session, keyboard part and queued keys), clears the shown session, the opening
// flag, the anchor and the work area, sets the transition "close" and the scales 1.0, moves the
// super-menu generation on and queues the hide request to `surfaces` (state locked). Queues no
// state event: callers that publish the change push it.
void close_super_menu_state(const SurfaceRequests& surfaces, const SuperMenuContext& menu,
                            HostState& state);

// Replaces the hit-verdict cache with the first two of `entries`, each stamped with `stamp` and
// `foreground_generation` (state locked).
void store_hit_verdict_cache(InputRoutingState& routing, std::uint64_t foreground_generation,
                             RoutingInstant stamp, std::span<const HitVerdictCacheEntry> entries);

// The window layer reports whether the history page takes routed keys (takes the host lock).
// Not ready drops the history window's queued routed requests.
void set_clipboard_page_ready(const HostCore& host, bool ready);

}  // namespace qm
