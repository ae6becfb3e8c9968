#pragma once
// The quick-paste session as the overlay sees it: the "quickPasteState" object published after
// every change, where the overlay is placed, its reveal, and how a session ends. Functions taking
// a HostState run with the HostState lock held by the caller and never take it; those taking
// the session run with its lock held too (taken inside the HostState lock) and never take it.
// The others take both themselves, the HostState lock first.

#include <cstdint>
#include <optional>
#include <span>

#include "core/commands/quick_paste_session.h"
#include "core/config/window_placement.h"
#include "core/input/routing/quick_paste_trigger.h"
#include "core/util/json.h"

namespace qm {

class SurfaceRequests;
struct HostCore;
struct HostState;
struct SequentialPasteContext;

// How long an unrevealed overlay waits for its placement report before the tick reveals it.
inline constexpr std::chrono::milliseconds kQuickPasteRevealDelay{220};

// One object per clip in order: its list row with "contentRevision" added, [storage revision or
// null, update time, content hash], by which the overlay tells that a row's content changed.
Json quick_paste_items_json(std::span<const ClipRecord> items);

// The overlay's state object of the session, the host state (locks held) and the sequential
// paste session: 42 keys in a fixed
// order, "items" fourth. Without a placement the geometric keys are 0 (the anchor a visible
// session remembers stays) and both scales 1; non-finite work-area and scale values are null.
Json quick_paste_state_json(const HostState& state, const SequentialPasteContext& paste,
                            const QuickPasteSession& session);
// The same with "items" an empty array, for a caller that builds the rows after the lock is
// released.
Json quick_paste_state_json_without_items(const HostState& state,
                                          const SequentialPasteContext& paste,
                                          const QuickPasteSession& session);

// Publishes the session: pushes the "quickPasteState" host event (locks held).
void publish_quick_paste_session(HostState& state, const SequentialPasteContext& paste,
                                 const QuickPasteSession& session);

// What the placement reads of the desktop: the point it places near (the given anchor, else
// the pointer) and the work area and scale of the monitor there.
struct OverlayGeometry {
    std::optional<ScreenPoint> anchor;
    std::optional<MonitorWorkArea> monitor;
};

// Reads the geometry without the locks: the desktop's answers may take round trips,
// and the hooks must find the lock free.
OverlayGeometry read_overlay_geometry(const HostCore& host, std::optional<ScreenPoint> anchor);

// Computes the session's placement around its anchor (the geometry's when it has none) at the
// configured location of the history window (locks held).
void place_quick_paste_overlay(const HostState& state, QuickPasteSession& session,
                               const OverlayGeometry& geometry);

// Marks a visible session revealed (opaque, no reveal pending) and takes its content bounds
// from the placement; publishes nothing and queues nothing (session lock held).
void reveal_quick_paste_overlay(QuickPasteSession& session);

// The placement's overlay rectangle (width and height at least 1) while the session is visible
// and placed (session lock held); else none, as no overlay window exists to be asked.
std::optional<QuickPasteBounds> quick_paste_overlay_rect(const QuickPasteSession& session);

// Ends the session (locks held): with `check_epoch`, only while `epoch` is the retire epoch;
// `retire` makes every input queued before it stale and drops the captured target. Remembers
// the selected row, resets the trigger machine when the ending press is the one it handles,
// clears the display and the items, raises the state revision, queues the overlay's hide
// request through `surfaces` and publishes. True when it ended.
// `keys` answers whether a key is down for the trigger check (a snapshot of them, or the desktop's
// live key state); empty reads every key as up.
bool end_quick_paste_session(const SurfaceRequests& surfaces, const SequentialPasteContext& paste,
                             HostState& state, QuickPasteSession& session, bool retire,
                             bool check_epoch, std::uint64_t epoch, const KeyStateQuery& keys);

// The trigger's key and the chord's modifiers as they are now, read without the locks
// (each answer may be a round trip to the desktop, which the hooks must not wait out), for
// end_quick_paste_session.
KeyStateQuery read_trigger_key_state(const HostCore& host);

// The same, taking the locks itself.
bool finish_quick_paste_session(const HostCore& host, bool retire, bool check_epoch,
                                std::uint64_t epoch = 0);

// Whether the session that opened at `opened_at` under the retire epoch `epoch` is still the
// visible one (takes the locks).
bool is_same_quick_paste_session(const HostCore& host,
                                 const std::optional<QuickPasteInstant>& opened_at,
                                 std::uint64_t epoch);

// Raises a revision by one, wrapping at the 32-bit boundary.
std::int32_t next_quick_paste_revision(std::int32_t revision);

}  // namespace qm
