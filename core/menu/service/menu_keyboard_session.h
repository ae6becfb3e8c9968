#pragma once
// The super menu's keyboard session on the host: arming it for the menu window's session and
// key mode, deciding whether a queued key may still be delivered, and the UI thread's dequeue.
// The keyboard state itself and the hook's steps are core/menu/menu_keyboard.h and
// menu_keyboard_hooks.h.

#include <optional>
#include <string>

#include "core/host/host_handle.h"
#include "core/menu/menu_keyboard.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/util/expected.h"

namespace qm {

// Arms (or refreshes) the keyboard session for the menu window's session in `mode` (takes the
// host lock itself). The same session in the same mode changes nothing; another mode drops the
// keyboard part's queued keys and re-arms; a session whose keyboard part was lost is not armed
// again. Fails with "Menu session has ended." (the menu then works without keyboard capture).
Expected<void, std::string> arm_menu_keyboard_session(const SuperMenuSessionHost& host,
                                                      const MenuSession& session,
                                                      const MenuKeyMode& mode);

// Whether a dequeued key may be delivered to the menu window: no input reset pending, its
// session still valid, keys deliverable now (the history window active, no confirmed quick-paste
// overlay, no routed drop, no route owner, no open quick paste) and the key captured under the
// keyboard part in force with `foreground` in front. A refusal of a key of the current
// generation drops the keyboard part, so the rest of its queue dies with it.
bool validate_menu_session_request(const SuperMenuSessionHost& host, const QueuedMenuKey& key,
                                   WindowHandle foreground);

// The oldest queued menu key that may still be delivered; keys refused on the way are dropped.
// None when the queue is empty.
std::optional<QueuedMenuKey> end_view_menu_lease(const SuperMenuSessionHost& host);

}  // namespace qm
