#include "core/input/service/focus_loss.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "core/history/service/sequential_paste.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
#include "core/input/routing/keyboard_target.h"
#include "core/input/service/hide_policy_application.h"
#include "core/input/service/ll_hooks.h"
#include "core/model/dismiss_behavior.h"
#include "core/util/time.h"
#include "platform/api/window_system.h"

namespace qm {

namespace {

// Parent chains longer than this are not followed (a broken tree must not loop).
constexpr int kMaxFocusParentSteps = 32;

// The request that shows a tucked history window again.
constexpr std::uint8_t kRevealClipboardRequest = 5;

const platform::WindowSystem& focus_window_system(const HostCore& host) {
    return *host.platform->windows;
}

bool point_in_rect(const platform::PixelRect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Whether `ancestor` is on the parent chain of `window` (the window itself excluded).
bool has_ancestor(const platform::WindowSystem& windows, WindowHandle window,
                  WindowHandle ancestor) {
    WindowHandle current = window;
    for (int step = 0; step < kMaxFocusParentSteps && current != 0; ++step) {
        current = windows.parent_window(current);
        if (current != 0 && current == ancestor) {
            return true;
        }
    }
    return false;
}

// The root of a window, the window itself when it has none.
WindowHandle root_or_self(const platform::WindowSystem& windows, WindowHandle window) {
    const WindowHandle root = windows.root_ancestor(window);
    return root != 0 ? root : window;
}

// The end of the window's chain of roots and owners: the main window a dialog or pop-up was
// opened from, through any number of dialogs; the window's root when it has no owner. A chain
// that loops or runs longer than kMaxOwnerSteps ends where the walk stopped.
WindowHandle root_owner(const platform::WindowSystem& windows, WindowHandle window) {
    WindowHandle current = root_or_self(windows, window);
    for (int step = 0; step < kMaxOwnerSteps; ++step) {
        const WindowHandle owner = windows.owner_window(current);
        if (owner == 0 || owner == current) {
            break;
        }
        current = root_or_self(windows, owner);
    }
    return current;
}

// Whether the window's root owner is `host` or host's root.
bool owned_by(const platform::WindowSystem& windows, WindowHandle window, WindowHandle host) {
    const WindowHandle owner = root_owner(windows, window);
    return owner == host || owner == root_or_self(windows, host);
}

std::optional<platform::ProcessId> window_process(const platform::WindowSystem& windows,
                                                  WindowHandle window) {
    if (window == 0) {
        return std::nullopt;
    }
    const auto owner = windows.window_owner(window);
    if (!owner) {
        return std::nullopt;
    }
    return owner->process_id;
}

// The executable's base name as the launcher check compares it: without a trailing ".exe" in
// any letter case, letter case kept.
std::string without_exe_suffix(std::string name) {
    constexpr std::string_view suffix = ".exe";
    if (name.size() >= suffix.size() &&
        std::ranges::equal(
            std::string_view(name).substr(name.size() - suffix.size()), suffix,
            [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b; })) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

HidePolicyVerdict evaluate_and_apply(const HostCore& host, HostState& state,
                                     HidePolicyTrigger trigger,
                                     const HidePolicySnapshot& snapshot) {
    HidePolicyVerdict verdict = evaluate_hide_policy_now(trigger, snapshot);
    apply_hide_policy_verdict(host, state, verdict, trigger);
    return verdict;
}

// A hover preview holds the window open: the verdict keeps it as it is.
void hold_for_hover_preview(HidePolicyVerdict& verdict, const HidePolicySnapshot& snapshot) {
    if (verdict.action != HideAction::Hide && verdict.action != HideAction::Collapse &&
        verdict.action != HideAction::Edge) {
        return;
    }
    verdict.action = HideAction::None;
    verdict.fake_focus_change = FakeFocusChange::Keep;
    verdict.ignore_expand_latch = snapshot.ignore_expand_latch;
    verdict.rationale = "native-hover-preview";
    verdict.trace.emplace_back("native-hover-preview");
}

// The edge test the poll and a foreground change judge by: neither tucks the window (a window
// opened to the screen's full height touches its edges without being docked there), and neither
// replaces the test the window layer stores.
bool refresh_edge_dockable() {
    return false;
}

}  // namespace

FocusDesktop::~FocusDesktop() = default;

std::optional<std::string> UnavailableFocusDesktop::window_title(platform::WindowId) const {
    return std::nullopt;
}
std::optional<std::string> UnavailableFocusDesktop::process_name(platform::ProcessId) const {
    return std::nullopt;
}
bool UnavailableFocusDesktop::takes_no_activation(platform::WindowId) const {
    return false;
}

bool hit_test_host_window(const HostCore& host, const FocusDesktop& desktop,
                          WindowHandle host_window, WindowHandle other) {
    if (host_window == 0 || other == 0) {
        return false;
    }
    if (host_window == other) {
        return true;
    }
    const platform::WindowSystem& windows = focus_window_system(host);
    if (root_or_self(windows, host_window) == root_or_self(windows, other)) {
        return true;
    }
    const std::optional<platform::ProcessId> host_process = window_process(windows, host_window);
    if (is_host_or_launcher_window(host, desktop, other, host_process.value_or(0))) {
        return true;
    }
    if (has_ancestor(windows, other, host_window) || has_ancestor(windows, host_window, other)) {
        return true;
    }
    // The page of a window runs in this process here, so its windows are caught by the process
    // test above; no child-process walk is needed.
    return owned_by(windows, other, host_window);
}

bool is_host_or_launcher_window(const HostCore& host, const FocusDesktop& desktop,
                                WindowHandle window, platform::ProcessId host_process) {
    return host_or_launcher_answer(host, desktop, window, host_process).belongs;
}

HostWindowAnswer host_or_launcher_answer(const HostCore& host, const FocusDesktop& desktop,
                                         WindowHandle window, platform::ProcessId host_process) {
    const std::optional<platform::ProcessId> process =
        window_process(focus_window_system(host), window);
    if (!process) {
        return {};
    }
    if (host_process != 0 && *process == host_process) {
        return {.belongs = true, .lasting = true};
    }
    // A process the desktop cannot name (another user's, or a desktop that names none) is no
    // launcher for as long as it runs.
    const std::optional<std::string> name = desktop.process_name(*process);
    if (!name || without_exe_suffix(*name) != kLauncherProcessName) {
        return {.belongs = false, .lasting = true};
    }
    if (desktop.takes_no_activation(window)) {
        return {.belongs = true, .lasting = false};
    }
    const std::optional<std::string> title = desktop.window_title(window);
    return {.belongs = title && std::ranges::find(kLauncherToolWindowTitles, *title) !=
                                    kLauncherToolWindowTitles.end(),
            .lasting = false};
}

bool is_owned_popup_at_point(const HostCore& host, std::int32_t x, std::int32_t y,
                             WindowHandle window) {
    const platform::WindowSystem& windows = focus_window_system(host);
    if (window == 0) {
        return false;
    }
    const WindowHandle under = windows.window_from_point(x, y);
    if (under == 0) {
        return false;
    }
    const WindowHandle popup = root_or_self(windows, under);
    if (popup == window || !windows.is_window_visible(popup) ||
        windows.owner_window(popup) != window) {
        return false;
    }
    const std::optional<platform::ProcessId> process = window_process(windows, popup);
    return process && process == window_process(windows, window);
}

bool is_hover_preview_showing(const HostCore& host, WindowHandle window) {
    (void)host;
    (void)window;
    return false;
}

bool test_pointer_inside_host(const HostCore& host, std::int32_t x, std::int32_t y) {
    DismissBehavior mode = DismissBehavior::EdgeHide;
    WindowHandle history = 0;
    {
        const auto state = host.state->lock();
        const InputRoutingState& routing = state->input_routing;
        if (!routing.history_window_visible) {
            return false;
        }
        history = state->history_window;
        if (history == 0) {
            return routing.clipboard_pointer_inside;
        }
        mode = parse_dismiss_behavior(state->clip_config.dismiss_behavior)
                   .value_or(DismissBehavior::EdgeHide);
    }
    const platform::WindowSystem& windows = focus_window_system(host);
    const std::optional<platform::PixelRect> rect = windows.window_rect(history);

    if (mode != DismissBehavior::EdgeHide) {
        if (is_owned_popup_at_point(host, x, y, history)) {
            return true;
        }
        if (!rect) {
            return false;
        }
        const platform::PixelRect grown{
            .left = rect->left - kPointerInsideMarginPx,
            .top = rect->top - kPointerInsideMarginPx,
            .right = rect->right + kPointerInsideMarginPx,
            .bottom = rect->bottom + kPointerInsideMarginPx,
        };
        return point_in_rect(grown, x, y);
    }

    const bool inside_rect =
        rect && rect->right > rect->left && rect->bottom > rect->top && point_in_rect(*rect, x, y);
    const WindowHandle under = windows.window_from_point(x, y);
    const WindowHandle under_root = under != 0 ? windows.root_ancestor(under) : 0;
    if (under == 0 || under_root == 0 || under_root == root_or_self(windows, history)) {
        return inside_rect;
    }
    const bool owned = owned_by(windows, under, history);
    const bool parented = under == history || has_ancestor(windows, under, history);
    // The window under the point is the topmost one there; when its tree is not the history
    // window's and the point is on the history window, that window covers it.
    const bool covered = inside_rect;
    return (inside_rect || owned) &&
           (under == history || owned || parented || (inside_rect && !covered));
}

void update_pointer_inside(const HostCore& host, bool inside,
                           std::optional<std::uint64_t> sampled_after,
                           std::optional<RoutingInstant> asked) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    if (sampled_after && *sampled_after != routing.pointer_presence_events) {
        return;
    }
    if (asked && *asked < routing.pointer_presence_judged_at) {
        return;
    }
    if (!inside && routing.clipboard_pointer_inside) {
        if (routing.clipboard_no_focus_session && !routing.fake_focus) {
            // Keys queued while the pointer was over the window were meant for it only then.
            host.services->surfaces->discard_history_surface_requests(*state);
        }
        routing.clipboard_pointer_inside = false;
        return;
    }
    routing.clipboard_pointer_inside = inside;
    if (!inside || !routing.history_window_visible || !routing.clipboard_edge_hidden ||
        routing.clipboard_collapsed) {
        return;
    }
    const bool moving = routing.clipboard_moving || routing.clipboard_system_moving ||
                        routing.moving_surface == kHistorySurface ||
                        is_window_in_size_move(host, state->history_window);
    if (moving) {
        return;
    }
    routing.clipboard_edge_hidden = false;
    (void)host.services->surfaces->push_surface_request(
        *state, {.kind = kRevealClipboardRequest, .name = "The history window's reveal request"});
}

HidePolicyVerdict check_focus_loss(const HostCore& host, const FocusDesktop& desktop) {
    if (host.foreground && host.foreground->take_foreground_changed()) {
        handle_foreground_change(host, desktop);
    }

    if (!host_is_headless(host)) {
        bool visible = false;
        std::uint64_t hook_events = 0;
        {
            const auto state = host.state->lock();
            visible = state->input_routing.history_window_visible;
            hook_events = state->input_routing.pointer_presence_events;
        }
        if (visible) {
            // The cursor is read and tested off the lock: a press the hook judges meanwhile (one
            // that tucks the window, from a pointer that has just left it) is newer than this
            // sample, which must not bring the window back; so is a press the hook judged after
            // the desktop was asked for the position it answers (a position it kept from before
            // a warp of the pointer, or before it saw the pointer move to where it pressed).
            if (const std::optional<platform::CursorSample> cursor =
                    focus_window_system(host).cursor_sample()) {
                update_pointer_inside(
                    host, test_pointer_inside_host(host, cursor->position.x, cursor->position.y),
                    hook_events, cursor->asked);
            }
        }
    }

    {
        auto state = host.state->lock();
        InputRoutingState& routing = state->input_routing;
        if (routing.deactivation_recheck_pending) {
            if (routing.history_window_visible && routing.clipboard_shown_without_focus &&
                routing.fake_focus && !state->history_window_active) {
                const HidePolicyVerdict verdict = evaluate_hide_policy_now(
                    HidePolicyTrigger::Deactivated,
                    build_hide_policy_snapshot(*state, routing.clipboard_edge_dockable));
                if (verdict.fake_focus_change == FakeFocusChange::Clear) {
                    apply_hide_policy_verdict(host, *state, verdict,
                                              HidePolicyTrigger::Deactivated);
                }
            } else {
                routing.deactivation_recheck_pending = false;
            }
        }
    }

    if (run_sequential_paste_idle_check(host)) {
        // Reading the status prunes what the cancel left behind.
        (void)get_sequential_paste_status(host);
    }

    const bool edge_dockable = refresh_edge_dockable();
    WindowHandle history = 0;
    {
        const auto state = host.state->lock();
        history = state->history_window;
    }
    const bool hover_preview = is_hover_preview_showing(host, history);

    auto state = host.state->lock();
    // The poll and the foreground change judge without the edge test; the one the window layer
    // measured stays stored for the triggers that take it (a press beside the window judged right
    // after this would otherwise hide a docked window instead of tucking it).
    const HidePolicySnapshot snapshot = build_hide_policy_snapshot(*state, edge_dockable);
    HidePolicyVerdict verdict = evaluate_hide_policy_now(HidePolicyTrigger::Poll, snapshot);
    if (hover_preview) {
        hold_for_hover_preview(verdict, snapshot);
    }
    apply_hide_policy_verdict(host, *state, verdict, HidePolicyTrigger::Poll);
    return verdict;
}

WindowHandle foreground_root(const platform::WindowSystem& windows, const FocusDesktop& desktop) {
    const WindowHandle raw = windows.foreground_window();
    if (raw == 0 || desktop.takes_no_activation(raw)) {
        return 0;
    }
    return windows.root_ancestor(raw);
}

void handle_foreground_change(const HostCore& host, const FocusDesktop& desktop) {
    const bool headless = host_is_headless(host);
    const platform::WindowSystem& windows = focus_window_system(host);
    {
        auto state = host.state->lock();
        const WindowHandle foreground =
            headless ? state->input_routing.current_foreground_window : windows.foreground_window();
        const NoFocusKeyboardSession& session = state->keyboard_sessions.no_focus_session;
        if (session.active && session.target_window != foreground) {
            end_no_focus_keyboard_session(host, *state);
        }
    }
    if (headless) {
        return;
    }

    const WindowHandle foreground = foreground_root(windows, desktop);
    if (foreground == 0) {
        return;
    }

    HostWindowHandles handles;
    {
        const auto state = host.state->lock();
        handles = host_window_handles(*state);
    }
    const bool one_of_ours = foreground == handles.clipboard || foreground == handles.panel ||
                             foreground == handles.main || foreground == handles.overlay ||
                             foreground == handles.prompt;
    const bool foreground_is_host =
        one_of_ours || hit_test_host_window(host, desktop, handles.clipboard, foreground);
    if (!foreground_is_host) {
        host.foreground->remember_foreground_window(foreground);
    }

    bool event_due = false;
    bool moved_on = false;
    {
        auto state = host.state->lock();
        InputRoutingState& routing = state->input_routing;
        if (!foreground_is_host) {
            routing.last_external_window = foreground;
        }
        routing.foreground_is_host_hint = foreground_is_host;
        const WindowHandle previous = routing.current_foreground_window;
        routing.current_foreground_window = foreground;
        if (foreground != previous) {
            const RoutingInstant now = std::chrono::steady_clock::now();
            event_due = !routing.last_foreground_event_time ||
                        now - *routing.last_foreground_event_time >=
                            std::chrono::milliseconds(kForegroundEventSpacingMs);
            if (event_due) {
                routing.last_foreground_event_time = now;
            }
            moved_on = previous != 0 && foreground != routing.foreground_at_show;
            routing.foreground_at_show = 0;
        }
    }

    if (moved_on) {
        const WindowHandle current = windows.foreground_window();
        bool left_target = false;
        {
            auto state = host.state->lock();
            left_target = foreground_left_target(host, *state, current);
        }
        evaluate_foreground_trigger(host, left_target);
    }

    if (event_due) {
        auto state = host.state->lock();
        push_host_event(*state->events, "foregroundProcessChanged",
                        Json{{"ts", unix_millis(now_utc())}});
    }
}

void evaluate_foreground_trigger(const HostCore& host, bool left_target) {
    const bool edge_dockable = refresh_edge_dockable();
    auto state = host.state->lock();
    HidePolicySnapshot snapshot = build_hide_policy_snapshot(*state, edge_dockable);
    snapshot.foreground_left_target = left_target;
    (void)evaluate_and_apply(host, *state, HidePolicyTrigger::Foreground, snapshot);
}

void evaluate_deactivated_trigger(const HostCore& host) {
    auto state = host.state->lock();
    InputRoutingState& routing = state->input_routing;
    const HidePolicySnapshot snapshot =
        build_hide_policy_snapshot(*state, routing.clipboard_edge_dockable);
    const HidePolicyVerdict verdict =
        evaluate_hide_policy_now(HidePolicyTrigger::Deactivated, snapshot);
    routing.deactivation_recheck_pending = routing.history_window_visible &&
                                           routing.clipboard_shown_without_focus &&
                                           routing.fake_focus && !state->history_window_active &&
                                           verdict.fake_focus_change == FakeFocusChange::Keep;
    apply_hide_policy_verdict(host, *state, verdict, HidePolicyTrigger::Deactivated);
}

namespace {

// Whether a press may dismiss the history window or move its fake focus: the window shows a
// no-focus session and is not being moved.
bool clipboard_takes_outside_presses(const InputRoutingState& routing) {
    const bool move_active = routing.clipboard_moving || routing.clipboard_system_moving ||
                             routing.moving_surface == kHistorySurface;
    return routing.history_window_visible && routing.clipboard_no_focus_session && !move_active;
}

// A judged press raises the Outside trigger; a right press outside counts only on a pinned
// window.
void apply_outside_press_verdict(const HidePolicyHandles& handles, HostState& state, HitVerdict hit,
                                 bool is_left) {
    InputRoutingState& routing = state.input_routing;
    const bool inside = hit == HitVerdict::Inside;
    if (!is_left && !inside && !routing.clipboard_pinned) {
        return;
    }
    if (inside) {
        routing.deactivation_recheck_pending = false;
    }
    HidePolicySnapshot snapshot =
        build_hide_policy_snapshot(state, routing.clipboard_edge_dockable);
    snapshot.pointer_inside = inside;
    apply_hide_policy_verdict(handles, state,
                              evaluate_hide_policy_now(HidePolicyTrigger::Outside, snapshot),
                              HidePolicyTrigger::Outside);
}

}  // namespace

void record_host_window_press(const HostCore& host, std::uint32_t time) {
    if (time == 0) {
        return;
    }
    auto state = host.state->lock();
    std::deque<std::uint32_t>& times = state->input_routing.host_window_press_times;
    times.push_back(time);
    while (times.size() > kHostWindowPressTimes) {
        times.pop_front();
    }
}

void raise_outside_click_trigger(const HidePolicyHandles& handles, HostState& state, std::int32_t x,
                                 std::int32_t y, bool is_left, std::uint32_t time) {
    InputRoutingState& routing = state.input_routing;
    routing.pending_clipboard_press.reset();
    // A press one of the host's windows took is judged by that: the hooks may come to it only
    // once that window is gone (the entry of a menu, whose click hid the menu). When the window
    // has not told it yet, it cannot have acted on the press, so it is still where the press
    // went and the point finds it. Each press is judged once.
    std::deque<std::uint32_t>& taken = routing.host_window_press_times;
    const auto on_host_window = time == 0 ? taken.end() : std::ranges::find(taken, time);
    const bool host_press = on_host_window != taken.end();
    if (host_press) {
        taken.erase(on_host_window);
    }
    if (!clipboard_takes_outside_presses(routing)) {
        return;
    }
    if (host_press) {
        apply_outside_press_verdict(handles, state, HitVerdict::Inside, is_left);
        return;
    }
    const HostWindowQuery& query = handles.query;
    const WindowHandle under = query.windows->window_from_point(x, y);
    const HitVerdict hit =
        surface_hit_verdict(routing.hit_verdict_cache, query, state.history_window, under,
                            handles.foreground_generation, std::chrono::steady_clock::now());
    if (hit == HitVerdict::Unknown) {
        // The verdict is worked out off the lock; the press waits for it.
        routing.pending_clipboard_press = PendingClipboardPress{
            .window = under, .is_left = is_left, .show_token = state.clipboard_show_token};
        if (routing.quick_paste_wake) {
            routing.quick_paste_wake();
        }
        return;
    }
    apply_outside_press_verdict(handles, state, hit, is_left);
}

void settle_pending_outside_press(const HidePolicyHandles& handles, HostState& state,
                                  std::span<const HitVerdictCacheEntry> verdicts) {
    InputRoutingState& routing = state.input_routing;
    if (!routing.pending_clipboard_press) {
        return;
    }
    const PendingClipboardPress press = *routing.pending_clipboard_press;
    const auto judged = std::ranges::find_if(verdicts, [&](const HitVerdictCacheEntry& entry) {
        return entry.window == press.window && entry.verdict != HitVerdict::Unknown;
    });
    if (judged == verdicts.end()) {
        return;
    }
    routing.pending_clipboard_press.reset();
    if (press.show_token != state.clipboard_show_token ||
        !clipboard_takes_outside_presses(routing)) {
        return;
    }
    apply_outside_press_verdict(handles, state, judged->verdict, press.is_left);
}

}  // namespace qm
