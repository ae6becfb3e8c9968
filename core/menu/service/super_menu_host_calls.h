#pragma once
// What the super menu's opening, closing and loopback steps ask of the rest of the host, split
// by what each step needs: the session's checks and locked steps (the routing's click guard
// shared with quick paste, the overlay's show and hide requests and the "superMenuState"
// event), the opening's, the target actions' and the node loading's. The host's
// implementation is core/menu/service/host_super_menu_calls.h; it reads the services when
// called, so a host whose services were replaced reaches the new ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/commands/menu_sessions.h"
#include "core/host/host_handle.h"
#include "core/input/target/paste_target.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

class FocusDesktop;
struct ShellContext;
struct MenuSession;
class SuperMenuContext;

// The host's steps that run while the HostState lock is held (see with_host_locked).
class SuperMenuLockedHost {
public:
    virtual ~SuperMenuLockedHost();
    // Ends the menu session's hold on the keys and the pointer (its click guard).
    virtual void end_menu_session_hold() = 0;
    // Ends the keyboard session of a window that reads keys without focus.
    virtual void end_no_focus_keyboard_session() = 0;
    // The newest window of another application the router saw in front; 0: none.
    virtual WindowHandle last_external_window() const = 0;
    // Queues the overlay's show request.
    virtual void request_show() = 0;
    // Closes the menu's state and queues the overlay's hide request (no state event).
    virtual void close_shown() = 0;
    // Queues the "superMenuState" event carrying `state`.
    virtual void publish_state(Json state) = 0;
    // The super menu's window as it registered itself; 0 until it did.
    virtual WindowHandle registered_menu_window() const = 0;
    // The history window reports itself active.
    virtual bool history_window_active() const = 0;
    // The token of the input route in force.
    virtual std::uint64_t input_route_token() const = 0;
    // Something keeps the menu keyboard from capturing (the quick-paste session locked inside).
    virtual bool menu_keyboard_blocked() const = 0;
    // The keyboard may be captured for the menu as far as the host's state tells, and no quick
    // paste is open (the quick-paste session locked inside).
    virtual bool menu_keys_deliverable() const = 0;
    // The hooks take the keys the menu keyboard now holds back.
    virtual void update_swallow_scope() = 0;
};

// What checking a menu session against the host and stepping the menu's shown state ask: the
// menu's own context, the menu service, the desktop the foreground is read from, the session's
// owner and counters, and the steps under the HostState lock. The session checks, the closing
// and hiding steps, the menu keyboard and the loopback's state calls take only this.
class SuperMenuSessionHost {
public:
    virtual ~SuperMenuSessionHost();
    // The menu's own context (its state and the flags it publishes).
    virtual const SuperMenuContext& menu() const = 0;
    // The menu service.
    virtual const MenuSessions& menu_sessions() const = 0;
    // The desktop the menu reads the pointer, the monitors and the windows from.
    virtual const platform::Platform& platform() const = 0;
    // The process runs without windows.
    virtual bool headless() const = 0;
    // What a menu session records as the host it was captured on.
    virtual std::shared_ptr<const void> session_owner() const = 0;
    // A hook callback found the host busy or the hooks missed an event, and the input reset
    // that follows has not run yet (no lock taken).
    virtual bool input_reset_pending() const = 0;
    // The foreground-change counter of the hook thread.
    virtual std::uint64_t foreground_generation() const = 0;
    // The window as a paste target, or why it cannot be one.
    virtual Expected<InputTarget, std::string> capture_input_target(WindowHandle window) const = 0;
    // Runs `step` with the HostState lock held; the menu's lock may be taken inside it.
    virtual void with_host_locked(const std::function<void(SuperMenuLockedHost&)>& step) const = 0;
};

// What opening the menu and switching its kind ask besides the session's calls: the recently
// focused windows, the log, the UI language, the history window and the program's own windows
// a target may not be, and the menu service's making of a session.
class SuperMenuOpeningHost : public virtual SuperMenuSessionHost {
public:
    ~SuperMenuOpeningHost() override;
    // The recently focused windows.
    virtual const ForegroundTracker& foreground() const = 0;
    // The log; may be null.
    virtual const std::shared_ptr<spdlog::logger>& log() const = 0;
    // The UI language in force is Chinese.
    virtual bool ui_language_is_chinese() const = 0;
    // The registered history window; 0 until it registered (takes the HostState lock).
    virtual WindowHandle history_window() const = 0;
    // Whether `other` is `host_window` or one of the program's own windows that belong to it.
    virtual bool hit_test_host_window(const FocusDesktop& desktop, WindowHandle host_window,
                                      WindowHandle other) const = 0;
    // The menu service makes a session.
    virtual Expected<Json, std::string> create_menu_session(
        const MenuSessionRequest& request) const = 0;
    // The menu service drops the thumbnails of windows that are gone.
    virtual void prune_window_thumbnails() const = 0;
};

// What a node's action on the menu's target asks besides the session's calls: the target's
// activation and focus check, the shell, the opener and the input steps, and the same calls
// over a handle that checks the session before each write.
class SuperMenuActionHost : public virtual SuperMenuSessionHost {
public:
    ~SuperMenuActionHost() override;
    // The host's desktop for target checks (its headless flag read now).
    virtual TargetDesktop target_desktop() const = 0;
    // Brings the session's target window forward and waits until it has the focus, checking
    // the session between the steps; the target.
    virtual Expected<InputTarget, std::string> activate_menu_target(
        const MenuSession& session) const = 0;
    // The paste service's check that `target` still has the focus.
    virtual Expected<void, std::string> ensure_target_focused(const InputTarget& target) const = 0;
    // The shell's context (file dialogs, file-manager windows, opening paths).
    virtual const ShellContext& shell() const = 0;
    // The opener of this handle (its open hook, else the desktop's).
    virtual Opener opener() const = 0;
    // Runs an input step through the handle's input hook, or directly without one.
    virtual Expected<void, std::string> run_input_operation(
        const OneShotOperation& operation) const = 0;
    // The same calls as a shared handle, for work that outlives the caller.
    virtual std::shared_ptr<const SuperMenuActionHost> share() const = 0;
    // The calls over a handle whose clipboard writes, input steps and opens each check that
    // `session` is still live first.
    virtual std::shared_ptr<const SuperMenuActionHost> for_menu_action(
        const MenuSession& session) const = 0;
};

// What loading a page of a node's children asks besides the session's calls.
class SuperMenuNodeLoader : public virtual SuperMenuSessionHost {
public:
    ~SuperMenuNodeLoader() override;
    // A page of a node's children or context-menu entries from the menu service.
    virtual Expected<Json, std::string> load_node_children(
        std::string_view session_id, std::string_view node_id, MenuNodeRequest request,
        std::optional<std::string_view> cursor) const = 0;
};

// All of the menu's calls on the host, for the loopback's routes and the composition, which
// hand each step the part it takes.
class SuperMenuHostCalls : public SuperMenuOpeningHost,
                           public SuperMenuActionHost,
                           public SuperMenuNodeLoader {
public:
    ~SuperMenuHostCalls() override;
};

}  // namespace qm
