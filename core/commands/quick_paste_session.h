#pragma once
// The quick-paste session of the host: the clips on offer for one press of the trigger, the
// selected row, the paste target captured when the session opened and where the overlay shows
// it. The host holds one behind its own lock (HostCore::quick_paste); the overlay window only
// mirrors this record (through the "quickPasteState" host event).
//
// Lock order: the HostState lock (and the favorite panel's, where a check reads it too) before
// the session lock (lock_ranks::kQuickPasteSession). Code that reads the session together with
// the host's state (the input routing and its retire epoch, the configuration, the sequential
// paste, the overlay window, the request queue) takes the HostState lock first and the session
// lock inside it, so that both are read and changed at one instant; the session's `visible`, on
// which the overlay's requests and the show and hide requests are checked, changes only so.
// Code that needs the session alone takes its lock alone and only copies or sets fields under
// it: no host lock, no desktop call, no store, so that the input hooks, which take it inside
// the HostState lock they tried, never wait long for it.
//
// Work that runs outside the locks (loading the clips, deleting a row, the paste) identifies the
// session it started for by `opened_at` together with the retire epoch, and drops its result
// when either changed meanwhile. The retire epoch, the token of the press being handled and
// the tokens of mouse presses that show no overlay belong to the trigger machine, which writes
// them from the hook callbacks: they live in the routing record (input_routing.retire_epoch,
// input_routing.trigger_token and input_routing.released_sessions) and are not repeated here.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/write/paste_input.h"
#include "core/config/window_placement.h"
#include "core/model/clip_record.h"
#include "core/util/guarded.h"
#include "core/util/lock_rank.h"
#include "core/util/screen_point.h"

namespace qm {

// A window of the desktop as the platform names it; 0 is no window.
using WindowHandle = std::uint64_t;

// The session clock: monotonic.
using QuickPasteInstant = std::chrono::steady_clock::time_point;

// Trigger kinds of a session (published as the overlay's hint line).
inline constexpr std::uint8_t kQuickPasteTriggerX1 = 0;
inline constexpr std::uint8_t kQuickPasteTriggerX2 = 1;
inline constexpr std::uint8_t kQuickPasteTriggerKeyboard = 2;

// A row action armed with the shortcut keys or from the overlay, for one clip.
struct ArmedRowAction {
    std::string item_id;
    std::string kind;
    std::optional<std::string> pin_provider;
    std::optional<std::string> open_target_kind;
    std::optional<std::string> open_target_value;

    bool operator==(const ArmedRowAction&) const = default;
};

// The row a closed session had selected, so that the next press within the configured memory
// time reopens on it.
struct SelectionMemory {
    QuickPasteInstant saved_at{};
    std::uint32_t index = 0;
    std::int32_t session_revision = 0;  // of the session it was taken from

    bool operator==(const SelectionMemory&) const = default;
};

// The overlay's computed placement: work area, DPI scales, the overlay window's rectangle, the
// panel, preview and cluster geometry and the anchor it was laid out for.
using QuickPastePlacement = QuickPasteOverlayLayout;

// A rectangle of the screen in physical pixels.
struct QuickPasteBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const QuickPasteBounds&) const = default;
};

struct QuickPasteSession {
    // --- Identity and revisions ---
    // Token of the press whose clips the session shows; inputs other than the one that begins
    // a session are accepted only for it.
    std::uint64_t loaded_token = 0;
    // Raised by 1 (wrapping) on every change of what the overlay shows.
    std::int32_t state_revision = 0;
    // The state revision the current session opened with; the overlay quotes it.
    std::int32_t session_revision = 0;
    // When the current session opened; none while closed.
    std::optional<QuickPasteInstant> opened_at;

    // --- Content ---
    std::vector<ClipRecord> items;  // in display order
    std::uint64_t active_index = 0;
    // The items are the armed sequential-paste queue, read for that generation.
    bool list_is_sequential = false;
    std::uint64_t list_sequential_paste_generation = 0;
    // The user turned the list into a sequential paste; the commit then pastes nothing.
    bool sequential_view = false;
    // Cleared by every change of the selection or of the list.
    std::optional<ArmedRowAction> armed_action;
    std::optional<std::string> last_simulated_text;
    // The kind name of the last armed action run at a commit.
    std::optional<std::string> last_run_action_kind;
    std::optional<SelectionMemory> selection_memory;

    // --- Target and trigger ---
    std::optional<InputTarget> target;  // captured at the opening; cleared by a retiring end
    WindowHandle trigger_window = 0;    // the window the session was opened for
    std::uint8_t trigger_kind = kQuickPasteTriggerKeyboard;
    bool snipaste_available = false;  // pin tools running when the session opened
    bool pixpin_available = false;

    // --- Display ---
    bool visible = false;
    bool revealed = false;
    bool reveal_pending = false;
    std::optional<QuickPasteInstant> reveal_deadline;
    double opacity = 0.0;  // 0.0 while hidden, 1.0 once revealed
    std::optional<ScreenPoint> anchor;
    std::optional<QuickPastePlacement> placement;
    std::optional<QuickPasteInstant> placed_at;
    // The screen area of the overlay's visible content.
    std::optional<QuickPasteBounds> content_bounds;

    // --- Commit ---
    // A commit is running; a second one that starts meanwhile does nothing. (The count of
    // commits in flight, which keeps a new copy from cancelling the sequential paste, is the
    // sequential-paste session's paste_commits_in_flight.)
    bool commit_in_progress = false;
};

template <>
struct GuardedLock<QuickPasteSession> {
    using type = RankedMutex<lock_ranks::kQuickPasteSession>;
};

// The quick-paste session of one host, shared by every copy of its handle.
using SharedQuickPasteSession = std::shared_ptr<Guarded<QuickPasteSession>>;

}  // namespace qm
