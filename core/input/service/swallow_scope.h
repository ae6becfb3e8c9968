#pragma once
// Keeping the hooks' swallow scope in step with the routing. On a desktop whose hooks only
// observe input (X11), a key can be withheld from the focused application only when it was
// grabbed before it was pressed; so whenever the routing may swallow more or fewer keys, the
// grabs must follow. Working out the scope is cheap and done under the host lock after every
// hook event and every routing change; only a changed scope is handed to the hook thread, which
// applies it (grabbing is slow and must not run inside a hook callback or under the lock).

#include <cstdint>
#include <optional>

#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "platform/api/input_hooks.h"
#include "platform/api/thread_messages.h"

namespace qm {

class SuperMenuContext;
struct SequentialPasteContext;

// The thread message that makes the hook thread apply the requested swallow scope.
inline constexpr std::uint32_t kApplySwallowScopeMessage = platform::kAppMessageBase + 0x35;

// What the menus add to the swallow scope: whether a menu is open, and the mode of the super
// menu's keyboard part in force (none while no part captures keys).
struct MenuSwallowFacts {
    bool menu_open = false;
    std::optional<MenuKeyMode> key_mode;
};

// The menus' facts now. It takes the super menu's lock, which ranks below the panel's: read it
// before taking the panel's lock.
MenuSwallowFacts menu_swallow_facts(const SuperMenuContext& menu);

// The events the routing may swallow in this state: the quick-paste chord while quick paste is
// enabled; Escape while a sequential paste or a menu could take it; the preview keyboard's keys
// (Tab, Shift+Tab, Enter, Escape, Space, ArrowUp, ArrowDown) while its session runs; the keys
// the super menu's keyboard part takes in its mode while one is armed; every key while the
// history window or the panel takes keys (fake focus, a no-focus session, a route owner) or a
// quick-paste session runs; Tab and V after the text instruction's two Vs; every button and
// wheel event while the mouse drives quick paste. A key held since a grabbed press needs no
// scope of its own: the press's grab holds the device's keys until that key is released, so its
// repeats and its release reach the hooks' verdict too. The HostState and panel locks held;
// sequential paste is read from its snapshot, without a lock.
platform::SwallowScope routed_swallow_scope(const HostState& state, const PanelState& panel,
                                            const MenuSwallowFacts& menus,
                                            const SequentialPasteContext& paste);

// With the state locked: when the scope differs from the one last requested, records it and
// asks the hook thread to apply it. Waits for no lock but the panel's, which it takes for the
// reading of the panel's fields; a lost post is retried by the next change.
void request_swallow_scope_update(const HostCore& host, HostState& state);
// The same through the hook thread's state and the desktop's thread messages (either none:
// nothing is posted) and the host's panel state.
void request_swallow_scope_update(LowLevelHooks* hooks, platform::ThreadMessages* messages,
                                  Guarded<PanelState>& panel, const SuperMenuContext& menu,
                                  const SequentialPasteContext& paste, HostState& state);

// Takes the host lock and requests the scope of the state as it now is; for the UI thread after
// a call that changed the routing (fake focus, no-focus session, route owner, panel).
void refresh_swallow_scope(const HostCore& host);

}  // namespace qm
