#pragma once
// The host side of the history window's synchronisation pass (the pass itself runs on the UI
// thread, in ui/native): which queued request comes next, the size and location the window is
// shown at, whether it must not take the activation, its attachment and activation reports,
// its user moves, and whether an edge slide may begin or go on.
//
// Every function takes the HostState lock itself for one short step; none is called with it
// held.

#include <cstdint>
#include <optional>

#include "core/commands/quick_paste_session.h"
#include "core/config/config_json.h"
#include "core/config/records/saved_window_state.h"
#include "core/host/host_handle.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/surface/surface_queue.h"
#include "core/util/json.h"

namespace qm {

// The history window's height while folded (device-independent pixels).
inline constexpr double kCollapsedClipboardHeight = 36;

// The next queued request that still applies, taken out of the queue with the generation pair
// that guards it. A request of a kind that has a precondition (hide, show, fold, unfold, tuck
// and untuck of the history window; quick paste, copy toast, super menu, main window and panel
// shown or hidden) whose precondition no longer holds is dropped on the way. None when the
// queue is empty.
std::optional<SurfaceRequestEnvelope> next_surface_request(const HostCore& host);

// Whether the history window is folded.
bool clipboard_collapsed(const HostCore& host);

// The history window's size: its unfolded width, and its unfolded height or
// kCollapsedClipboardHeight when `collapsed`.
LogicalSize history_window_size(const HostCore& host, bool collapsed);

// Where the history window is to be shown: the pending location of this showing (taken once;
// one that does not parse, or says none, gives none) or else the configured location (one that
// does not parse counts as MouseRightBottom). None when there is no location to go by.
std::optional<WindowLocation> take_clipboard_show_location(const HostCore& host);

// The history window is shown and a no-focus keyboard session runs on it: it must not take
// the activation.
bool clipboard_noactivate_wanted(const HostCore& host);
// When the no-focus state changed since the last call: clears the mark and answers
// clipboard_noactivate_wanted; else none.
std::optional<bool> take_noactivate_change(const HostCore& host);
// Whether the history window may take the keyboard focus when it is activated (it was not
// shown without focus).
bool clipboard_takes_focus(const HostCore& host);

// The history window's view is attached: its surface is live, it is the active input target,
// and its runtime and view are ready for routed keys.
void attach_history_surface(const HostCore& host);
// The history window gained the system activation: the activation mark follows its shown flag
// and a pending deactivation re-check is dropped.
void record_clipboard_activation(const HostCore& host);
// The host's focus flag of the history window, from the window's pass: the window holds the
// keyboard with the desktop's input focus (`window_has_focus`), or, shown for keys while another
// application keeps that focus, through its fake focus (the keys routed to it).
void record_clipboard_keyboard_focus(const HostCore& host, bool window_has_focus);

// The move listener of the history window: a user move begins (the window's keyboard session
// ends and its tuck is cleared), or ends.
void on_history_window_moving(const HostCore& host, bool moving);

// Clears the history window's tuck mark and moves the edge-slide generation on (lock held);
// nothing when it is not tucked.
void clear_edge_tuck_state(HostState& state);

// Starts an edge slide towards the tucked (`tucked`) or untucked position: only while the
// history window is shown, unfolded, its tuck mark equals `tucked`, and nothing moves it (no
// user move, no system move, no title-area drag, no move or size loop) and it does not own the
// keyboard route. Answers the slide's generation, none when the slide may not start.
std::optional<std::uint64_t> try_begin_edge_animation(const HostCore& host, bool tucked);

// Whether the slide of `generation` towards `tucked` goes on. A slide whose generation is
// still current but whose window began to move is cancelled: the tuck mark is cleared and the
// generation moves on.
bool edge_animation_current(const HostCore& host, std::uint64_t generation, bool tucked);

// --- The overlay windows (the quick-paste overlay and the super menu) ---

// The quick-paste overlay's rectangle (physical pixels, width and height at least 1) while the
// session is visible and placed; else none.
std::optional<QuickPasteBounds> read_quick_paste_placement(const HostCore& host);

// Registers the overlay window and records where it stands: the host's placement, else
// `current_rect` (the window's own rectangle now). The rectangle counts as confirmed while the
// session is visible and revealed.
void register_quick_paste_hwnd(const HostCore& host, WindowHandle window,
                               const std::optional<QuickPasteBounds>& current_rect);

// Whether the host shows no quick-paste session (its state's "visible" is not the JSON true):
// the guard of the overlay's hide task.
bool quick_paste_still_hidden(const HostCore& host);

// Whether the session is still the host's visible super-menu session.
bool is_super_menu_session_current(const HostCore& host, const SuperMenuSessionRef& session);

// Whether the host shows no super-menu session: the guard of the menu's hide task.
bool super_menu_still_hidden(const HostCore& host);

// The super menu's rectangle (physical pixels: left, top, width, height) while it is visible
// and the host has computed one; else none.
struct SuperMenuRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    bool operator==(const SuperMenuRect&) const = default;
};
std::optional<SuperMenuRect> read_super_menu_rect(const HostCore& host);

}  // namespace qm
