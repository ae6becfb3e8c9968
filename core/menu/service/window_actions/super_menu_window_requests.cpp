#include "core/menu/service/window_actions/super_menu_window_requests.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/menu/service/menu_keyboard_session.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/service/window_actions/super_menu_node_actions.h"
#include "core/menu/service/window_actions/super_menu_node_values.h"
#include "core/menu/super_menu_value_keys.h"
#include "core/util/json_params.h"

namespace qm {

SuperMenuRequestHost::~SuperMenuRequestHost() = default;
SuperMenuTask::~SuperMenuTask() = default;
SuperMenuWindow::~SuperMenuWindow() = default;

namespace {

bool node_is_kind(const Json& node, std::string_view kind) {
    return string_member(node, "kind").value_or("") == kind;
}

// "isEnabled" absent counts as enabled; only an explicit false disables.
bool node_enabled(const Json& node) {
    if (!node.is_object()) {
        return false;
    }
    const auto found = node.find("isEnabled");
    return found == node.end() || !found->is_boolean() || found->get<bool>();
}

bool session_current(const SuperMenuWindow& window, const SuperMenuSessionRef& session) {
    return window.is_super_menu_session_current(session.session_id, session.generation);
}

void show_message(SuperMenuWindow& window, std::string text) {
    window.state().message = std::move(text);
    window.refresh();
}

// The node the focused value node stands for, when it can take value keys.
std::optional<Json> focused_value_node(const SuperMenuWindow& window,
                                       const SuperMenuWindowState& state) {
    if (!state.focused_value_node) {
        return std::nullopt;
    }
    auto node = window.find_window_menu_node(*state.focused_value_node);
    if (!node || node_is_kind(*node, "Separator") || !node_enabled(*node)) {
        return std::nullopt;
    }
    return node;
}

// The value a key moves from: the drawn value when the node has a value state (so that a key
// pressed while an update runs goes on from what the user sees), else the node's own.
double value_to_move(const SuperMenuWindowState& state, std::string_view node_id,
                     const Json& node) {
    if (const auto found = state.node_values.find(node_id); found != state.node_values.end()) {
        return found->second.display_value;
    }
    return menu_node_current_value(node).value_or(0.0);
}

std::string node_id_of(const Json& node) {
    return string_member(node, "id").value_or("");
}

MenuValueState& value_state_for(SuperMenuWindowState& state, const std::string& id,
                                const Json& node) {
    auto found = state.node_values.find(id);
    if (found == state.node_values.end()) {
        found = state.node_values.emplace(id, new_value_state(node, state.value_change_seq)).first;
    }
    return found->second;
}

bool value_request_alive(const SuperMenuRequestHost& host, const SuperMenuWindowState& state,
                         std::string_view node_id) {
    const auto recorded = state.node_sessions.find(node_id);
    return recorded != state.node_sessions.end() &&
           menu_session_alive(host.session(), recorded->second);
}

// Step 1 of the key handling: a value key on the focused value node; none when the key is not
// one for it, so navigation decides.
std::optional<bool> handle_value_key(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                                     std::string_view name, bool down) {
    const auto key = normalize_menu_value_key(name);
    SuperMenuWindowState& state = window.state();
    std::optional<std::string> released_node;
    if (key && !down) {
        const auto held = state.held_value_keys.find(menu_value_key_name(*key));
        if (held != state.held_value_keys.end()) {
            released_node = held->second;
            state.held_value_keys.erase(held);
        }
    }
    const auto node = focused_value_node(window, state);
    if (!node || !key) {
        return std::nullopt;
    }
    const std::string node_id = *state.focused_value_node;
    if (down) {
        const double next = step_menu_value(value_to_move(state, node_id, *node),
                                            menu_node_value_range(*node), *key);
        state.held_value_keys.insert_or_assign(std::string(menu_value_key_name(*key)), node_id);
        if (window.apply_menu_node_value(*node, next)) {
            window.refresh();
        }
        return true;
    }
    if (released_node && *released_node == node_id) {
        commit_node_value(host, window, *node);
        return true;
    }
    return false;
}

bool handle_navigation_key(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                           std::string_view name, bool down, bool repeat) {
    SuperMenuWindowState& state = window.state();
    if (name == "escape" || name == "Escape") {
        if (!down) {
            return false;
        }
        if (state.session) {
            (void)end_super_menu_session(host.session(), state.session->session_id);
        }
        window.reset_super_menu_state();
        window.refresh();
        return true;
    }
    if (!down || state.focused_value_node) {
        return false;
    }
    const bool clipboard_hub = state.category == SuperMenuCategory::ClipboardHub;
    const bool window_hub = state.category == SuperMenuCategory::WindowHub;
    if (clipboard_hub && (name == "up" || name == "ArrowUp")) {
        window.move_super_menu_selection(-1);
        return true;
    }
    if (clipboard_hub && (name == "down" || name == "ArrowDown")) {
        window.move_super_menu_selection(1);
        return true;
    }
    if (window_hub && (name == "left" || name == "ArrowLeft")) {
        window.move_super_menu_selection(-1);
        return true;
    }
    if (window_hub && (name == "right" || name == "ArrowRight")) {
        window.move_super_menu_selection(1);
        return true;
    }
    if ((clipboard_hub || window_hub) && (name == "enter" || name == "Enter")) {
        // Enter held down acts once; its repeats are still the menu's keys.
        if (!repeat) {
            activate_super_menu_selection(host, window);
        }
        return true;
    }
    return false;
}

// A node action's end: the window takes new actions again. A reply that closes the menu is
// shown at once while the request is still valid; otherwise the outcome is shown only while
// the request is still alive (an ended request's error or reply is not the user's concern any
// more), and the window is redrawn either way.
SuperMenuTaskDone finish_node_action(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                                     std::string node_id, MenuSession request) {
    return [host = host.share(), &window, node_id = std::move(node_id),
            request = std::move(request)](Expected<Json, std::string> outcome) {
        window.state().busy = false;
        const bool closes = outcome && !(outcome->is_object() && outcome->contains("closeMenu") &&
                                         (*outcome)["closeMenu"] == Json(false));
        if (!(closes && validate_menu_request(host->session(), request)) &&
            !menu_session_alive(host->session(), request)) {
            window.refresh();
            return;
        }
        if (!outcome) {
            show_message(window, std::move(outcome.error()));
            return;
        }
        window.show_menu_task_reply(SuperMenuTaskKind::NodeAction, node_id, *outcome);
        window.refresh();
    };
}

// What one value update does when it ends. The outcome only counts while the window shows the
// same session and the node still has this very update in flight; a reply moves the drawn value
// only when no local change happened since the value was sent and none waits, and a failure is
// shown only then. Whatever the outcome, the newest waiting value goes next.
SuperMenuTaskDone finish_value_update(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                                      SuperMenuSessionRef session, MenuSession request,
                                      std::string node_id, MenuValueSend sent) {
    return [host = host.share(), &window, session = std::move(session),
            request = std::move(request), node_id = std::move(node_id),
            sent](Expected<Json, std::string> outcome) {
        SuperMenuWindowState& state = window.state();
        if (state.session != session || !session_current(window, session)) {
            return;
        }
        const auto found = state.node_values.find(node_id);
        const bool ours = found != state.node_values.end() && found->second.in_flight == sent;
        if (!menu_session_alive(host->session(), request)) {
            if (!ours) {
                return;
            }
            // The request's session is gone: the value is sent again only with a newer request
            // that is still alive.
            found->second.in_flight.reset();
            found->second.send_pending =
                found->second.send_pending && value_request_alive(*host, state, node_id);
        } else {
            if (!ours) {
                return;
            }
            MenuValueState& value = found->second;
            const bool superseded = sent.sequence != value.last_change_seq || value.dragging;
            value.in_flight.reset();
            if (!outcome) {
                if (!superseded && !value.send_pending) {
                    state.message = std::move(outcome.error());
                }
            } else {
                const bool show = !superseded && !value.send_pending;
                double confirmed = sent.value;
                const Json* patched = json_member(*outcome, "patchedItem");
                if (patched != nullptr && patched->is_object()) {
                    value.node = *patched;
                    confirmed = menu_node_current_value(value.node).value_or(confirmed);
                } else {
                    patched = nullptr;
                }
                confirmed = snap_menu_value(confirmed, menu_node_value_range(value.node));
                value.confirmed_value = confirmed;
                if (!value.dragging && value.last_change_seq == sent.sequence &&
                    !value.send_pending) {
                    value.display_value = confirmed;
                }
                if (patched != nullptr) {
                    window.show_menu_task_reply(SuperMenuTaskKind::ValueUpdate, node_id, *outcome);
                }
                if (show) {
                    auto message = string_member(*outcome, "message");
                    if (message && !message->empty()) {
                        state.message = std::move(*message);
                    } else {
                        state.message.reset();
                    }
                }
            }
        }
        // The finishing task is still alive while this runs (spawn_ui_task), so its slot may
        // be emptied and filled again here.
        state.value_update_tasks.erase(node_id);
        spawn_menu_item_update(*host, window, node_id);
        window.refresh();
    };
}

bool closes_menu(std::string_view action) {
    return action == "open" || action == "paste" || action == "simulate";
}

// A hub action's end. A reset drops the task (so its end never runs for an older reset); an
// outcome for a session the window no longer shows, or that is no longer current, is dropped
// and leaves busy to the reset that follows.
SuperMenuTaskDone finish_clipboard_hub_action(const SuperMenuRequestHost& host,
                                              SuperMenuWindow& window, SuperMenuSessionRef session,
                                              MenuSession request, std::string action,
                                              std::string item_id) {
    return [host = host.share(), &window, session = std::move(session),
            request = std::move(request), action = std::move(action),
            item_id = std::move(item_id)](Expected<Json, std::string> outcome) {
        SuperMenuWindowState& state = window.state();
        if (!state.session || !(*state.session == session) ||
            !session_current(window, session)) {
            return;
        }
        const auto close = [&] {
            (void)end_super_menu_session(host->session(), session.session_id);
            window.reset_super_menu_state();
            window.refresh();
        };
        if (outcome && closes_menu(action) && validate_menu_request(host->session(), request)) {
            close();
            return;
        }
        state.action_task.reset();
        state.busy = false;
        if (menu_session_alive(host->session(), request)) {
            if (!outcome) {
                state.message = std::move(outcome.error());
            } else if (closes_menu(action)) {
                close();
                return;
            } else if (action == "delete") {
                window.show_menu_task_reply(SuperMenuTaskKind::ClipboardHubAction, item_id,
                                            *outcome);
            } else {
                state.message = std::string(clipboard_hub_done_text());
            }
        }
        window.refresh();
    };
}

}  // namespace

void apply_queued_menu_key(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                           const QueuedMenuKey& key) {
    const WindowHandle foreground = read_menu_foreground_window(host.session());
    if (!validate_menu_session_request(host.session(), key, foreground)) {
        return;
    }
    if (!(window.current_menu_key_mode() == key.mode)) {
        return;
    }
    SuperMenuWindowState& state = window.state();
    if (!state.session || !session_current(window, *state.session)) {
        return;
    }
    state.key_session = clone_menu_session(key.session);
    (void)handle_super_menu_key(host, window, key.name, key.down, key.repeat);
    window.state().key_session.reset();
}

Expected<MenuSession, std::string> current_menu_session_for_window(
    const SuperMenuRequestHost& host, SuperMenuWindow& window, const SuperMenuSessionRef& session) {
    const SuperMenuWindowState& state = window.state();
    if (state.key_session) {
        if (!validate_menu_session(host.session(), *state.key_session)) {
            return std::unexpected(std::string(kMenuSessionEndedText));
        }
        return clone_menu_session(*state.key_session);
    }
    return capture_menu_paste_target(host.session(), session.session_id, session.generation,
                                     state.window_handle, false);
}

bool handle_super_menu_key(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                           std::string_view name, bool down, bool repeat) {
    if (const auto handled = handle_value_key(host, window, name, down)) {
        return *handled;
    }
    return handle_navigation_key(host, window, name, down, repeat);
}

void invoke_super_menu_item(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                            const Json& node) {
    if (node_is_kind(node, "Value")) {
        return;
    }
    SuperMenuWindowState& state = window.state();
    state.focused_value_node.reset();
    if (!state.session || state.busy) {
        return;
    }
    if (node_is_kind(node, "Separator") || !node_enabled(node)) {
        return;
    }
    const SuperMenuSessionRef session = *state.session;
    if (!session_current(window, session)) {
        return;
    }
    auto menu_session = current_menu_session_for_window(host, window, session);
    if (!menu_session) {
        show_message(window, std::move(menu_session.error()));
        return;
    }
    state.busy = true;
    std::string node_id = string_member(node, "id").value_or("");
    MenuSession request = clone_menu_session(*menu_session);
    state.action_task =
        window.spawn_ui_task([host = host.share(), ms = std::move(*menu_session),
                              node_id]() { return host->run_node_action(node_id, ms); },
                             finish_node_action(host, window, node_id, std::move(request)));
    window.refresh();
}

void activate_super_menu_selection(const SuperMenuRequestHost& host, SuperMenuWindow& window) {
    SuperMenuWindowState& state = window.state();
    if (state.category == SuperMenuCategory::ClipboardHub) {
        run_clipboard_hub_action(host, window, "paste");
        return;
    }
    if (state.category == SuperMenuCategory::WindowHub) {
        const std::vector<Json> items = window.collect_window_hub_items();
        if (state.hub_selection < items.size()) {
            invoke_super_menu_item(host, window, items[state.hub_selection]);
        }
    }
}

void run_clipboard_hub_action(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                              std::string_view action) {
    SuperMenuWindowState& state = window.state();
    if (!state.session || state.hub_selection >= state.clipboard_hub_rows.size()) {
        return;
    }
    const Json row = state.clipboard_hub_rows[state.hub_selection];
    const SuperMenuSessionRef session = *state.session;
    if (state.busy || !session_current(window, session)) {
        return;
    }
    auto menu_session = current_menu_session_for_window(host, window, session);
    if (!menu_session) {
        show_message(window, std::move(menu_session.error()));
        return;
    }
    std::optional<MenuSession> paste_session;
    if (action == "paste" || action == "simulate") {
        if (state.key_session) {
            paste_session = clone_menu_session(*state.key_session);
        } else {
            auto captured = capture_menu_paste_target(
                host.session(), session.session_id, session.generation, state.window_handle, true);
            if (!captured) {
                show_message(window, std::move(captured.error()));
                return;
            }
            paste_session = std::move(*captured);
        }
    }
    state.busy = true;
    Json request = window.build_clipboard_hub_request(row);
    std::string item_id = string_member(request, "id").value_or("");
    SuperMenuTaskWork work = window.clipboard_hub_action_work(
        clone_menu_session(*menu_session), std::move(paste_session), std::string(action),
        std::move(request));
    SuperMenuTaskDone done = finish_clipboard_hub_action(
        host, window, session, std::move(*menu_session), std::string(action), std::move(item_id));
    state.action_task = window.spawn_ui_task(std::move(work), std::move(done));
    window.refresh();
}

MenuValueState new_value_state(Json node, std::uint64_t sequence) {
    const double shown =
        snap_menu_value(menu_node_current_value(node).value_or(0.0), menu_node_value_range(node));
    MenuValueState state;
    state.node = std::move(node);
    state.display_value = shown;
    state.confirmed_value = shown;
    state.last_change_seq = sequence;
    return state;
}

bool set_node_value_locally(const SuperMenuRequestHost&, SuperMenuWindow& window, const Json& node,
                            double value) {
    SuperMenuWindowState& state = window.state();
    const std::string id = node_id_of(node);
    const std::uint64_t sequence = ++state.value_change_seq;
    MenuValueState& entry = value_state_for(state, id, node);
    state.focused_value_node = id;
    const double snapped = snap_menu_value(value, menu_node_value_range(entry.node));
    entry.dragging = true;
    if (snapped == entry.display_value) {
        return false;
    }
    entry.display_value = snapped;
    entry.last_change_seq = sequence;
    return true;
}

void commit_node_value(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                       const Json& node) {
    const std::string id = node_id_of(node);
    const auto shown = window.find_window_menu_node(id);
    if (!shown || !node_enabled(*shown)) {
        return;
    }
    SuperMenuWindowState& state = window.state();
    if (!state.session) {
        return;
    }
    const SuperMenuSessionRef session = *state.session;
    if (!session_current(window, session)) {
        return;
    }
    auto request = current_menu_session_for_window(host, window, session);
    if (!request) {
        return;
    }
    state.node_sessions.insert_or_assign(id, std::move(*request));
    MenuValueState& entry = value_state_for(state, id, *shown);
    entry.dragging = false;
    const MenuValueSend newest{entry.last_change_seq, entry.display_value};
    if (entry.in_flight) {
        entry.send_pending = entry.display_value != entry.in_flight->value;
        entry.pending = newest;
    } else if (entry.confirmed_value == entry.display_value) {
        entry.send_pending = false;
    } else {
        entry.send_pending = true;
        entry.pending = newest;
    }
    spawn_menu_item_update(host, window, id);
    window.refresh();
}

std::string_view clipboard_hub_done_text() {
    return process_ui_text("操作完成", "Done");
}

void spawn_menu_item_update(const SuperMenuRequestHost& host, SuperMenuWindow& window,
                            std::string_view node_id) {
    SuperMenuWindowState& state = window.state();
    if (!state.session || !session_current(window, *state.session)) {
        return;
    }
    const auto entry = state.node_values.find(node_id);
    if (entry == state.node_values.end() || entry->second.in_flight ||
        !entry->second.send_pending) {
        return;
    }
    const auto recorded = state.node_sessions.find(node_id);
    entry->second.send_pending = false;
    if (recorded == state.node_sessions.end()) {
        show_message(window, std::string(kMenuSessionEndedText));
        return;
    }
    const MenuValueSend sent = entry->second.pending;
    entry->second.in_flight = sent;
    std::string id(node_id);
    Json request = Json::object();
    request["nodeId"] = id;
    if (std::isfinite(sent.value)) {
        request["value"] = sent.value;
    } else {
        request["value"] = nullptr;
    }
    SuperMenuTaskWork work = [host = host.share(), ms = clone_menu_session(recorded->second),
                              request = std::move(request)]() {
        return host->run_value_request(request, ms);
    };
    SuperMenuTaskDone done = finish_value_update(host, window, *state.session,
                                                 clone_menu_session(recorded->second), id, sent);
    auto task = window.spawn_ui_task(std::move(work), std::move(done));
    state.value_update_tasks.insert_or_assign(std::move(id), std::move(task));
}

std::optional<SuperMenuSessionRef> parse_super_menu_session_state(const Json& state) {
    if (!state.is_object()) {
        return std::nullopt;
    }
    const auto visible = state.find("visible");
    if (visible == state.end() || !visible->is_boolean() || !visible->get<bool>()) {
        return std::nullopt;
    }
    const auto id = state.find("sessionId");
    if (id == state.end() || !id->is_string()) {
        return std::nullopt;
    }
    // The generation is a signed 32-bit counter on the wire; its bits are kept, and anything
    // that is not such an integer counts as 0.
    SuperMenuSessionRef session{id->get<std::string>(), 0};
    const auto generation = state.find("generation");
    if (generation != state.end() && generation->is_number_integer()) {
        constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        if (generation->is_number_unsigned()) {
            if (const auto value = generation->get<std::uint64_t>();
                value <= static_cast<std::uint64_t>(kMax)) {
                session.generation = static_cast<std::uint32_t>(value);
            }
        } else if (const auto value = generation->get<std::int64_t>();
                   value >= kMin && value <= kMax) {
            session.generation = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        }
    }
    return session;
}

}  // namespace qm
