#include "core/menu/service/super_menu_window_requests.h"

#include <limits>

#include <utility>

#include "core/menu/service/menu_keyboard_session.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/service/super_menu_node_actions.h"
#include "core/menu/service/super_menu_node_values.h"
#include "core/menu/service/super_menu_paste.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_value_keys.h"
#include "core/util/json_params.h"
#include "core/util/unavailable.h"

namespace qm {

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

bool session_current(const HostCore& host, const SuperMenuWindow& window,
                     const SuperMenuSessionRef& session) {
    return window.is_super_menu_session_current(host, session.session_id, session.generation);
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

// The value a key moves from: the value on its way when there is one (so that a key pressed
// while an update runs does not jump back to the node's old value), else the node's own.
double value_to_move(const SuperMenuWindowState& state, std::string_view node_id,
                     const Json& node) {
    if (const auto found = state.node_values.find(node_id); found != state.node_values.end()) {
        if (found->second.pending) {
            return *found->second.pending;
        }
        if (found->second.in_flight) {
            return *found->second.in_flight;
        }
    }
    return menu_node_current_value(node).value_or(std::numeric_limits<double>::quiet_NaN());
}

// Step 1 of the key handling: a value key on the focused value node; none when the key is not
// one for it, so navigation decides.
std::optional<bool> handle_value_key(const HostCore& host, SuperMenuWindow& window,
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
        if (window.apply_menu_node_value(host, *node, next)) {
            window.refresh();
        }
        return true;
    }
    if (released_node && *released_node == node_id) {
        spawn_menu_item_update(host, window, node_id);
        return true;
    }
    return false;
}

bool handle_navigation_key(const HostCore& host, SuperMenuWindow& window, std::string_view name,
                           bool down, bool repeat) {
    SuperMenuWindowState& state = window.state();
    if (name == "escape" || name == "Escape") {
        if (!down) {
            return false;
        }
        if (state.session) {
            (void)end_super_menu_session(host, state.session->session_id);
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
        window.move_super_menu_selection(host, -1);
        return true;
    }
    if (clipboard_hub && (name == "down" || name == "ArrowDown")) {
        window.move_super_menu_selection(host, 1);
        return true;
    }
    if (window_hub && (name == "left" || name == "ArrowLeft")) {
        window.move_super_menu_selection(host, -1);
        return true;
    }
    if (window_hub && (name == "right" || name == "ArrowRight")) {
        window.move_super_menu_selection(host, 1);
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

// An action task's end: the window takes new actions again and shows the outcome.
SuperMenuTaskDone finish_action(SuperMenuWindow& window, SuperMenuTaskKind kind,
                                std::string node_id) {
    return [&window, kind, node_id = std::move(node_id)](Expected<Json, std::string> outcome) {
        window.state().busy = false;
        if (!outcome) {
            show_message(window, std::move(outcome.error()));
            return;
        }
        window.show_menu_task_reply(kind, node_id, *outcome);
        window.refresh();
    };
}

// A node action's end: the window takes new actions again. A reply that closes the menu is
// shown at once while the request is still valid; otherwise the outcome is shown only while
// the request is still alive (an ended request's error or reply is not the user's concern any
// more), and the window is redrawn either way.
SuperMenuTaskDone finish_node_action(const HostCore& host, SuperMenuWindow& window,
                                     std::string node_id, MenuSession request) {
    return [host, &window, node_id = std::move(node_id),
            request = std::move(request)](Expected<Json, std::string> outcome) {
        window.state().busy = false;
        const bool closes = outcome && !(outcome->is_object() && outcome->contains("closeMenu") &&
                                         (*outcome)["closeMenu"] == Json(false));
        if (!(closes && validate_menu_request(host, request)) &&
            !menu_session_alive(host, request)) {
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

SuperMenuTaskDone finish_value_update(const HostCore& host, SuperMenuWindow& window,
                                      std::string node_id) {
    return [host, &window, node_id = std::move(node_id)](Expected<Json, std::string> outcome) {
        SuperMenuWindowState& state = window.state();
        bool newer_pending = false;
        if (const auto found = state.node_values.find(node_id); found != state.node_values.end()) {
            found->second.in_flight.reset();
            newer_pending = found->second.pending.has_value();
        }
        if (!outcome) {
            show_message(window, std::move(outcome.error()));
        } else {
            window.show_menu_task_reply(SuperMenuTaskKind::ValueUpdate, node_id, *outcome);
            window.refresh();
        }
        // A value set while this one was on its way goes now, so the node ends at the newest.
        if (outcome && newer_pending) {
            spawn_menu_item_update(host, window, node_id);
        }
    };
}

SuperMenuTaskWork clipboard_hub_work(const HostCore& host, SuperMenuWindow& window,
                                     const MenuSession& session,
                                     std::optional<MenuSession> paste_session, std::string action,
                                     Json request) {
    if (action == "paste" || action == "simulate") {
        return [host, paste = std::move(*paste_session), action = std::move(action),
                id = string_member(request, "id").value_or("")]() -> Expected<Json, std::string> {
            return action == "paste" ? paste_clip_item_for_menu(host, id, paste)
                                     : type_clip_item_for_menu(host, id, paste);
        };
    }
    return window.clipboard_hub_action_work(host, clone_menu_session(session), std::move(action),
                                            std::move(request));
}

}  // namespace

std::string super_menu_window_unavailable_text() {
    return operation_unavailable_message("The super menu");
}

SuperMenuWindowState& UnavailableSuperMenuWindow::state() {
    return state_;
}

MenuKeyMode UnavailableSuperMenuWindow::current_menu_key_mode() const {
    return MenuKeyMode::plain();
}

bool UnavailableSuperMenuWindow::is_super_menu_session_current(const HostCore&, std::string_view,
                                                               std::uint32_t) const {
    return false;
}

std::optional<Json> UnavailableSuperMenuWindow::find_window_menu_node(std::string_view) const {
    return std::nullopt;
}

bool UnavailableSuperMenuWindow::apply_menu_node_value(const HostCore&, const Json&, double) {
    return false;
}

void UnavailableSuperMenuWindow::move_super_menu_selection(const HostCore&, int) {}

std::vector<Json> UnavailableSuperMenuWindow::collect_window_hub_items() const {
    return {};
}

Json UnavailableSuperMenuWindow::build_clipboard_hub_request(const Json&) const {
    return Json::object();
}

SuperMenuTaskWork UnavailableSuperMenuWindow::clipboard_hub_action_work(const HostCore&,
                                                                        MenuSession, std::string,
                                                                        Json) {
    return []() -> Expected<Json, std::string> {
        return std::unexpected(super_menu_window_unavailable_text());
    };
}

void UnavailableSuperMenuWindow::reset_super_menu_state() {
    state_ = SuperMenuWindowState{};
}

void UnavailableSuperMenuWindow::refresh() {}

// The work is dropped unrun; the completion learns why, so a caller waiting on it (its busy
// flag, its message) is never left hanging on a task that cannot run.
std::shared_ptr<SuperMenuTask> UnavailableSuperMenuWindow::spawn_ui_task(SuperMenuTaskWork,
                                                                         SuperMenuTaskDone done) {
    auto task = std::make_shared<SuperMenuTask>();
    if (done) {
        done(std::unexpected(super_menu_window_unavailable_text()));
    }
    return task;
}

void UnavailableSuperMenuWindow::show_menu_task_reply(SuperMenuTaskKind, std::string_view,
                                                      const Json&) {}

void apply_queued_menu_key(const HostCore& host, SuperMenuWindow& window,
                           const QueuedMenuKey& key) {
    const WindowHandle foreground = read_menu_foreground_window(host);
    if (!validate_menu_session_request(host, key, foreground)) {
        return;
    }
    if (!(window.current_menu_key_mode() == key.mode)) {
        return;
    }
    SuperMenuWindowState& state = window.state();
    if (!state.session || !session_current(host, window, *state.session)) {
        return;
    }
    state.key_session = clone_menu_session(key.session);
    (void)handle_super_menu_key(host, window, key.name, key.down, key.repeat);
    window.state().key_session.reset();
}

Expected<MenuSession, std::string> current_menu_session_for_window(
    const HostCore& host, SuperMenuWindow& window, const SuperMenuSessionRef& session) {
    const SuperMenuWindowState& state = window.state();
    if (state.key_session) {
        if (!validate_menu_session(host, *state.key_session)) {
            return std::unexpected(std::string(kMenuSessionEndedText));
        }
        return clone_menu_session(*state.key_session);
    }
    return capture_menu_paste_target(host, session.session_id, session.generation,
                                     state.window_handle, false);
}

bool handle_super_menu_key(const HostCore& host, SuperMenuWindow& window, std::string_view name,
                           bool down, bool repeat) {
    if (const auto handled = handle_value_key(host, window, name, down)) {
        return *handled;
    }
    return handle_navigation_key(host, window, name, down, repeat);
}

void invoke_super_menu_item(const HostCore& host, SuperMenuWindow& window, const Json& node) {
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
    if (!session_current(host, window, session)) {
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
        window.spawn_ui_task([host, ms = std::move(*menu_session),
                              node_id]() { return run_menu_node_action(host, node_id, ms); },
                             finish_node_action(host, window, node_id, std::move(request)));
    window.refresh();
}

void activate_super_menu_selection(const HostCore& host, SuperMenuWindow& window) {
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

void run_clipboard_hub_action(const HostCore& host, SuperMenuWindow& window,
                              std::string_view action) {
    SuperMenuWindowState& state = window.state();
    if (!state.session || state.hub_selection >= state.clipboard_hub_rows.size()) {
        return;
    }
    const Json row = state.clipboard_hub_rows[state.hub_selection];
    const SuperMenuSessionRef session = *state.session;
    if (state.busy || !session_current(host, window, session)) {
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
            auto captured = capture_menu_paste_target(host, session.session_id, session.generation,
                                                      state.window_handle, true);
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
    SuperMenuTaskWork work =
        clipboard_hub_work(host, window, *menu_session, std::move(paste_session),
                           std::string(action), std::move(request));
    state.action_task = window.spawn_ui_task(
        std::move(work),
        finish_action(window, SuperMenuTaskKind::ClipboardHubAction, std::move(item_id)));
    window.refresh();
}

void spawn_menu_item_update(const HostCore& host, SuperMenuWindow& window,
                            std::string_view node_id) {
    SuperMenuWindowState& state = window.state();
    if (!state.session || !session_current(host, window, *state.session)) {
        return;
    }
    const auto entry = state.node_values.find(node_id);
    if (entry == state.node_values.end() || entry->second.in_flight || !entry->second.pending) {
        return;
    }
    const double value = *entry->second.pending;
    const auto recorded = state.node_sessions.find(node_id);
    if (recorded == state.node_sessions.end()) {
        show_message(window, std::string(kMenuSessionEndedText));
        return;
    }
    entry->second.pending.reset();
    entry->second.in_flight = value;
    std::string id(node_id);
    Json request = Json::object();
    request["nodeId"] = id;
    request["value"] = value;
    auto task = window.spawn_ui_task(
        [host, ms = clone_menu_session(recorded->second), request = std::move(request)]() {
            return run_menu_node_value_request(host, request, ms);
        },
        finish_value_update(host, window, id));
    state.value_update_tasks.insert_or_assign(std::move(id), std::move(task));
}

bool record_pending_menu_node_value(const HostCore& host, SuperMenuWindow& window,
                                    std::string_view node_id, double value) {
    SuperMenuWindowState& state = window.state();
    MenuNodeValueEntry& entry = state.node_values[std::string(node_id)];
    const bool changed = entry.pending != value;
    entry.pending = value;
    if (state.session) {
        auto session = current_menu_session_for_window(host, window, *state.session);
        if (session) {
            state.node_sessions.insert_or_assign(std::string(node_id), std::move(*session));
        } else {
            state.node_sessions.erase(state.node_sessions.find(node_id));
        }
    }
    return changed;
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
