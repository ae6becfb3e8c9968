#pragma once
// Which window the history window took the keyboard from, and whether a window belongs to a
// host surface. While the history window holds the fake focus, the keys it swallows were meant
// for the external window in front when it took over (the keyboard target). A new foreground
// window shortly after the takeover (the user still switching) becomes the target; a later one
// means the user left, and the keyboard goes back.
//
// These run under the host lock (also inside hook callbacks): the window queries are single
// cheap calls, and the verdicts that need process queries come from a cache prepared off the
// lock.

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/input/routing/input_routing_state.h"
#include "platform/api/handles.h"

namespace qm::platform {
class WindowSystem;
}

namespace qm {

// How long after a takeover a new foreground window becomes the target instead of ending it.
inline constexpr std::int64_t kKeyboardTargetSettleMs = 500;
// How many owner steps `window_belongs_to` follows before it gives up.
inline constexpr int kMaxOwnerSteps = 16;
// How long a prepared hit verdict stays good (one that is not lasting).
inline constexpr std::chrono::milliseconds kHitVerdictCacheLifetime{500};

// The host's own windows (0 where a window is not there).
struct HostWindowHandles {
    WindowHandle clipboard = 0;  // the history window
    WindowHandle panel = 0;
    WindowHandle main = 0;
    WindowHandle overlay = 0;  // the super menu and quick-paste overlay
    WindowHandle prompt = 0;   // the native text prompt
};

// What the window checks ask the desktop: `windows` null (no desktop) answers for no window;
// `own_process` is this process's id.
struct HostWindowQuery {
    const platform::WindowSystem* windows = nullptr;
    platform::ProcessId own_process = 0;
    bool headless = false;
};

// True when the window is one of the five handles; otherwise false in a headless process, else
// true exactly when the window exists and belongs to this process.
bool is_host_window(const HostWindowHandles& handles, WindowHandle window,
                    const HostWindowQuery& query);

// Called when the fake focus is set: the target becomes `foreground` when it exists and is no
// host window, else the last external window (in a headless process always the last external
// window); the settle deadline becomes now_ms + 500. True when the target changed: the caller
// then resets the no-focus keyboard session.
bool take_keyboard_target(InputRoutingState& routing, const HostWindowHandles& handles,
                          WindowHandle foreground, const HostWindowQuery& query,
                          std::int64_t now_ms);

// Whether the foreground left the keyboard target: false when either is 0, when the foreground
// is the target or a host window; within the settle deadline the foreground becomes the new
// target and the answer is false; after it, true.
bool foreground_left_target(InputRoutingState& routing, const HostWindowHandles& handles,
                            WindowHandle foreground, const HostWindowQuery& query,
                            std::int64_t now_ms);

// Whether `other` belongs to `window`: the same window, `window` is its root or its parent,
// (when same_process_counts) it is a window of this process, or `window` is one of its owners
// (followed at most 16 steps; a window that owns itself ends the walk). Either handle 0 gives
// false.
bool window_belongs_to(const HostWindowQuery& query, WindowHandle window, WindowHandle other,
                       bool same_process_counts);

// Whether `other` lies inside `surface`: inside when it belongs to it (this process counts);
// outside when `other` is 0; otherwise, when other's process and thread cannot be read, outside
// in a headless process and unknown elsewhere; else the cached verdict of an entry with the same
// window, process, thread and `foreground_generation` that is lasting or at most 500 ms older
// than `now`, or unknown.
HitVerdict surface_hit_verdict(const std::vector<HitVerdictCacheEntry>& cache,
                               const HostWindowQuery& query, WindowHandle surface,
                               WindowHandle other, std::uint64_t foreground_generation,
                               RoutingInstant now);

}  // namespace qm
