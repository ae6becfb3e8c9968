/*
 * Applies the window commands of the pages to the shared state and answers with the state that
 * results. handle_window_state_command sorts the surface into a class, runs one handler, and then
 * builds the JSON from a fresh read once the handler has released its locks. Handlers change the
 * routing state under the HostState lock and queue surface requests for the windows to act on.
 * Where the panel's lock is needed as well, it is taken inside the HostState lock; the reverse
 * order could deadlock. A history window drag also starts a detached thread that clears the moving
 * flag when the drag ends.
 */
#include "core/commands/service/window_state/window_state_commands.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/input/hide_policy/hide_policy.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/tracked_window_registry.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_queue.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock milliseconds, the scale of the hide policy and the expand grace time. The drag watch
// measures with the steady Clock instead, which clock changes do not move.
std::int64_t now_unix_ms() {
    return unix_millis(now_utc());
}

// For callers that already hold the HostState lock. post_surface_request takes only the host and
// is called in the code below with no hold open.
void push(const HostCore& host, HostState& state, SurfaceRequestKind kind, Json payload = {}) {
    push_surface_request(host, state, {.kind = kind_byte(kind), .payload = std::move(payload)},
                         false);
}

Json surface_payload(std::string_view surface) {
    return Json{{"surface", surface}};
}

// A failure of a service this process does not have is logged where the caller only answers
// with a host state.
void log_failure(const HostCore& host, std::string_view what,
                 const Expected<void, std::string>& r) {
    if (!r && host.log) {
        host.log->warn("{} failed: {}", what, r.error());
    }
}

// The history window's "hide": the hide policy decides for a user hide (a pinned window stays),
// then HideClipboard is queued regardless; the surface gate drops it while the window stays
// visible. Where the window may tuck is not worked out in this process, so the edge flag keeps
// its stored value.
void hide_clipboard_through_policy(const HostCore& host) {
    bool edge_dockable = false;
    // The snapshot is taken under the lock and judged without it, so the state may move on before
    // the verdict is applied under the next hold.
    HidePolicySnapshot snapshot;
    {
        const auto state = host.state->lock();
        edge_dockable = state->input_routing.clipboard_edge_dockable;
        snapshot = build_hide_policy_snapshot(*state, edge_dockable);
    }
    const HidePolicyVerdict verdict =
        evaluate_hide_policy(HidePolicyTrigger::User, snapshot, now_unix_ms());
    {
        // The block ends this hold before the lock is taken again for the push.
        auto state = host.state->lock();
        apply_hide_policy_verdict(host, *state, verdict, HidePolicyTrigger::User);
    }
    auto state = host.state->lock();
    push(host, *state, SurfaceRequestKind::HideClipboard);
}

// The old value is not compared, so a repeated command queues its request again.
void set_collapsed(const HostCore& host, bool collapsed) {
    auto state = host.state->lock();
    InputRoutingState& r = state->input_routing;
    r.clipboard_collapsed = collapsed;
    if (collapsed) {
        // Set together with the fold, under the same hold, so that no reader of the state sees the
        // window folded without the latch.
        r.ignore_expand_latch = true;
        push(host, *state, SurfaceRequestKind::CollapseClipboard);
    } else {
        // A deadline and not a duration: the current unix time in milliseconds plus the grace
        // period.
        r.expand_grace_until = now_unix_ms() + kExpandGraceMs;
        push(host, *state, SurfaceRequestKind::ExpandClipboard);
    }
}

// A dialog or overlay of the history page opens: what the window queued before belongs to the
// page under it, and a hide request made with the old token must no longer match.
void open_clipboard_layer(const HostCore& host, HostState& state, bool open, bool was_open) {
    // Only the step from closed to open acts. Closing, or reporting "open" twice, keeps both the
    // queued requests and the token.
    if (open && !was_open) {
        discard_history_surface_requests(host, state);
        renew_host_state_token(host, state);
    }
}

void set_spa_modal_open(const HostCore& host, WindowStateClass cls, bool open) {
    // Modals are tracked for the history window alone; the command does nothing for the other two
    // classes.
    if (cls != WindowStateClass::Clipboard) {
        return;
    }
    auto state = host.state->lock();
    InputRoutingState& r = state->input_routing;
    // Must come before the flag is stored below: it needs the old value to tell an opening from a
    // repeated report.
    open_clipboard_layer(host, *state, open, r.clipboard_spa_modal_open);
    r.clipboard_spa_modal_open = open;
    r.clipboard_modal_hold = open;
}

void set_spa_overlay_open(const HostCore& host, WindowStateClass cls, bool open) {
    if (cls == WindowStateClass::Main) {
        return;
    }
    auto state = host.state->lock();
    InputRoutingState& r = state->input_routing;
    if (cls == WindowStateClass::Panel) {
        // Stores the new value and yields the old one in a single step. The panel lock is a
        // temporary that ends with this statement, while the HostState lock stays held for the
        // discard.
        const bool was_open = std::exchange(host.panel->lock()->spa_overlay_open, open);
        if (open && !was_open) {
            // The panel only drops its queued requests; the token belongs to the history window
            // and is not renewed here.
            discard_panel_surface_requests(*state);
        }
        return;
    }
    open_clipboard_layer(host, *state, open, r.clipboard_spa_overlay_open);
    r.clipboard_spa_overlay_open = open;
}

void hide_for_command(const HostCore& host, WindowStateClass cls) {
    switch (cls) {
        case WindowStateClass::Panel:
            log_failure(host, "Hiding the favorite panel",
                        host.services->favorites->hide_favor_panel());
            return;
        case WindowStateClass::Main:
            hide_management_window(host);
            return;
        case WindowStateClass::Clipboard:
            hide_clipboard_through_policy(host);
            return;
    }
}

// The value works inverted: false queues the drag request and true does not. For the panel and the
// main window true therefore does nothing, while the history window gets its move watch either
// way.
void begin_window_move(const HostCore& host, WindowStateClass cls, bool value) {
    switch (cls) {
        case WindowStateClass::Panel:
        case WindowStateClass::Main:
            if (!value) {
                const std::string_view surface =
                    cls == WindowStateClass::Panel ? kPanelSurface : kMainSurface;
                post_surface_request(host, {.kind = kind_byte(SurfaceRequestKind::BeginWindowDrag),
                                            .payload = surface_payload(surface)});
            }
            return;
        case WindowStateClass::Clipboard:
            start_clipboard_move_watch(host, !value);
            return;
    }
}

// The pin flag is stored under the lock, remembered without it, and the refresh that makes the
// window read it back is queued under a second hold.
void set_pinned(const HostCore& host, WindowStateStore& window_states, WindowStateClass cls,
                bool pinned) {
    // The switch sets this to the class's surface, under whose name the pin is remembered after
    // the lock is released.
    std::string_view surface = kHistorySurface;
    {
        auto state = host.state->lock();
        InputRoutingState& r = state->input_routing;
        switch (cls) {
            case WindowStateClass::Panel:
                surface = kPanelSurface;
                host.panel->lock()->pinned = pinned;
                break;
            case WindowStateClass::Main:
                surface = kMainSurface;
                r.main_pinned = pinned;
                break;
            case WindowStateClass::Clipboard:
                // Pinning a window shown without focus gives it the keyboard as if it were
                // focused, so that it keeps taking its keys while it stays.
                if (pinned && !r.clipboard_pinned && r.history_window_visible &&
                    r.clipboard_shown_without_focus) {
                    r.deactivation_recheck_pending = false;
                    r.fake_focus = true;
                    take_keyboard_target(host, *state);
                }
                // Stored last, because the check above needs the old value: only the change from
                // unpinned to pinned may take the keyboard, not a repeated pin.
                r.clipboard_pinned = pinned;
                break;
        }
    }
    persist_window_pinned(window_states, surface, pinned, Clock::now());
    auto state = host.state->lock();
    push(host, *state, SurfaceRequestKind::RefreshHostState);
}

// "Paused" is the reverse of the stored flag: paused true stores clip_monitor_on false. The
// capture settings' own flag, when present, has to get the same value.
void set_monitor_paused(const HostCore& host, bool paused) {
    auto state = host.state->lock();
    state->clip_config.clip_monitor_on = !paused;
    if (state->capture_settings.clip_monitor_on) {
        state->capture_settings.clip_monitor_on->store(!paused);
    }
    push(host, *state, SurfaceRequestKind::RefreshHostState);
}

Json host_state_json_of(const HostCore& host, WindowStateClass cls) {
    switch (cls) {
        case WindowStateClass::Panel:
            return panel_host_state_json(host);
        case WindowStateClass::Main:
            return build_host_status_json(host);
        case WindowStateClass::Clipboard:
            break;
    }
    return clipboard_host_state_json(host);
}

void clear_clipboard_moving(const HostCore& host) {
    auto state = host.state->lock();
    state->input_routing.clipboard_moving = false;
}

// The watcher thread: polls the left button until the drag is over or a newer watch took over.
void run_move_watch(const HostCore& host, std::uint64_t generation) {
    // The thread's own share of the hooks keeps them alive for as long as the loop polls them.
    const std::shared_ptr<platform::InputHooks> input = host.platform->input_hooks;
    const auto button_down = [&input] { return input->is_key_down(kLeftButtonKey); };
    const Clock::time_point started = Clock::now();
    // Sampled before the first wait, so a button already down when the watch starts counts as
    // pressed and its release is noticed.
    bool was_down = button_down();
    while (true) {
        std::this_thread::sleep_for(kMoveWatchPollPeriod);
        const bool superseded = host.move_watch_generation->load() != generation;
        // A superseded watch no longer polls the button; its result would not be used.
        const bool down = !superseded && button_down();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        switch (next_move_watch_step(superseded, elapsed, down, was_down)) {
            case MoveWatchStep::Continue:
                // Each sample becomes the previous one for the next round. Samples of up, down, up
                // thus end the watch at the third, where a release is seen.
                was_down = down;
                continue;
            case MoveWatchStep::ClearAndEnd:
                clear_clipboard_moving(host);
                return;
            case MoveWatchStep::EndQuietly:
                // The moving flag is left set, because it now belongs to the newer watch; clearing
                // it would end that drag's state too early.
                return;
        }
    }
}

}  // namespace

// An unknown or empty name counts as the history window. ASCII case does not matter, so "APP"
// gives Main; kMainSurface is compared with the lowered name and therefore has to be lower case
// itself.
WindowStateClass window_state_class(std::string_view surface) {
    if (equals_ascii_ci(surface, kPanelSurface)) {
        return WindowStateClass::Panel;
    }
    const std::string lowered = ascii_lower(surface);
    if (lowered == "app" || lowered == "settings" || lowered == kMainSurface) {
        return WindowStateClass::Main;
    }
    return WindowStateClass::Clipboard;
}

Json handle_window_state_command(const HostCore& host, WindowStateStore& window_states,
                                 std::string_view command, bool value, std::string_view surface) {
    const WindowStateClass cls = window_state_class(surface);
    if (command == "setCollapsed") {
        // Every class folds the history window: the panel and the main window have no fold.
        set_collapsed(host, value);
    } else if (command == "setSpaModalOpen") {
        set_spa_modal_open(host, cls, value);
    } else if (command == "setSpaOverlayOpen") {
        set_spa_overlay_open(host, cls, value);
    } else if (command == "hide") {
        hide_for_command(host, cls);
    } else if (command == "beginWindowMove") {
        begin_window_move(host, cls, value);
    } else if (command == "setPinned") {
        set_pinned(host, window_states, cls, value);
    } else if (command == "setMonitorPaused") {
        set_monitor_paused(host, value);
    }
    // Also reached by an unknown command, which changes nothing and is still answered with the
    // current state.
    return host_state_json_of(host, cls);
}

MoveWatchStep next_move_watch_step(bool superseded, std::chrono::milliseconds elapsed,
                                   bool button_down, bool button_was_down) {
    // Checked first: whatever the button or the time says, a replaced watch must not clear the
    // flag of its successor.
    if (superseded) {
        return MoveWatchStep::EndQuietly;
    }
    // The button is up: after a press this is the release and ends the drag. If no press was seen,
    // the watch waits until kMoveWatchNoPressLimit, since the press may still be on its way.
    if (!button_down && (button_was_down || elapsed >= kMoveWatchNoPressLimit)) {
        return MoveWatchStep::ClearAndEnd;
    }
    // Bounds the watch even while the button reads as down, so the moving flag cannot stay set for
    // good.
    if (elapsed >= kMoveWatchLimit) {
        return MoveWatchStep::ClearAndEnd;
    }
    return MoveWatchStep::Continue;
}

void start_clipboard_move_watch(const HostCore& host, bool queue_drag) {
    {
        auto state = host.state->lock();
        InputRoutingState& r = state->input_routing;
        // Set before the drag is queued and the watcher starts; a watcher that ended first would
        // clear a flag that is then set again with nobody left to clear it.
        r.clipboard_moving = true;
        end_no_focus_keyboard_session(host, *state);
        if (r.clipboard_edge_hidden) {
            // A slide of the tuck that ends here must stop.
            ++r.clipboard_edge_animation_generation;
        }
        // A window being dragged no longer counts as tucked at the edge. The generation above
        // moves on only if it was.
        r.clipboard_edge_hidden = false;
        ++state->surface_bookkeeping.clipboard_request_revision;
    }
    // Posted after the block, when the HostState lock is free again.
    if (queue_drag) {
        post_surface_request(host, {.kind = kind_byte(SurfaceRequestKind::BeginWindowDrag),
                                    .payload = surface_payload(kHistorySurface)});
    }
    if (host_is_headless(host)) {
        return;
    }
    // fetch_add returns the old value, hence the + 1: from 4 the counter goes to 5 and this watch
    // is number 5. A watch still running as 4 sees the difference at its next poll and ends
    // quietly.
    const std::uint64_t generation = host.move_watch_generation->fetch_add(1) + 1;
    try {
        // The thread is detached and outlives this call, so it holds its own copy of the host
        // rather than a reference.
        std::thread([host, generation] { run_move_watch(host, generation); }).detach();
    } catch (const std::system_error& error) {
        // Without its watcher the moving flag would stay set and the window would never hide
        // again; the process cannot go on in that state.
        if (host.log) {
            host.log->critical("The window move watch could not start: {}", error.what());
        }
        std::terminate();
    }
}

// Names are compared exactly, and an unknown one succeeds without doing anything. The main and
// history windows report success too, as their hide calls give no result to pass on. The dismissal
// service must be set for every surface, because it is dereferenced first.
Expected<void, std::string> hide_surface(const HostCore& host, std::string_view surface) {
    const SurfaceDismissals& dismissals = *host.services->surface_dismissals;
    if (surface == kMainSurface) {
        hide_management_window(host);
    } else if (surface == kPanelSurface) {
        return host.services->favorites->hide_favor_panel();
    } else if (surface == kHistorySurface) {
        hide_clipboard_through_policy(host);
    } else if (surface == kCopyToastSurface) {
        // This dismissal works on the locked state, so the hold spans the call; the two below are
        // called without the lock.
        auto state = host.state->lock();
        return dismissals.dismiss_copy_toast(host, *state, "dismiss");
    } else if (surface == "super-menu") {
        return dismissals.hide_super_menu(host);
    } else if (surface == "quick-paste") {
        return dismissals.finish_quick_paste_session(host, true, false);
    }
    return {};
}

// Hides the history window when the request still belongs to what the window shows now. The answer
// is the current state either way, so a caller with an outdated token finds the new one in it.
Json confirm_history_window_session(const HostCore& host, const std::optional<std::string>& token,
                                      const std::optional<std::string>& session) {
    {
        auto state = host.state->lock();
        const InputRoutingState& r = state->input_routing;
        const SurfaceBookkeeping& book = state->surface_bookkeeping;
        const std::optional<std::string> session_id =
            format_session_id_hex(book.clipboard_generation);
        // A window shown without focus holds the keyboard through its fake focus: the routed
        // Escape of its no-focus session comes while another application has the desktop's.
        const bool holds_keyboard = state->history_window_focused || r.fake_focus;
        // A missing token never matches, while a missing session is simply not checked. Opening a
        // modal or an overlay renews the token, so a request made before it fails here, and the
        // open flags refuse one made with the new token.
        const bool current = r.history_window_visible && token && holds_keyboard &&
                             *token == host_state_token_hex(book.host_state_token) &&
                             (!session || session == session_id) && !r.clipboard_spa_modal_open &&
                             !r.clipboard_spa_overlay_open;
        // Two more reasons to stay: the history surface itself owns the input route, or an edit is
        // in progress. Having no route owner does not hold the window back.
        if (current && r.route_owner_surface != kHistorySurface && !r.clipboard_editing) {
            hide_history_window_state(host, *state);
        }
    }
    // Takes the HostState lock itself, which is why the block above ends first.
    return clipboard_host_state_json(host);
}

bool set_route_owner_window(const HostCore& host, std::uint64_t owner_id, WindowHandle window) {
    auto state = host.state->lock();
    InputRoutingState& r = state->input_routing;
    // Only the present owner may set its window. A late call with an earlier owner's id gets false
    // and changes nothing.
    if (!r.route_owner_surface || r.route_owner_token != owner_id) {
        return false;
    }
    const WindowHandle previous = std::exchange(r.route_owner_window, window);
    const NoFocusKeyboardSession& session = state->keyboard_sessions.no_focus_session;
    // A no-focus session aimed at the replaced window has lost its target and is ended: with a
    // session on window 10, changing 10 to 20 ends it, while setting 10 again keeps it.
    if (window != previous && session.active && session.target_window == previous) {
        end_no_focus_keyboard_session(host, *state);
    }
    return true;
}

void set_panel_window_handle(const HostCore& host, WindowHandle window) {
    host.state->lock()->panel_window = window;
}

bool mark_management_window_visible(const HostCore& host, WindowHandle window) {
    auto state = host.state->lock();
    // Zero is refused on its own, since it would otherwise equal a stored handle that is still
    // zero.
    if (window == 0 || window != state->management_window) {
        return false;
    }
    state->input_routing.management_window_visible = true;
    return true;
}

bool is_surface_window_visible(const HostCore& host, std::string_view surface,
                               WindowHandle window) {
    // Keeps a zero handle from matching a window that has not been registered. Past this point the
    // handle must be the one stored for the surface, and its visible flag must be set; an unknown
    // surface is never visible.
    if (window == 0) {
        return false;
    }
    const auto state = host.state->lock();
    const InputRoutingState& r = state->input_routing;
    if (surface == kMainSurface) {
        return window == state->management_window && r.management_window_visible;
    }
    if (surface == kPanelSurface) {
        // The visible flag lives in the panel's own state, so its lock is taken briefly inside the
        // HostState lock, and only when the handle matches.
        return window == state->panel_window && host.panel->lock()->window_visible;
    }
    if (surface == kHistorySurface) {
        return window == state->history_window && r.history_window_visible;
    }
    return false;
}

// Needs only the panel's lock. The fold and monitor fields are fixed at false, so a page finds the
// same keys here as in the other two answers.
Json panel_host_state_json(const HostCore& host) {
    const auto panel = host.panel->lock();
    Json answer = Json::object();
    answer["host"] = "panel";
    answer["isPinned"] = panel->pinned;
    answer["isCollapsed"] = false;
    answer["isMonitorPaused"] = false;
    answer["panelVisible"] = panel->window_visible;
    return answer;
}

Json clipboard_host_state_json(const HostCore& host) {
    const auto state = host.state->lock();
    const InputRoutingState& r = state->input_routing;
    Json answer = Json::object();
    answer["host"] = "clipboard";
    answer["isPinned"] = r.clipboard_pinned;
    answer["isCollapsed"] = r.clipboard_collapsed;
    answer["isMonitorPaused"] = !state->clip_config.clip_monitor_on;
    answer["closeBehavior"] = state->ui_preferences.close_behavior;
    answer["showTrayIcon"] = state->ui_preferences.show_tray_icon;
    answer["isClipboardEditing"] = r.clipboard_editing;
    // The value confirm_history_window_session compares with: a page sends it back with its hide
    // request, and a renewed token makes the older one useless.
    answer["escapeToken"] = host_state_token_hex(state->surface_bookkeeping.host_state_token);
    answer["panelVisible"] = host.panel->lock()->window_visible;
    return answer;
}

Json build_host_status_json(const HostCore& host) {
    // The launcher sessions are read before the host lock: the two are never held together.
    const LauncherLinkState link = host.services->launcher_sessions->link_state();
    const auto state = host.state->lock();
    Json answer = Json::object();
    answer["host"] = "main";
    answer["isPinned"] = state->input_routing.main_pinned;
    answer["isCollapsed"] = false;
    answer["isMonitorPaused"] = false;
    answer["ulvoranRpcConnected"] = link.launcher_connected;
    answer["verbRpcListenerReady"] = link.listener_ready;
    answer["verbRpcClientConnected"] = link.client_connected;
    answer["ulvoranRpcStatusText"] = link.launcher_connected
                                         ? process_ui_text("已连接", "Connected")
                                         : process_ui_text("未连接", "Disconnected");
    // The listener is judged first: while it is not ready the text is "Not ready" even with a
    // client connected. Once ready, a client gives "Connected · Working" and none gives "Ready".
    answer["verbRpcStatusText"] = !link.listener_ready ? process_ui_text("未就绪", "Not ready")
                                  : link.client_connected
                                      ? process_ui_text("已连接 · 处理中", "Connected · Working")
                                      : process_ui_text("已就绪", "Ready");
    answer["closeBehavior"] = state->ui_preferences.close_behavior;
    answer["showTrayIcon"] = state->ui_preferences.show_tray_icon;
    return answer;
}

}  // namespace qm
