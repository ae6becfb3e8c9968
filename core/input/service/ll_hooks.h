#pragma once
// The low-level input hooks of the host: the process-wide hook state (the host handle the hook
// callbacks use, the missed-input flag, the hook thread's id), starting the hook thread, the
// mouse hook procedure, the host windows' move/size answers that never block a hook callback,
// the deferred reset of input routing, and the end of a window's input-route ownership.
//
// A hook callback takes the host slot, then the HostState lock, then the window move registry (in
// that order). For an event the desktop holds back for the verdict (a key or button of the
// swallow scope) it waits a moment for each; whichever is still busy, the event passes unchanged
// and an input reset is requested, which the next callback that gets through applies first.
// Every other event has reached its window already, and its callback waits for the locks as any
// thread of the host does: what the event changes in the routing is never lost to a busy host.
// Inside the HostState lock it takes the favorite panel's lock, whose holders keep it only for
// reads and writes of the panel's fields.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/input/keyboard_sessions/keyboard_session_state.h"
#include "core/input/routing/input_router.h"
#include "core/input/service/window_move_registry.h"
#include "core/input/target/paste_target.h"
#include "core/util/guarded.h"
#include "platform/api/input_hooks.h"
#include "platform/api/thread_messages.h"

namespace qm {

// The hook thread's name.
inline constexpr std::string_view kLowLevelHooksThreadName = "stowlark-ll-hooks";

// The thread message that makes the hook thread re-install its mouse hook at the front of the
// hook chain (both parameters 0).
inline constexpr std::uint32_t kReinstallMouseHookMessage = platform::kAppMessageBase + 0x34;

// The process-wide state of the low-level hooks; the host holds it (HostCore::low_level_hooks)
// and the hook thread shares it.
class LowLevelHooks {
public:
    // The body of the hook thread: creates its message queue, publishes its id in
    // hooks_thread_id(), installs the hooks (mouse_hook_proc for the mouse) and runs its loop
    // while `running` is true.
    using ThreadBody = std::function<void(std::shared_ptr<LowLevelHooks> hooks,
                                          std::shared_ptr<std::atomic<bool>> running)>;

    // `window_moves` null: no window is tracked as moving. `clock` stamps the key events (the
    // steady clock when null).
    explicit LowLevelHooks(std::shared_ptr<const WindowMoveRegistry> window_moves = nullptr,
                           std::shared_ptr<const InputClock> clock = nullptr);

    LowLevelHooks(const LowLevelHooks&) = delete;
    LowLevelHooks& operator=(const LowLevelHooks&) = delete;

    // The host handle the hook callbacks use: empty until start_ll_hooks_thread fills it, then
    // filled for good.
    Guarded<std::optional<HostCore>>& host_slot() { return host_slot_; }
    // Set by a callback for a held-back event that found the host slot locked; the next callback
    // that gets through turns it into the host's input_busy request.
    std::atomic<bool>& hook_input_missed() { return hook_input_missed_; }
    // The hook thread's message-queue id; 0 while no hook thread runs.
    std::atomic<platform::ThreadId>& hooks_thread_id() { return hooks_thread_id_; }
    // The keys the swallow scope the hooks hold now keeps back: every key (a window takes the
    // keyboard) or the keys of its chords (an open menu or a session takes some), and the
    // pointer buttons while a pointer session holds them. A callback for such an event waits
    // only a moment for a busy host: the desktop holds the event back until it answers.
    // Lock-free, as a callback must be.
    void hold_keys_back(const platform::SwallowScope& scope);
    bool holds_key_back(std::uint32_t virtual_key) const;
    bool holds_buttons_back() const;

    const WindowMoveRegistry* window_moves() const { return window_moves_.get(); }
    const InputClock& clock() const { return *clock_; }

private:
    std::shared_ptr<const WindowMoveRegistry> window_moves_;
    std::shared_ptr<const InputClock> clock_;
    Guarded<std::optional<HostCore>> host_slot_;
    std::atomic<bool> hook_input_missed_{false};
    std::atomic<platform::ThreadId> hooks_thread_id_{0};
    std::atomic<bool> every_key_held_{false};
    std::atomic<bool> buttons_held_{false};
    std::array<std::atomic<bool>, 256> held_keys_{};
};

// Puts the host handle into the hook slot and starts "stowlark-ll-hooks" (detached) running
// `body`. Returns the fresh running flag; starts nothing when headless, when the host has no
// hook state, or when the slot was already filled (one hook thread per process). A start
// failure is ignored.
std::shared_ptr<std::atomic<bool>> start_ll_hooks_thread(HostCore host,
                                                         LowLevelHooks::ThreadBody body);

// The low-level mouse procedure: Swallow stops the event, Pass hands it on.
platform::HookVerdict mouse_hook_proc(LowLevelHooks& hooks, const platform::MouseEvent& event);

// The low-level keyboard procedure: passes the program's own simulated keys untouched (never
// counted), keeps the key-down table and the no-focus session current, gives the preview
// keyboard the repeats and releases of its keys, lets Escape end another surface's keyboard
// route (request kind 15, its release swallowed), passes everything while a host window is
// moved or sized, and hands every other key to the key router and then the text instruction.
// Swallow stops the event, Pass hands it on.
platform::HookVerdict low_level_keyboard_hook(LowLevelHooks& hooks,
                                              const platform::KeyEvent& event);

// The foreground callback of the hook thread (after the foreground epoch moved): a no-focus
// keyboard session whose target left the front, or that started in an older epoch, ends. Nothing
// is held back for it, so it waits for the locks.
void on_foreground_changed(LowLevelHooks& hooks, WindowHandle window);

// Activation states of a host window in the move snapshot.
inline constexpr std::uint8_t kWindowInactive = 0;
inline constexpr std::uint8_t kWindowActive = 1;
inline constexpr std::uint8_t kWindowNotTracked = 2;

// One host window's move state as read from the registry.
struct WindowMoveEntry {
    WindowHandle window = 0;
    std::uint8_t active_state = kWindowNotTracked;
    bool in_size_move = false;

    bool operator==(const WindowMoveEntry&) const = default;
};

// The three host windows (clipboard, panel, main) as one callback saw them.
using WindowMoveSnapshot = std::array<WindowMoveEntry, 3>;

// The window move registry was locked; nothing was installed.
struct WindowRegistryBusy {};

// Installs a fresh snapshot of the three host windows for the calling thread and returns the
// one it replaced (none when none was installed), for restore_surface_move_states. Without
// `wait`, when the registry is locked it sets the host's input_busy and installs nothing; with
// it, it waits for the registry.
Expected<std::optional<WindowMoveSnapshot>, WindowRegistryBusy> snapshot_surface_move_states(
    const HostCore& host, const HostState& state, bool wait = false);

// Puts the calling thread's previous snapshot back.
void restore_surface_move_states(std::optional<WindowMoveSnapshot> previous);

// Whether the window is in a move or size loop: from this thread's snapshot when one is
// installed (false for a window that is not a host window); inside a hook callback without a
// snapshot from a try of the registry (true when it is locked); else from the registry.
bool is_window_in_size_move(const HostCore& host, WindowHandle window);
// The same through the hooks' own state (none: no window counts as moving without a snapshot).
bool is_window_in_size_move(const LowLevelHooks* hooks, WindowHandle window);

// Applies a pending input reset (the host's input_busy request, taken and cleared at once) to
// the locked state: clears the consumed Escape and the key-down table, ends the keyboard
// sessions and replaces the preview keyboard with a fresh one, clears the routing buffers, the
// queued requests of the history window, the panel and the main window, the text instruction's
// matcher and record and the pending deadlines, and resets quick paste unless its keyboard chord
// is still held. True when nothing was pending or the quick-paste session was kept.
bool apply_pending_input_reset(const HostCore& host, HostState& state);

// Ends `window`'s input-route ownership (the state locked); re-arms the copy toast's hide
// deadline when the toast was the owner. False, changing nothing, when `window` is not the
// current owner.
bool release_input_route_owner(const HostCore& host, HostState& state, WindowHandle window);

// The input route as the history window holds it now (the state locked).
KeyboardRouteValues current_route_values(const HostState& state);
// Whether the history window owns the input route on its own registered window (the state
// locked).
bool clipboard_owns_route(const HostState& state);

// Ends the no-focus keyboard session (the state locked): the input router's part (its buffers),
// then the host's record (reset_keyboard_session: the session and the preview keyboard's
// session end, the route snapshot stays). Every host operation that ends input sessions calls
// this.
void end_no_focus_keyboard_session(const HostCore& host, HostState& state);
// The same with the input router given.
void end_no_focus_keyboard_session(const InputRouter& router, HostState& state);

// Posts kReinstallMouseHookMessage to the hook thread when one runs; a failure is ignored.
void request_mouse_hook_reinstall(const HostCore& host);
// The same through the hooks' own state and the desktop's thread messages (none: nothing is
// posted).
void request_mouse_hook_reinstall(LowLevelHooks& hooks, platform::ThreadMessages* messages);

}  // namespace qm
