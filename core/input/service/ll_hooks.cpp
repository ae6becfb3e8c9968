#include "core/input/service/ll_hooks.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "core/commands/service/host_toast.h"
#include "core/host/hook_context.h"
#include "core/host/host_core.h"
#include "core/host/host_threads.h"
#include "core/host/process_mode.h"
#include "core/input/routing/low_level_key_event.h"
#include "core/input/service/key_router.h"
#include "core/input/service/route_ownership.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/service/text_instruction.h"
#include "core/input/simulated/simulated_input.h"
#include "core/menu/menu_keyboard.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/menu/super_menu_context.h"
#include "core/surface/surface_queue.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

using platform::HookVerdict;
using platform::KeyEvent;
using platform::MouseEvent;
using platform::MouseMessage;
using Clock = std::chrono::steady_clock;

// Surface request kinds the mouse hook queues.
constexpr std::uint8_t kUntuckClipboardRequest = 5;

// Keys the keyboard procedure reads.
constexpr std::uint32_t kVkShift = 0x10;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkMenu = 0x12;  // Alt
constexpr std::uint32_t kVkLeftWin = 0x5B;
constexpr std::uint32_t kVkRightWin = 0x5C;

// The menu-session click guard: clicks right after a session opened never end it, and a press
// inside the session window lets the release end outside it for a while (a drag).
constexpr std::chrono::milliseconds kMenuSessionSettle{50};
constexpr std::chrono::milliseconds kInsidePressGrace{750};

// The snapshot of the host windows' move states that the running hook callback installed on
// this thread; every host function it calls on this thread reads it instead of the registry.
std::optional<WindowMoveSnapshot>& thread_move_snapshot() {
    static thread_local std::optional<WindowMoveSnapshot> snapshot;
    return snapshot;
}

const InputRouter& router(const HostCore& host) {
    return *host.services->input_router;
}

bool handled_message(MouseMessage message) {
    switch (message) {
        case MouseMessage::LeftDown:
        case MouseMessage::LeftUp:
        case MouseMessage::RightDown:
        case MouseMessage::RightUp:
        case MouseMessage::Wheel:
        case MouseMessage::SideDown:
        case MouseMessage::SideUp:
        case MouseMessage::HorizontalWheel:
            return true;
        case MouseMessage::Move:
        case MouseMessage::MiddleDown:
        case MouseMessage::MiddleUp:
            return false;
    }
    return false;
}

WindowHandle foreground_window(const HostCore& host) {
    return host.platform->windows->foreground_window();
}

WindowHandle window_from_point(const HostCore& host, std::int32_t x, std::int32_t y) {
    return host.platform->windows->window_from_point(x, y);
}

// Queues a request for the windows; without a window layer it goes nowhere, which is all a
// hook can do about it.
void push_surface_request(const HostCore& host, HostState& state, SurfaceRequest request) {
    (void)host.services->surfaces->push_surface_request(state, request);
}

// Drops the key router's pending input; every button press and input reset does so.
void clear_pending_input(InputRoutingState& routing) {
    routing.pending_input_deadline.reset();
    routing.pending_input_followup_deadline.reset();
    routing.pending_input_state = 0;
    routing.pending_input_code = 0;
    ++routing.input_token;
}

// Forgets the side-button hold of the quick-paste mouse trigger.
void end_side_button_hold(InputRoutingState& routing) {
    routing.wheel_used = false;
    routing.hold_cancelled = false;
    routing.held_side_button = kSideButtonNone;
    routing.swallow_side_release = false;
}

// Ends the current route owner's ownership and tells the windows which owner it was; false when
// there was nothing to end.
bool release_route_owner_and_tell(const HostCore& host, HostState& state) {
    InputRoutingState& routing = state.input_routing;
    const std::uint64_t token = routing.route_owner_token;
    if (!release_input_route_owner(host, state, routing.route_owner_window)) {
        return false;
    }
    push_surface_request(host, state,
                         {.kind = kRouteOwnerReleasedRequest,
                          .payload = Json{{"owner_id", token}},
                          .name = "The route owner's release"});
    return true;
}

// Step "outside click": a press that is not over the route owner's window ends its ownership.
// The press that opened that window (taken by one of the host's windows before it was named)
// does not: the hooks may come to it only after the window showed away from its point.
void release_owner_on_outside_press(const HostCore& host, HostState& state, std::int32_t x,
                                    std::int32_t y, std::uint32_t time) {
    InputRoutingState& routing = state.input_routing;
    if (!routing.route_owner_surface || press_before_route_owner_window(routing, time)) {
        return;
    }
    // A hit test that cannot be made cannot tell the owner apart from outside: it keeps the
    // route.
    if (router(host).window_under_point(routing.route_owner_hit_window, x, y).value_or(true)) {
        return;
    }
    (void)release_route_owner_and_tell(host, state);
}

// The side-button number of a side event: 0 first, 1 second; none for any other value.
std::optional<std::uint8_t> side_button(const MouseEvent& event) {
    if (event.data == 1) {
        return kSideButtonFirst;
    }
    if (event.data == 2) {
        return kSideButtonSecond;
    }
    return std::nullopt;
}

platform::ThreadMessages* thread_messages(const HostCore& host) {
    return host.platform->thread_messages.get();
}

// What a per-message step decided: swallow, pass without further steps, or go on.
enum class Step { Swallow, Pass, Continue };

Step route_right_press(const HostCore& host, HostState& state) {
    InputRoutingState& routing = state.input_routing;
    if (routing.right_press_swallowed) {
        return Step::Swallow;
    }
    if (routing.quick_paste_mode != kQuickPasteSourceKeyboard &&
        routing.quick_paste_phase >= kQuickPastePhaseOpening) {
        routing.right_press_swallowed = true;
        router(host).reset_quick_paste_routing(state);
        return Step::Swallow;
    }
    return Step::Continue;
}

Step route_right_release(InputRoutingState& routing) {
    const bool was_swallowed = std::exchange(routing.right_press_swallowed, false);
    return was_swallowed ? Step::Swallow : Step::Pass;
}

Step route_side_button(LowLevelHooks& hooks, const HostCore& host, HostState& state,
                       const MouseEvent& event) {
    const auto button = side_button(event);
    if (!button) {
        return Step::Continue;
    }
    InputRoutingState& routing = state.input_routing;
    const bool pressed = event.message == MouseMessage::SideDown;
    if (pressed && routing.held_side_button == kSideButtonNone) {
        const bool released = routing.quick_paste_mode != kQuickPasteSourceKeyboard &&
                              routing.released_sessions.contains(routing.trigger_token);
        const bool arms = routing.window_runtime_ready && !routing.clipboard_moving &&
                          !routing.clipboard_system_moving && !routing.moving_surface &&
                          !(routing.quick_paste_phase != kQuickPastePhaseIdle && !released) &&
                          routing.trigger_side_button != kSideButtonNone &&
                          *button == routing.trigger_side_button;
        if (arms) {
            routing.held_side_button = *button;
            routing.wheel_used = false;
            routing.hold_cancelled = false;
            routing.swallow_side_release = false;
            routing.trigger_foreground_window = foreground_window(host);
            request_mouse_hook_reinstall(hooks, thread_messages(host));
        }
        return Step::Continue;  // the press itself reaches the application
    }
    if (!pressed && routing.held_side_button != kSideButtonNone &&
        *button == routing.held_side_button) {
        routing.held_side_button = kSideButtonNone;
        const bool wheel_used = std::exchange(routing.wheel_used, false);
        const bool hold_cancelled = std::exchange(routing.hold_cancelled, false);
        const bool swallow_release = std::exchange(routing.swallow_side_release, false);
        if (wheel_used && !hold_cancelled) {
            routing.released_sessions.insert(routing.trigger_token);
            QuickPasteInput commit;
            commit.window = routing.trigger_foreground_window;
            commit.anchor_kind = kQuickPasteAnchorKeyboard;
            commit.command.kind = QuickPasteCommand::Kind::Commit;
            commit.command.paste_enter = routing.paste_enter_armed;
            commit.epoch = routing.retire_epoch;
            commit.token = routing.trigger_token;
            commit.trigger_kind = routing.quick_paste_mode;
            push_quick_paste_input(routing, commit);
        }
        return swallow_release ? Step::Swallow : Step::Continue;
    }
    return Step::Continue;
}

Step route_wheel(const HostCore& host, HostState& state, const MouseEvent& event) {
    const auto delta = static_cast<std::int16_t>(event.data);
    return router(host).route_quick_paste_wheel(state, delta, event.x, event.y) ? Step::Swallow
                                                                                : Step::Continue;
}

// Step "pointer presence": tracks whether the pointer is over the history window; leaving
// drops its queued requests while a no-focus session runs without fake focus, entering a
// tucked window asks for it once to slide back.
void track_pointer_presence(const HostCore& host, HostState& state, const MouseEvent& event) {
    InputRoutingState& routing = state.input_routing;
    ++routing.pointer_presence_events;
    routing.pointer_presence_judged_at = std::chrono::steady_clock::now();
    const bool inside =
        router(host).point_in_window_rect(history_window_pointer_state(state), event.x, event.y);
    if (routing.clipboard_pointer_inside && !inside) {
        if (routing.clipboard_no_focus_session && !routing.fake_focus) {
            host.services->surfaces->discard_history_surface_requests(state);
        }
        routing.clipboard_pointer_inside = false;
    }
    if (!inside) {
        return;
    }
    routing.clipboard_pointer_inside = true;
    const bool moving = routing.clipboard_moving || routing.clipboard_system_moving;
    const bool clipboard_being_moved = routing.moving_surface == kHistorySurface;
    if (routing.history_window_visible && routing.clipboard_edge_hidden &&
        !routing.clipboard_collapsed && !moving && !clipboard_being_moved &&
        !is_window_in_size_move(host, state.history_window)) {
        routing.clipboard_edge_hidden = false;
        push_surface_request(
            host, state,
            {.kind = kUntuckClipboardRequest, .name = "The history window's return from the edge"});
    }
}

// Step "clicks": the menu-session click guard, then the bookkeeping of a button press.
void route_click(const HostCore& host, HostState& state, const MouseEvent& event) {
    const bool left_down = event.message == MouseMessage::LeftDown;
    const bool left_up = event.message == MouseMessage::LeftUp;
    const bool right_down = event.message == MouseMessage::RightDown;
    if (!left_down && !left_up && !right_down) {
        return;
    }
    const InputRouter& routes = router(host);
    InputRoutingState& routing = state.input_routing;
    if (routing.menu_session_active) {
        const Clock::time_point now = Clock::now();
        const bool settled = routing.menu_session_started &&
                             now - *routing.menu_session_started >= kMenuSessionSettle;
        if (settled) {
            const bool hit = routes.is_same_window_tree(window_from_point(host, event.x, event.y),
                                                        routing.menu_session_window);
            if (left_down && hit) {
                routing.inside_press_until = now + kInsidePressGrace;
            } else if ((left_up || right_down) && !hit) {
                const bool guarded =
                    routing.inside_press_until && now < *routing.inside_press_until;
                if (!guarded) {
                    routes.release_input_routing_session(state);
                }
            }
        }
    }
    // The super menu's window takes the pointer only on its panels: a click beside them reaches
    // the window beneath, and ends the menu as a click outside it.
    const MenuPointerButton button = left_down ? MenuPointerButton::LeftDown
                                     : left_up ? MenuPointerButton::LeftUp
                                               : MenuPointerButton::RightDown;
    if (super_menu_click_closes(*host.services->super_menu, button, event.x, event.y,
                                Clock::now())) {
        routes.release_input_routing_session(state);
    }
    if (left_down || right_down) {
        if (routing.history_window_visible &&
            routes.window_under_point(state.history_window, event.x, event.y).value_or(false)) {
            ++routing.history_window_presses;
        }
        clear_pending_input(routing);
        reset_vv_tab_matcher(routing);
        state.text_instruction.reset();
        routes.evaluate_click_dismissal(state, event.x, event.y, left_down, event.time);
        routes.route_panel_pointer_event(state, event.x, event.y);
    }
}

// Steps 8 to 12 of a callback that holds the host state and has its snapshot installed.
HookVerdict route_mouse_event(LowLevelHooks& hooks, const HostCore& host, HostState& state,
                              const MouseEvent& event) {
    apply_pending_input_reset(host, state);

    if (event.message == MouseMessage::LeftDown || event.message == MouseMessage::RightDown) {
        release_owner_on_outside_press(host, state, event.x, event.y, event.time);
    }

    Step step = Step::Continue;
    switch (event.message) {
        case MouseMessage::RightDown:
            step = route_right_press(host, state);
            break;
        case MouseMessage::RightUp:
            step = route_right_release(state.input_routing);
            break;
        case MouseMessage::SideDown:
        case MouseMessage::SideUp:
            step = route_side_button(hooks, host, state, event);
            break;
        case MouseMessage::Wheel:
            step = route_wheel(host, state, event);
            break;
        default:
            break;
    }
    if (step == Step::Swallow) {
        return HookVerdict::Swallow;
    }
    if (step == Step::Pass) {
        return HookVerdict::Pass;
    }
    track_pointer_presence(host, state, event);
    route_click(host, state, event);
    return HookVerdict::Pass;
}

std::array<WindowHandle, 3> host_windows(const HostState& state) {
    return {state.history_window, state.panel_window, state.management_window};
}

// How long a callback for an event the desktop holds back waits for a busy host: well inside the
// time a desktop gives a held-back event before it lets it go on.
constexpr std::chrono::milliseconds kHeldEventWait{400};

// How a callback waits for the host's locks. An event the desktop holds back for the hooks'
// verdict (a key or button of the swallow scope) waits within kHeldEventWait, then passes with
// an input reset requested. Any other event has reached its window already: its callback only
// brings the routing up to date with it, so it waits for the locks as every thread of the host
// does (their holders are short: a tick, a routing change). A press outside the panel, a click
// that ends a menu or a new window in front is never lost to a host that was busy for a moment,
// and no reset throws away the requests queued for the windows.
enum class HostWait : std::uint8_t { HeldEvent, Until };

// A lock of `guarded`: at once or, for a held event, within kHeldEventWait; none when still busy.
template <typename T>
std::optional<typename Guarded<T>::Access> lock_for(Guarded<T>& guarded, HostWait wait) {
    if (wait == HostWait::Until) {
        return guarded.lock();
    }
    auto access = guarded.try_lock();
    const auto deadline = std::chrono::steady_clock::now() + kHeldEventWait;
    while (!access && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        access = guarded.try_lock();
    }
    return access;
}

// The protocol of every hook callback: lock the host slot (busy past the wait: note the missed
// event), take the host handle, turn a missed event into an input reset request, lock the
// HostState (busy past the wait: request an input reset) and install the host windows' move
// snapshot; `decide` then runs with the locked state. Whatever stays busy, the event passes.
template <typename Decide>
HookVerdict with_locked_host(LowLevelHooks& hooks, Decide&& decide, HostWait wait) {
    std::optional<HostCore> host;
    {
        auto slot = lock_for(hooks.host_slot(), wait);
        if (!slot) {
            hooks.hook_input_missed().store(true);
            return HookVerdict::Pass;
        }
        const std::optional<HostCore>& held = **slot;
        if (!held) {
            return HookVerdict::Pass;
        }
        host = *held;
    }
    if (hooks.hook_input_missed().exchange(false) && host->input_busy) {
        host->input_busy->store(true);
    }

    HookCallbackScope in_callback;
    auto state = lock_for(*host->state, wait);
    if (!state) {
        if (host->input_busy) {
            host->input_busy->store(true);
        }
        return HookVerdict::Pass;
    }
    if (host->input_busy && host->input_busy->load()) {
        // The quick-paste tick applies the reset; with nothing else to do it waits for a wake.
        wake_quick_paste_tick((*state)->input_routing);
    }
    auto previous = snapshot_surface_move_states(*host, **state, wait == HostWait::Until);
    if (!previous) {
        return HookVerdict::Pass;
    }
    const HookVerdict verdict = decide(*host, **state);
    restore_surface_move_states(std::move(*previous));
    return verdict;
}

std::uint64_t milliseconds_of(Clock::time_point instant) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count());
}

// The steps that hold for every key whose owner the keyboard procedure has found: the text
// instruction's matcher starts over, a recorded instruction is dropped and the key is counted.
void forget_text_instruction(HostState& state) {
    reset_vv_tab_matcher(state.input_routing);
    state.text_instruction.reset();
    ++state.input_routing.input_token;
}

// A no-focus session lasts while its target stays in front within one foreground epoch, and
// while the history window still owns the route it started on, may capture keys, and runs a
// preview keyboard session.
void keep_no_focus_session_current(const HostCore& host, HostState& state, WindowHandle foreground,
                                   bool eligible) {
    const NoFocusKeyboardSession& session = state.keyboard_sessions.no_focus_session;
    if (!session.active) {
        return;
    }
    if (foreground != session.target_window ||
        session.foreground_epoch != host_foreground_generation(host)) {
        end_no_focus_keyboard_session(host, state);
        return;
    }
    const bool current = clipboard_owns_route(state) && eligible &&
                         session.route == current_route_values(state) &&
                         state.keyboard_sessions.sequential_paste.session.has_value();
    if (!current) {
        end_no_focus_keyboard_session(host, state);
    }
}

// The keyboard procedure with the host state locked and the move snapshot installed. Who gets
// a key, in order: a repeat or release of a key the preview keyboard took; Escape while an
// earlier Escape is consumed; Escape that releases another surface's input route; nobody while
// a host window is being moved or sized; else the key router and, for a key-down it passes, the
// text instruction.
HookVerdict route_key_event(const HostCore& host, HostState& state, const KeyEvent& key,
                            Clock::time_point now) {
    apply_pending_input_reset(host, state);
    InputRoutingState& routing = state.input_routing;

    // The modifiers the backend recorded with the key, else the key state now: a chord read
    // after its Ctrl went up again would type its key.
    const platform::InputHooks& input = *host.platform->input_hooks;
    const auto held = [&](std::uint32_t virtual_key, std::uint32_t modifier) {
        return key.modifiers ? (*key.modifiers & modifier) != 0 : input.is_key_down(virtual_key);
    };
    LowLevelKeyEvent event;
    event.time_ms = milliseconds_of(now);
    event.virtual_key = key.virtual_key;
    event.down = key.down;
    event.alt = held(kVkMenu, platform::kModAlt);
    event.ctrl = held(kVkControl, platform::kModControl);
    event.shift = held(kVkShift, platform::kModShift);
    event.win = key.modifiers ? (*key.modifiers & platform::kModWin) != 0
                              : input.is_key_down(kVkLeftWin) || input.is_key_down(kVkRightWin);
    event.text = key.text;
    const WindowHandle foreground = foreground_window(host);

    // Codes from 256 up have no entry in the key-down table and never repeat.
    bool is_repeat = false;
    if (key.virtual_key < routing.key_down.size()) {
        is_repeat = key.down && routing.key_down[key.virtual_key];
        routing.key_down[key.virtual_key] = key.down;
    }

    bool blocked = !routing.native_drop_route.empty();
    for (const WindowHandle window : host_windows(state)) {
        blocked = blocked || (window != 0 && is_window_in_size_move(host, window));
    }
    const bool eligible =
        !blocked && no_focus_capture_possible(state, *host.panel->lock(),
                                              *host.services->super_menu, foreground);
    keep_no_focus_session_current(host, state, foreground, eligible);

    // The preview keyboard keeps the repeats and the release of every key it took, also after
    // its session ended.
    SequentialPasteKeyboardState& sequential_paste = state.keyboard_sessions.sequential_paste;
    if (!key.down || is_repeat) {
        const bool session_open = eligible && state.keyboard_sessions.no_focus_session.active;
        if (handle_sequential_paste_preview_key(sequential_paste, event, is_repeat, session_open)) {
            forget_text_instruction(state);
            return HookVerdict::Swallow;
        }
    } else {
        sequential_paste.held_keys.erase(key.virtual_key);
    }

    // The super menu's keyboard part is pruned by every key; then the repeats and the release
    // of a key it took stay its own (a fresh key-down only forgets an older record of its key).
    if (route_menu_key_event(menu_keyboard_handles(host), state, event, foreground, is_repeat,
                             blocked)) {
        forget_text_instruction(state);
        return HookVerdict::Swallow;
    }

    // Escape: the rest of an Escape that released a route stays ours; a fresh plain Escape
    // releases the route of a surface that owns the input (unless it is the history window's
    // own no-focus route, whose Escape the key router hands to the window).
    if (key.virtual_key == kVkEscape) {
        if (routing.escape_release_pending) {
            if (!key.down) {
                routing.escape_release_pending = false;
            }
            return HookVerdict::Swallow;
        }
        const std::optional<KeyboardRouteValues>& snapshot = state.keyboard_sessions.route_snapshot;
        const bool own_no_focus_route = clipboard_owns_route(state) && snapshot.has_value() &&
                                        *snapshot == current_route_values(state);
        const bool plain = !event.alt && !event.ctrl && !event.shift && !event.win;
        if (!own_no_focus_route && key.down && plain && routing.route_owner_surface &&
            release_route_owner_and_tell(host, state)) {
            routing.escape_release_pending = true;
            return HookVerdict::Swallow;
        }
    }

    if (blocked) {
        forget_text_instruction(state);
        return HookVerdict::Pass;
    }
    if (!key.down) {
        return route_low_level_key(host, state, event, foreground, is_repeat) ? HookVerdict::Swallow
                                                                              : HookVerdict::Pass;
    }
    state.text_instruction.reset();
    ++routing.input_token;
    if (route_low_level_key(host, state, event, foreground, is_repeat)) {
        reset_vv_tab_matcher(routing);
        return HookVerdict::Swallow;
    }
    return record_text_instruction_key(host, state, event, foreground, now) ? HookVerdict::Swallow
                                                                            : HookVerdict::Pass;
}

}  // namespace

KeyboardRouteValues current_route_values(const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return KeyboardRouteValues{
        .history_window = state.history_window,
        .route_owner_window = routing.route_owner_window,
        .route_owner_hit_window = routing.route_owner_hit_window,
        .route_owner_token = routing.route_owner_token,
    };
}

bool clipboard_owns_route(const HostState& state) {
    const InputRoutingState& routing = state.input_routing;
    return routing.route_owner_surface == kHistorySurface && state.history_window != 0 &&
           routing.route_owner_window == state.history_window;
}

LowLevelHooks::LowLevelHooks(std::shared_ptr<const WindowMoveRegistry> window_moves,
                             std::shared_ptr<const InputClock> clock)
    : window_moves_(std::move(window_moves)),
      clock_(clock ? std::move(clock) : steady_input_clock()) {}

void LowLevelHooks::hold_keys_back(const platform::SwallowScope& scope) {
    std::array<bool, 256> held{};
    for (const platform::HotkeyChord& chord : scope.key_chords) {
        if (chord.key < held.size()) {
            held[chord.key] = true;
        }
    }
    for (std::size_t key = 0; key < held.size(); ++key) {
        held_keys_[key].store(held[key]);
    }
    every_key_held_.store(scope.keyboard);
    buttons_held_.store(scope.pointer_buttons);
}

bool LowLevelHooks::holds_key_back(std::uint32_t virtual_key) const {
    return every_key_held_.load() ||
           (virtual_key < held_keys_.size() && held_keys_[virtual_key].load());
}

bool LowLevelHooks::holds_buttons_back() const {
    return buttons_held_.load();
}

std::shared_ptr<std::atomic<bool>> start_ll_hooks_thread(HostCore host,
                                                         LowLevelHooks::ThreadBody body) {
    auto running = std::make_shared<std::atomic<bool>>(true);
    if (host_is_headless(host)) {
        return running;
    }
    const std::shared_ptr<LowLevelHooks> hooks = host.low_level_hooks;
    if (!hooks) {
        return running;
    }
    {
        auto slot = hooks->host_slot().lock();
        if (slot->has_value()) {
            return running;  // one hook thread per process
        }
        *slot = std::move(host);
    }
    auto thread = start_host_thread(kLowLevelHooksThreadName,
                                    [body = std::move(body), hooks, running]() mutable {
                                        body(std::move(hooks), std::move(running));
                                    });
    if (thread) {
        thread->detach();
    }
    return running;
}

HookVerdict mouse_hook_proc(LowLevelHooks& hooks, const MouseEvent& event) {
    if (!handled_message(event.message)) {
        return HookVerdict::Pass;
    }
    return with_locked_host(
        hooks,
        [&](const HostCore& host, HostState& state) {
            const HookVerdict verdict = route_mouse_event(hooks, host, state, event);
            request_swallow_scope_update(host, state);
            return verdict;
        },
        hooks.holds_buttons_back() ? HostWait::HeldEvent : HostWait::Until);
}

HookVerdict low_level_keyboard_hook(LowLevelHooks& hooks, const KeyEvent& event) {
    // The program's own simulated keys are never routed.
    if (event.injected && event.extra_info == kInjectedInputMarker) {
        return HookVerdict::Pass;
    }
    return with_locked_host(
        hooks,
        [&](const HostCore& host, HostState& state) {
            const std::size_t preview_keys_before = state.keyboard_sessions.sequential_paste.queue.size();
            const HookVerdict verdict = route_key_event(host, state, event, hooks.clock().now());
            // The history window takes the preview keyboard's events on its next tick: wake it.
            if (state.keyboard_sessions.sequential_paste.queue.size() > preview_keys_before &&
                state.surface_bookkeeping.ui_waker) {
                state.surface_bookkeeping.ui_waker->wake();
            }
            request_swallow_scope_update(host, state);
            return verdict;
        },
        hooks.holds_key_back(event.virtual_key) ? HostWait::HeldEvent : HostWait::Until);
}

void on_foreground_changed(LowLevelHooks& hooks, WindowHandle window) {
    (void)with_locked_host(
        hooks,
        [&](const HostCore& host, HostState& state) {
            apply_pending_input_reset(host, state);
            // The epoch has just moved: a menu keyboard part armed before the change goes.
            prune_menu_keyboard_on_foreground(menu_keyboard_handles(host), window);
            const NoFocusKeyboardSession& session = state.keyboard_sessions.no_focus_session;
            if (session.active && (session.target_window != window ||
                                   session.foreground_epoch != host_foreground_generation(host))) {
                end_no_focus_keyboard_session(host, state);
            }
            request_swallow_scope_update(host, state);
            // The kept verdicts on the windows in front belong to the old foreground now.
            if (state.input_routing.quick_paste_wake) {
                state.input_routing.quick_paste_wake();
            }
            return HookVerdict::Pass;
        },
        HostWait::Until);
}

Expected<std::optional<WindowMoveSnapshot>, WindowRegistryBusy> snapshot_surface_move_states(
    const HostCore& host, const HostState& state, bool wait) {
    const std::array<WindowHandle, 3> windows = host_windows(state);
    std::array<std::optional<WindowMoveFlags>, 3> flags;
    const WindowMoveRegistry* registry =
        host.low_level_hooks ? host.low_level_hooks->window_moves() : nullptr;
    if (registry && wait) {
        registry->read(windows, flags);
    } else if (registry && !registry->try_read(windows, flags)) {
        if (host.input_busy) {
            host.input_busy->store(true);
        }
        return std::unexpected(WindowRegistryBusy{});
    }
    WindowMoveSnapshot snapshot;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        snapshot[i].window = windows[i];
        if (flags[i]) {
            snapshot[i].active_state = flags[i]->active ? kWindowActive : kWindowInactive;
            snapshot[i].in_size_move = flags[i]->in_size_move;
        }
    }
    return std::exchange(thread_move_snapshot(), snapshot);
}

void restore_surface_move_states(std::optional<WindowMoveSnapshot> previous) {
    thread_move_snapshot() = std::move(previous);
}

bool is_window_in_size_move(const HostCore& host, WindowHandle window) {
    return is_window_in_size_move(host.low_level_hooks.get(), window);
}

bool is_window_in_size_move(const LowLevelHooks* hooks, WindowHandle window) {
    if (const auto& snapshot = thread_move_snapshot()) {
        const auto entry = std::ranges::find(*snapshot, window, &WindowMoveEntry::window);
        return entry != snapshot->end() && entry->in_size_move;
    }
    const WindowMoveRegistry* registry = hooks ? hooks->window_moves() : nullptr;
    if (!registry) {
        return false;
    }
    const std::array<WindowHandle, 1> windows = {window};
    std::array<std::optional<WindowMoveFlags>, 1> flags;
    if (in_hook_callback()) {
        if (!registry->try_read(windows, flags)) {
            return true;  // a busy registry counts as moving
        }
    } else {
        registry->read(windows, flags);
    }
    return flags[0] && flags[0]->in_size_move;
}

bool apply_pending_input_reset(const HostCore& host, HostState& state) {
    if (!host.input_busy || !host.input_busy->exchange(false)) {
        return true;
    }
    const InputRouter& routes = router(host);
    InputRoutingState& routing = state.input_routing;

    routing.right_press_swallowed = false;
    routing.escape_release_pending = false;
    routing.caps_lock_held_at_takeover = false;
    routing.key_down.fill(false);
    end_no_focus_keyboard_session(host, state);
    // Keys held across the reset are no longer the preview's: their releases pass.
    state.keyboard_sessions.sequential_paste = new_sequential_paste_keyboard_state();
    routes.clear_key_routing_buffers(routing);
    for (const std::string_view surface : {kHistorySurface, kPanelSurface, kMainSurface}) {
        host.services->surfaces->discard_surface_requests(state, surface);
    }
    clear_pending_input(routing);
    reset_vv_tab_matcher(routing);
    state.text_instruction.reset();
    // The menu keyboard's part goes with its queued keys and the keys it holds.
    drop_menu_keyboard_keys(*host.services->super_menu);

    // A keyboard-opened quick paste survives the reset while its chord is still held: the
    // user is in the middle of it and the release will commit it.
    const bool keyboard_session_showing = routing.quick_paste_phase > 1 &&
                                          routing.quick_paste_mode == kQuickPasteSourceKeyboard &&
                                          routing.held_side_button == kSideButtonNone;
    if (keyboard_session_showing && !host_is_headless(host) &&
        routes.are_hotkey_modifiers_held(routing)) {
        routing.keys_held.clear();
        routing.trigger_held = false;
        end_side_button_hold(routing);
        return true;
    }
    if (routing.quick_paste_phase != kQuickPastePhaseIdle ||
        routing.held_side_button != kSideButtonNone) {
        routes.reset_quick_paste_routing(state);
    }
    routing.quick_paste_inputs.clear();
    routing.swallow_guard = false;
    end_side_button_hold(routing);
    return false;
}

bool release_input_route_owner(const HostCore& host, HostState& state, WindowHandle window) {
    InputRoutingState& routing = state.input_routing;
    if (!routing.route_owner_surface || routing.route_owner_window != window) {
        return false;
    }
    const std::optional<KeyboardRouteValues>& snapshot = state.keyboard_sessions.route_snapshot;
    const NoFocusKeyboardSession& session = state.keyboard_sessions.no_focus_session;
    if ((snapshot && snapshot->route_owner_window == window) ||
        (session.active && session.target_window == window)) {
        end_no_focus_keyboard_session(host, state);
    }
    const std::optional<std::string> owner = std::exchange(routing.route_owner_surface, {});
    routing.route_owner_window = 0;
    routing.route_owner_hit_window = 0;
    routing.route_owner_earlier_presses.clear();

    if (owner == kCopyToastSurface) {
        // The route owner is already cleared: the toast's own rule re-arms its deadline.
        rearm_copy_toast_hide(copy_toast_of(host), routing, Clock::now());
    }
    return true;
}

void end_no_focus_keyboard_session(const HostCore& host, HostState& state) {
    end_no_focus_keyboard_session(router(host), state);
}

void end_no_focus_keyboard_session(const InputRouter& router, HostState& state) {
    router.reset_keyboard_session(state.input_routing);
    reset_keyboard_session(state.keyboard_sessions);
}

void request_mouse_hook_reinstall(const HostCore& host) {
    if (host.low_level_hooks) {
        request_mouse_hook_reinstall(*host.low_level_hooks, thread_messages(host));
    }
}

void request_mouse_hook_reinstall(LowLevelHooks& hooks, platform::ThreadMessages* messages) {
    // A failed post leaves the mouse hook where it is in the chain.
    const platform::ThreadId hook_thread = hooks.hooks_thread_id().load();
    if (hook_thread != 0 && messages != nullptr) {
        messages->post_thread_message(hook_thread,
                                      platform::ThreadMessage{kReinstallMouseHookMessage, 0, 0});
    }
}

}  // namespace qm
