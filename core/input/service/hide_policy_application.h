#pragma once
// The hide policy on the host: the snapshot of the history window built from the locked state,
// and the application of a verdict to it (fake focus, fold, expand, tuck, hide), with the
// keyboard-target helpers that need the host's window handles.
//
// Everything here runs with the HostState lock held by the caller (also inside hook callbacks):
// nothing waits for a lock but the favorite panel's (the swallow scope reads the panel's fields
// under it), and window-layer requests that go nowhere are ignored.

#include <cstdint>

#include "core/host/host_handle.h"
#include "core/input/hide_policy/hide_policy.h"
#include "core/input/routing/keyboard_target.h"
#include "platform/api/thread_messages.h"

namespace qm {

class SuperMenuContext;
struct SequentialPasteContext;

class InputRouter;
class LowLevelHooks;
class SurfaceRequests;

// Surface request kinds the verdicts queue for the history window.
inline constexpr std::uint8_t kHideClipboardRequest = 0;
inline constexpr std::uint8_t kCollapseClipboardRequest = 2;
inline constexpr std::uint8_t kExpandClipboardRequest = 3;
inline constexpr std::uint8_t kTuckClipboardToEdgeRequest = 4;

// How long after an expansion a Poll does not fold the window again.
inline constexpr std::int64_t kExpandGraceMs = 800;

// The five host window handles of the state.
HostWindowHandles host_window_handles(const HostState& state);

// The window query of this host: its window system, this process's id and the headless flag.
HostWindowQuery host_window_query(const HostCore& host);

// What the hide policy and the pointer routing reach around the locked state: the window query,
// the windows' request queue, the router (whose buffers end with the no-focus keyboard session),
// the favorite panel's state (its lock taken inside the HostState lock, for the panel's fields
// alone), the super menu's and sequential paste's contexts, the hook thread's state and messages
// (the swallow scope, the windows in a move; none: nothing is posted and no window counts as
// moving) and the foreground-change counter as it is now.
struct HidePolicyHandles {
    HostWindowQuery query;
    const SurfaceRequests& surfaces;
    const InputRouter& router;
    Guarded<PanelState>& panel;
    const SuperMenuContext& super_menu;
    const SequentialPasteContext& sequential_paste;
    LowLevelHooks* low_level_hooks = nullptr;
    platform::ThreadMessages* thread_messages = nullptr;
    std::uint64_t foreground_generation = 0;
};

// The handles of this host, the foreground counter read now.
HidePolicyHandles hide_policy_handles(const HostCore& host);

// Whether the window is one of the host's five windows, or (outside a headless process) any
// window of this process.
bool is_host_window(const HostState& state, WindowHandle window,
                    const platform::WindowSystem* windows, platform::ProcessId own_process,
                    bool headless);

// Takes the current foreground window (the stored one in a headless process) as the keyboard
// target; a changed target ends the no-focus keyboard session.
void take_keyboard_target(const HostCore& host, HostState& state);
void take_keyboard_target(const HidePolicyHandles& handles, HostState& state);

// Whether `foreground` left the keyboard target (a new foreground within the settle time becomes
// the target instead).
bool foreground_left_target(const HostCore& host, HostState& state, WindowHandle foreground);

// The history window's snapshot: dismiss behaviour (unrecognised: EdgeHide), visibility, pin,
// fold, fake focus, sessions, modal and overlay layers, moves, activation, foreground hint,
// grace deadlines and latch, page readiness; `edge_dockable` is used in EdgeHide mode only. The
// key fields and foreground_left_target are left false for the caller.
HidePolicySnapshot build_hide_policy_snapshot(const HostState& state, bool edge_dockable);

// Applies the verdict to the history window (state locked): stores the latch, sets or clears
// the fake focus, and folds, expands, tucks or hides the window with the matching surface
// request. `trigger` is the one the verdict was evaluated for.
void apply_hide_policy_verdict(const HostCore& host, HostState& state,
                               const HidePolicyVerdict& verdict, HidePolicyTrigger trigger);
void apply_hide_policy_verdict(const HidePolicyHandles& handles, HostState& state,
                               const HidePolicyVerdict& verdict, HidePolicyTrigger trigger);

}  // namespace qm
