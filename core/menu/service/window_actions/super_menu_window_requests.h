#pragma once
// What the super-menu window does on the UI thread when the user acts in it, up to the core
// call: delivering the keys the keyboard hook queued for it, interpreting keys (value nodes, hub
// navigation, Enter, Escape), invoking a node, committing a node's new value and running an
// action on a clipboard-hub row. Each first proves that the window still shows the current
// super-menu session, obtains a MenuSession for the work and hands the core work to a task the
// window spawns; the window only builds requests and shows results.
//
// The window implements SuperMenuWindow (its state and its own operations); everything here
// runs on the UI thread, and the spawned tasks run the core operations away from the window's
// state. Errors never become dialogs: they are put into the window's message.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/host_handle.h"
#include "core/menu/menu_keyboard.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/super_menu_host_calls.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The most queued keys one pass of the UI thread's event pump delivers.
inline constexpr std::size_t kMenuKeysPerPass = 128;

// The super-menu session a window shows: its id and presentation generation.
struct SuperMenuSessionRef {
    std::string session_id;
    std::uint32_t generation = 0;

    bool operator==(const SuperMenuSessionRef&) const = default;
};

// The session a superMenuState object (build_super_menu_state) shows: when "visible" is the
// JSON true and "sessionId" is a text; the generation is "generation" when it is an integer
// that fits a signed 32-bit number (its bits kept), else 0. None otherwise.
std::optional<SuperMenuSessionRef> parse_super_menu_session_state(const Json& state);

// The window's active tab as far as keys and actions care: the window hub (first tab), the
// clipboard hub (sixth tab) or any other.
enum class SuperMenuCategory { WindowHub, ClipboardHub, Other };

// One value of a value node on its way to the core, with the sequence number of the local
// change it comes from.
struct MenuValueSend {
    std::uint64_t sequence = 0;
    double value = 0.0;

    bool operator==(const MenuValueSend&) const = default;
};

// The window's state of one value node (a slider such as a window's opacity). The drawn value
// follows the pointer or the keys at once; at most one update per node runs, and only the
// newest committed value is sent after it; a reply moves the drawn value only when no local
// change happened since it was sent.
struct MenuValueState {
    // The node as last received (the core's patched node replaces it).
    Json node;
    // The value drawn on the track, and the value the core last confirmed.
    double display_value = 0.0;
    double confirmed_value = 0.0;
    // The update now running for the node.
    std::optional<MenuValueSend> in_flight;
    // `pending` still has to be sent.
    bool send_pending = false;
    MenuValueSend pending;
    // The local change that last altered display_value.
    std::uint64_t last_change_seq = 0;
    // A drag or a held key is still changing the value.
    bool dragging = false;
};

// A new state for `node`: both values its "value"."current" (0 without one) snapped to its
// range, the change sequence `sequence`, nothing in flight or pending, not dragging.
MenuValueState new_value_state(Json node, std::uint64_t sequence);

// A task the window spawned; dropping the last handle cancels it (its completion never runs).
class SuperMenuTask {
public:
    virtual ~SuperMenuTask();
};

// The core work of a task, and what the window does with its outcome on the UI thread.
using SuperMenuTaskWork = std::move_only_function<Expected<Json, std::string>()>;
using SuperMenuTaskDone = std::move_only_function<void(Expected<Json, std::string>)>;

// Which request a finished task answered.
enum class SuperMenuTaskKind { NodeAction, ClipboardHubAction, ValueUpdate };

// The window's state that these requests read and write (UI thread only).
struct SuperMenuWindowState {
    std::optional<SuperMenuSessionRef> session;
    // The session of the delivered key being handled; filled only during that key.
    std::optional<MenuSession> key_session;
    // The value node that has the keyboard.
    std::optional<std::string> focused_value_node;
    SuperMenuCategory category = SuperMenuCategory::Other;
    std::size_t hub_selection = 0;
    std::vector<Json> clipboard_hub_rows;
    // Normalised value key name ("left", "right", "home", "end") -> the node it went down on.
    std::map<std::string, std::string, std::less<>> held_value_keys;
    // Per value node id: its state, and the session its last commit was made with (the one its
    // updates are sent with).
    std::map<std::string, MenuValueState, std::less<>> node_values;
    std::map<std::string, MenuSession, std::less<>> node_sessions;
    // Counts the local value changes; a reset leaves it counting.
    std::uint64_t value_change_seq = 0;
    // Set while a node invocation or clipboard-hub action runs; more of them are ignored.
    bool busy = false;
    std::optional<std::string> message;
    // One slot for a node invocation or hub action; one value update per node.
    std::shared_ptr<SuperMenuTask> action_task;
    std::map<std::string, std::shared_ptr<SuperMenuTask>, std::less<>> value_update_tasks;
    WindowHandle window_handle = 0;
};

// The super-menu window as these requests need it: its state and its own operations.
class SuperMenuWindow {
public:
    virtual ~SuperMenuWindow();

    virtual SuperMenuWindowState& state() = 0;
    // The keyboard mode the window's view asks for now (Value, Horizontal, Vertical, Plain).
    virtual MenuKeyMode current_menu_key_mode() const = 0;
    // Whether that session id and generation are still the host's visible super-menu session.
    virtual bool is_super_menu_session_current(std::string_view session_id,
                                               std::uint32_t generation) const = 0;
    // The node of that id from the window's columns, then from the window hub's actions; none
    // when the window shows no such node (the value keys and commits look up value nodes).
    virtual std::optional<Json> find_window_menu_node(std::string_view node_id) const = 0;
    // A local change of the node's value (set_node_value_locally), after which the window keeps
    // the host's menu keyboard routing with its lease; true when the drawn value changed.
    virtual bool apply_menu_node_value(const Json& node, double value) = 0;
    // Moves the active hub's selection by -1 or +1.
    virtual void move_super_menu_selection(int step) = 0;
    // The window hub's entries (node JSON) in display order.
    virtual std::vector<Json> collect_window_hub_items() const = 0;
    // The request of a clipboard-hub action on the row; its "id" names the history item.
    virtual Json build_clipboard_hub_request(const Json& row) const = 0;
    // The work of a clipboard-hub action ("paste", "copy", "delete", "pin", "simulate", "open"
    // or any other name, which the work refuses) on the request's item, run away from the
    // window's state: it checks the session first and runs the host operation of the action.
    // `session` is the action's request context; `paste_target` the captured paste target,
    // present for "paste" and "simulate".
    virtual SuperMenuTaskWork clipboard_hub_action_work(MenuSession session,
                                                        std::optional<MenuSession> paste_target,
                                                        std::string action, Json request) = 0;
    // Clears the session, columns, nodes and caches of the view.
    virtual void reset_super_menu_state() = 0;
    // Draws the window anew.
    virtual void refresh() = 0;
    // Runs `work` away from the window's state, then `done` on the UI thread unless the task
    // handle was dropped first. The task stays alive while `done` runs: a completion may put a
    // new task into the slot that held it.
    virtual std::shared_ptr<SuperMenuTask> spawn_ui_task(SuperMenuTaskWork work,
                                                         SuperMenuTaskDone done) = 0;
    // Shows the reply of a finished task (closing the menu, patching a node ...); failures
    // never reach it, they are already in the window's message. A value update's reply comes
    // only when it holds a "patchedItem" object, after the node's value state took it and the
    // message was set: the window patches that node wherever it shows it. Of the clipboard hub's
    // actions only a successful "delete" is shown here (the hub forgets its preview and reloads its
    // list); the request itself closes the menu or writes the status line for the others.
    virtual void show_menu_task_reply(SuperMenuTaskKind kind, std::string_view node_id,
                                      const Json& reply) = 0;
};

// What the window's requests ask of the host: the session's checks, and the core work of the
// two kinds of task they spawn (a node's action, a node's value update), which runs away from
// the window's state. The host's implementation is host_super_menu_requests.h.
class SuperMenuRequestHost {
public:
    virtual ~SuperMenuRequestHost();
    // The calls the session checks and the closing step take.
    virtual const SuperMenuSessionHost& session() const = 0;
    // Runs the action of the session's node `node_id` (run_menu_node_action).
    virtual Expected<Json, std::string> run_node_action(std::string_view node_id,
                                                        const MenuSession& session) const = 0;
    // Runs a node's value request (run_menu_node_value_request).
    virtual Expected<Json, std::string> run_value_request(const Json& request,
                                                          const MenuSession& session) const = 0;
    // The same calls as a shared handle, for the tasks and completions that outlive the caller.
    virtual std::shared_ptr<const SuperMenuRequestHost> share() const = 0;
};

// Delivers one key the keyboard hook queued: dropped when the keyboard session refuses it, when
// the window's key mode is no longer the key's, or when the window's session is not current;
// else handled with the key's session in the key-session slot.
void apply_queued_menu_key(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                           const QueuedMenuKey& key);

// The session for an action: the delivered key's session while it is still valid ("Menu
// session has ended." when not), else a fresh lax capture for the window's handle.
Expected<MenuSession, std::string> current_menu_session_for_window(
    const SuperMenuRequestHost& host, SuperMenuWindow& window, const SuperMenuSessionRef& session);

// Handles a key (a delivered one, or the window's own key event with its lower-case name):
// value keys on the focused value node, hub navigation, Enter and Escape. True when handled.
bool handle_super_menu_key(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                           std::string_view name, bool down, bool repeat);

// Invokes a node: never a "Value" node; only with a current session, while not busy, for an
// enabled node that is no separator; the task runs the node's action.
void invoke_super_menu_item(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                            const Json& node);

// Enter in a hub: pastes the clipboard hub's row, or invokes the window hub's selected entry.
void activate_super_menu_selection(const SuperMenuRequestHost& host, SuperMenuWindow& window);

// Starts `action` on the clipboard hub's selected row: nothing without a session, without a
// selected row, while busy or when the session is not current; the request context (the
// delivered key's session, else a lax capture) and, for "paste" and "simulate", a strict paste
// target must be had (their refusal becomes the message). The window's work runs the action.
// When it ends and the window still shows the same, current session: an "open", "paste" or
// "simulate" that succeeded while the request is still valid ends the session and resets the
// window; otherwise busy clears and, while the request's session is alive, a failure becomes
// the message, a closing action ends the session, a "delete" is shown to the window and any
// other action says "操作完成" / "Done". An outcome for another session is dropped.
void run_clipboard_hub_action(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                              std::string_view action);

// A local change of a value node (a drag or a value key): counts the change, makes the node's
// value state when it has none, gives the node the keyboard, marks it dragging and draws
// `value` snapped to the node's range. Sends nothing. True when the drawn value changed.
bool set_node_value_locally(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                            const Json& node, double value);

// Ends an edit of a value node (a drag released, a value key let go): only for a node the
// window still shows enabled, with a current session and a session for the request; records
// that session for the node, stops dragging and marks the drawn value to be sent when it
// differs from what the core confirmed (or from the value on its way), then sends it.
void commit_node_value(const SuperMenuRequestHost& host, SuperMenuWindow& window, const Json& node);
// The status line of a hub action that succeeded without closing the menu.
std::string_view clipboard_hub_done_text();

// Sends the node's pending value to the core unless an update of the node is already running
// (the newest value then stays pending and goes when that update ends). Without a session
// recorded for the node nothing is sent and the message says "Menu session has ended.".
void spawn_menu_item_update(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                            std::string_view node_id);

}  // namespace qm
