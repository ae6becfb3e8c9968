#pragma once
// The facts the hide policy needs about the history window and the triggers it raises: whether
// a window belongs to the host (its own windows, their popups, the tool windows of the outside
// launcher "Ulvoran"), whether the pointer is on the history window, whether the foreground
// changed, whether the window lost activation, whether a button press landed outside; and the
// periodic focus-loss check, which also ends an idle sequential-paste session.
//
// The UI thread runs the check (at most every 50 ms), the foreground and deactivation handling;
// they take the host lock only for short sections and ask the desktop outside it. The outside
// click runs on the hook thread inside the mouse procedure, with the lock already held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/input/hide_policy/hide_policy.h"
#include "core/input/routing/input_routing_state.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

namespace platform {
class WindowSystem;
}

struct HidePolicyHandles;

// The launcher whose tool windows count as the host's.
inline constexpr std::string_view kLauncherProcessName = "Ulvoran";
// The titles of the launcher's floating button, circle menu and super menu windows.
inline constexpr std::array<std::string_view, 3> kLauncherToolWindowTitles = {
    "Ulvoran Floating Button",
    "Ulvoran Circle Menu",
    "Ulvoran Super Menu",
};

// Grown around the history window in Hide and Fold mode, where a point this close still counts
// as on the window.
inline constexpr std::int32_t kPointerInsideMarginPx = 8;
// Two "foregroundProcessChanged" events at least this far apart.
inline constexpr std::int64_t kForegroundEventSpacingMs = 120;

// What the focus-loss handling asks the desktop beyond the window system (which tells where the
// pointer is). The composition root installs the desktop's; UnavailableFocusDesktop tells
// nothing.
class FocusDesktop {
public:
    virtual ~FocusDesktop();

    // The window's title; none when it cannot be read.
    virtual std::optional<std::string> window_title(platform::WindowId window) const = 0;
    // The base name of the process's executable (case kept, no folder); none when unknown.
    virtual std::optional<std::string> process_name(platform::ProcessId process) const = 0;
    // Whether the window never takes the activation (a tool popup).
    virtual bool takes_no_activation(platform::WindowId window) const = 0;
};

// No such desktop: no titles or process names, and every window takes activation.
class UnavailableFocusDesktop final : public FocusDesktop {
public:
    std::optional<std::string> window_title(platform::WindowId window) const override;
    std::optional<std::string> process_name(platform::ProcessId process) const override;
    bool takes_no_activation(platform::WindowId window) const override;
};

// Whether window `other` belongs to host window `host_window` (same window or root, one the
// ancestor of the other, this process, a launcher tool window, or a dialog or pop-up whose chain
// of owners ends at host_window or its root); false when either is 0. Takes no lock.
bool hit_test_host_window(const HostCore& host, const FocusDesktop& desktop,
                          WindowHandle host_window, WindowHandle other);

// Whether the window belongs to `host_process` (when not 0), or is a tool window of the outside
// launcher (its process is exactly "Ulvoran" and it takes no activation or has one of the
// launcher's tool-window titles).
bool is_host_or_launcher_window(const HostCore& host, const FocusDesktop& desktop,
                                WindowHandle window, platform::ProcessId host_process);

// is_host_or_launcher_window's answer, and whether it holds for as long as the window keeps its
// process: it does when the process alone decided it (`host_process`, or any process but the
// launcher's, whose windows' title and activation hint decide).
struct HostWindowAnswer {
    bool belongs = false;
    bool lasting = false;
};
HostWindowAnswer host_or_launcher_answer(const HostCore& host, const FocusDesktop& desktop,
                                         WindowHandle window, platform::ProcessId host_process);

// Whether the window under the point, taken to its root, is a visible popup of window's process
// owned by `window` (a drop-down or menu of it).
bool is_owned_popup_at_point(const HostCore& host, std::int32_t x, std::int32_t y,
                             WindowHandle window);

// Whether a hover preview popup of the window is showing. The desktop keeps no such mark on a
// window, so this is always false here.
bool is_hover_preview_showing(const HostCore& host, WindowHandle window);

// Whether the point is on the history window, by the dismiss behaviour: Hide and Fold grow the
// window by 8 px; EdgeHide takes only the window's own rectangle and what covers it. Not
// visible: false; no window handle: the stored pointer-inside flag.
bool test_pointer_inside_host(const HostCore& host, std::int32_t x, std::int32_t y);

// Stores the pointer test's answer: leaving drops the window's queued key requests while a
// no-focus session runs without fake focus; entering a tucked, unfolded window that is not being
// moved reveals it. `sampled_after`, the hook's count of pointer events when the cursor was read:
// once the hook has judged a newer event (a press that tucked the window, say), the answer is
// older than the stored one and changes nothing. `asked`, when the desktop was asked for the
// cursor position: a position asked before the hook judged its newest event is as old (the
// desktop may keep an answer until it sees the pointer move, and sees a press on the other
// program's window only after the hook did), and changes nothing either.
void update_pointer_inside(const HostCore& host, bool inside,
                           std::optional<std::uint64_t> sampled_after = std::nullopt,
                           std::optional<RoutingInstant> asked = std::nullopt);

// The periodic check: the foreground change, the pointer test, the deactivation re-check, the
// idle sequential-paste time-out, then the Poll trigger (applied) whose verdict it returns.
HidePolicyVerdict check_focus_loss(const HostCore& host, const FocusDesktop& desktop);

// The root of the window in front, or 0 when nothing is or the front window takes no activation.
WindowHandle foreground_root(const platform::WindowSystem& windows, const FocusDesktop& desktop);

// A new foreground window: ends stale keyboard sessions, remembers an external window, queues
// "foregroundProcessChanged" (at most one per 120 ms) and raises the Foreground trigger when the
// foreground moved.
void handle_foreground_change(const HostCore& host, const FocusDesktop& desktop);

// Evaluates and applies the Foreground trigger (takes the host lock).
void evaluate_foreground_trigger(const HostCore& host, bool left_target);

// Evaluates and applies the Deactivated trigger (takes the host lock); arms the re-check while
// the window keeps a fake focus it was shown with.
void evaluate_deactivated_trigger(const HostCore& host);

// How many press times record_host_window_press keeps.
inline constexpr std::size_t kHostWindowPressTimes = 16;

// A press that reached one of the host's own windows, with the desktop's time the window saw
// (0: none, nothing is kept). The UI thread tells it before the window acts on the press, so
// before a press can hide the window it landed on.
void record_host_window_press(const HostCore& host, std::uint32_t time);

// A left or right button press at the point, made at the desktop's time `time` (0: not known),
// from the mouse procedure with the state locked: raises the Outside trigger while the history
// window shows a no-focus session and no move runs. A press that one of the host's windows took
// (record_host_window_press) is inside, whatever window is under its point by now. A press on a
// window of another process whose verdict is not prepared yet is left pending (and the
// quick-paste tick woken) for settle_pending_outside_press; every press drops the one pending
// before it.
void raise_outside_click_trigger(const HidePolicyHandles& handles, HostState& state, std::int32_t x,
                                 std::int32_t y, bool is_left, std::uint32_t time = 0);

// Settles the pending press with the verdict of its window among `verdicts` (worked out after
// the press) as raise_outside_click_trigger would have: nothing when no press is pending, when
// `verdicts` does not judge its window (it stays pending), or when the window was shown again
// since (another show token) or no longer takes outside presses (the press is dropped).
void settle_pending_outside_press(const HidePolicyHandles& handles, HostState& state,
                                  std::span<const HitVerdictCacheEntry> verdicts);

}  // namespace qm
