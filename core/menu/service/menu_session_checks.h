#pragma once
// The checks every super-menu action runs before each step that reaches another window or the
// clipboard: the captured MenuSession must still be the visible menu's live session on this
// host, the menu service must still know it (with the same source window), and, for a key the
// menu keyboard captured, the keyboard session it came from must still be in force. Whatever
// the reason, a failed check says "Menu session has ended.", so a surface can stop quietly.
//
// Locks are taken one after the other, never nested: the menu service's registry (inside its
// lookups), then the HostState lock for one short read. The foreground window is read with no
// lock held.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/menu_sessions.h"
#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/util/expected.h"

namespace qm {

// The foreground window of the host's desktop (the in-memory desktop's in a headless process);
// 0 when none or when the host has no window system.
WindowHandle read_menu_foreground_window(const SuperMenuSessionHost& host);
// The same for the target checks, which count it as none in a headless process.
WindowHandle read_menu_target_foreground_window(const SuperMenuSessionHost& host);

// A new session for the menu's session id and generation in `menu_window`, with the menu
// service's target window for the session (else its source window) as its paste target when
// that window is accepted as one. A strict
// capture fails when there is no target ("找不到可接收输入的目标窗口。" or the target's own
// message) or the foreground window already moved to another one; a lax one leaves the target
// out. An unknown or ended session: "Session not found".
Expected<MenuSession, std::string> capture_menu_paste_target(const SuperMenuSessionHost& host,
                                                             std::string_view session_id,
                                                             std::uint32_t generation,
                                                             WindowHandle menu_window, bool strict);

// The ordered session checks (this host, the menu service still knows the session, then
// check_menu_session_against_host); fails only with "Menu session has ended.". A keyboard
// session first drops a keyboard part whose window lost the foreground.
Expected<void, std::string> validate_menu_session(const SuperMenuSessionHost& host,
                                                  const MenuSession& session);

// The host-side half of the checks, on the state `state` holds locked: the registered menu window,
// the history window active, the menu visible with the session's id and generation, the source
// window the service reported, and for a keyboard session the keyboard part it was captured
// under (the quick-paste session's lock taken inside the HostState lock).
Expected<void, std::string> check_menu_session_against_host(
    const SuperMenuSessionHost& host, const SuperMenuLockedHost& state, const MenuSession& session,
    const std::optional<WindowHandle>& source_window);

// validate_menu_session, then check_menu_paste_target with `foreground`.
Expected<void, std::string> validate_menu_target(const SuperMenuSessionHost& host,
                                                 const MenuSession& session,
                                                 WindowHandle foreground);

// Whether validate_menu_session passes.
bool menu_session_alive(const SuperMenuSessionHost& host, const MenuSession& session);

// Whether the session part passes, never the keyboard part (a copy without key_mode is
// validated).
bool validate_menu_request(const SuperMenuSessionHost& host, const MenuSession& session);

// What a menu action carries into its worker: the host's calls and its own copy of the session,
// shared by the worker and its checks.
struct MenuActionContextData {
    std::shared_ptr<const SuperMenuSessionHost> host;
    MenuSession session;
};
using MenuActionContext = std::shared_ptr<const MenuActionContextData>;

// A context for one menu action.
MenuActionContext share_menu_action_context(std::shared_ptr<const SuperMenuSessionHost> host,
                                            const MenuSession& session);

// validate_menu_session on the context's session; the context is released afterwards.
Expected<void, std::string> run_menu_session_check_once(MenuActionContext context);
// validate_menu_session, then the target rule with the foreground window read now (none in a
// headless process); the context is released afterwards.
Expected<void, std::string> run_menu_target_check_once(MenuActionContext context);

// The node's fields as the menu service holds them ("Session not found", "Node not found").
Expected<MenuNodeFields, std::string> copy_menu_session_node(const SuperMenuSessionHost& host,
                                                             std::string_view session_id,
                                                             std::string_view node_id);

}  // namespace qm
