#pragma once
// The super menu's keyboard session as the low-level keyboard hook calls it: the host's facts
// the keyboard state is checked against (the registered super-menu window, the visible menu's
// session, the route token, the foreground counter) read from the host, and the capture, held-key
// and pruning steps of core/menu/menu_keyboard.h run on the menu's keyboard state.
//
// Everything here runs with the HostState lock held by the caller (the hook only ever tries it)
// and asks the desktop nothing; the menu's lock is taken inside it, and the quick-paste checks
// take the session's lock inside that. This is a
// library of its own below the input services, so the hook can call it without a cycle.

#include <cstdint>

#include "core/host/host_handle.h"
#include "core/menu/menu_keyboard.h"

namespace qm {

class SuperMenuContext;
struct SuperMenuState;
struct QuickPasteSession;

// What the menu keyboard's steps read besides the locked HostState: the menu's context, the
// quick-paste session (its lock taken inside the menu's) and the foreground counter when the
// handles were taken.
struct MenuKeyboardHandles {
    const SuperMenuContext& menu;
    Guarded<QuickPasteSession>& quick_paste;
    std::uint64_t foreground_epoch = 0;
};

// The handles of this host, the foreground counter read now.
MenuKeyboardHandles menu_keyboard_handles(const HostCore& host);

// The host's facts for one call. The view refers to `state` and `menu`: use it within the
// locked call only.
MenuHostView menu_host_view(const HostState& state, const SuperMenuState& menu,
                            std::uint64_t foreground_epoch);

// The registered super-menu window (the overlay window the menu shows in).
WindowHandle registered_super_menu_window(const HostState& state);
// The quick-paste overlay stands visible at the rectangle it reported.
bool quick_paste_overlay_confirmed(const HostState& state);
// A quick-paste session is open.
bool quick_paste_open(Guarded<QuickPasteSession>& quick_paste);
// Something keeps the menu keyboard from capturing: the confirmed quick-paste overlay, a drop
// being routed, a surface owning the keyboard route, or an open quick paste.
bool menu_keyboard_blocked(const MenuKeyboardHandles& handles, const HostState& state);
// The keyboard may be captured for the menu now as far as the host state tells: the history
// window is active, the quick-paste overlay is not confirmed, no drop is routed and no surface
// owns the keyboard route (the hook adds its own window move and size checks).
bool menu_capture_possible(const HostState& state);

// capture_menu_key_down on the menu's keyboard state; a key it queues wakes the UI thread's
// pass, which delivers the queued keys to the menu window.
MenuKeyCapture capture_menu_key_down(const MenuKeyboardHandles& handles, HostState& state,
                                     const LowLevelKeyEvent& event, WindowHandle foreground,
                                     bool repeat);

// The hook's steps for one key event the earlier steps did not take: the keyboard part is
// pruned (and kept from capturing while `blocked`), then the repeats and the release of a key
// it took stay its own. True: the event is swallowed (a key it queued wakes the UI thread).
bool route_menu_key_event(const MenuKeyboardHandles& handles, HostState& state,
                          const LowLevelKeyEvent& event, WindowHandle foreground, bool repeat,
                          bool blocked);

// The foreground changed to `window`: a keyboard part armed before the change goes.
void prune_menu_keyboard_on_foreground(const MenuKeyboardHandles& handles, WindowHandle window);

// Input was reset: the keyboard part goes with its queued keys and the keys it holds.
void drop_menu_keyboard_keys(const SuperMenuContext& menu);

}  // namespace qm
