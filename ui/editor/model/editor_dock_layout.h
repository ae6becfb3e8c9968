#pragma once
// The arithmetic and bookkeeping of docking an editor window beside its companion (the history
// window): where the editor goes and whether the companion has to make room, the docked minimum
// width, the conversions between logical and physical pixels at a window's DPI, and the records
// of the dockings in force with the operations the docking passes apply to them.
//
// All rectangles are physical screen pixels. A window's "window rect" is the rectangle it is
// placed by; its "visible rect" is what the user sees of it (the frame a window manager draws
// included). Layouts are computed in 64 bits and saturated to 32 bits when stored.
//
// Every operation on a record names the docking (its dock id); a record of another docking is
// left alone, so that work queued for an earlier docking of the same editor changes nothing.
// Pure: no window, no platform call.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qm {

// A rectangle in physical pixels.
struct DockRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const DockRect&) const = default;
};

// A window's two rectangles.
struct DockWindowGeometry {
    DockRect window;
    DockRect visible;

    bool operator==(const DockWindowGeometry&) const = default;
};

// Where a layout pass puts the two windows.
struct DockLayout {
    std::int32_t companion_x = 0;  // the companion's visible x
    DockRect editor;               // the editor's visible rect

    bool operator==(const DockLayout&) const = default;
};

// A value saturated to the 32-bit range.
std::int32_t saturate_dock_coordinate(std::int64_t value);

// The DPI a conversion uses: the window's, or 96 when it is below 96.
std::uint32_t dock_effective_dpi(std::uint32_t dpi);
// Logical pixels at `dpi` as physical pixels, brought to the nearest integer (halves away from
// zero).
std::int64_t dock_logical_to_physical(double logical, std::uint32_t dpi);
// Physical pixels at `dpi` as logical pixels (not rounded).
double dock_physical_to_logical(std::int64_t physical, std::uint32_t dpi);

// The narrowest the docked editor may be: the "minWidth" token at the companion's DPI, but never
// more than half the work area's width (at least 1).
std::int64_t docked_min_width(double min_width_logical, std::uint32_t companion_dpi,
                              std::int64_t work_width);

// The layout for the companion's visible rect `companion`, the preferred and minimum editor
// widths and the work area's x and width: the editor takes the free width right of the companion
// (at least the minimum, at most the preferred width but never below the minimum); a companion
// too far right is pulled left just enough, one over the work area's left edge is pulled in, and
// when both are wider than the work area the editor ends at its right edge and the companion
// reaches past its left edge.
DockLayout compute_dock_layout(const DockRect& companion, std::int64_t preferred,
                               std::int64_t minimum, std::int64_t work_x, std::int64_t work_width);

// The layout that leaves the companion where it is, so that nothing moves under a pointer on
// it: the editor takes the free width right of the companion within the work area (at least
// the minimum, at most the preferred width), else the free width left of it; none when neither
// side has the minimum.
std::optional<DockLayout> dock_layout_in_free_room(const DockRect& companion,
                                                   std::int64_t preferred, std::int64_t minimum,
                                                   std::int64_t work_x, std::int64_t work_width);

// The layout when the companion must stay where it is (it is under the pointer, tucked at a screen
// edge or sliding there): the editor keeps the width compute_dock_layout gives it and goes right of
// the companion when it fits there within the work area, else left of it when it fits there, else
// on the side with more room, kept inside the work area.
DockLayout compute_dock_layout_fixed_companion(const DockRect& companion, std::int64_t preferred,
                                               std::int64_t minimum, std::int64_t work_x,
                                               std::int64_t work_width);

// The editor's window rect for a visible rect, adding back the invisible borders of its frame
// (window minus visible, component by component).
DockRect dock_window_rect_for(const DockRect& visible, const DockWindowGeometry& editor);

// The next dock id after `counter` (never 0; 0 after wrap-around becomes 1); the counter then
// holds the id given out.
std::uint64_t next_dock_id(std::uint64_t& counter);

// The window identity the records use (the UI framework's window id).
using DockWindowId = std::uint64_t;

// One docking in force.
struct DockRecord {
    DockWindowId editor = 0;
    DockWindowId companion = 0;
    std::uint64_t dock_id = 0;
    double preferred_width = 0;  // logical pixels
    DockRect last_companion_rect;
    // Whether the last companion rect was read from a companion whose place the window manager
    // had given it (one seen mapped): a rect read before that is no place the user left it at.
    bool companion_rect_known = false;
    // The companion's move the last pass asked for, from its window rect then to the one asked
    // for: until the companion is seen there, the old rect reported late is not the user's move.
    struct CompanionMove {
        DockRect from;
        DockRect to;

        bool operator==(const CompanionMove&) const = default;
    };
    std::optional<CompanionMove> companion_move;
    std::optional<DockRect> home_rect;
    bool sync_posted = false;
    bool busy = true;
    bool show_pending = true;
    bool restore_allowed = true;
    // The editor's window rect the last pass asked for, and where the editor was right after,
    // so that a change reported later is told apart from the user's own resize and a rectangle
    // the window manager adjusted is not asked for again and again.
    std::optional<DockRect> placed_editor_target;
    std::optional<DockRect> placed_editor_rect;

    bool operator==(const DockRecord&) const = default;
};

// A companion waiting to be put back after its editor went.
struct PendingCompanionRestore {
    DockRect home_rect;
    DockRect docked_rect;
    std::uint64_t dock_id = 0;

    bool operator==(const PendingCompanionRestore&) const = default;
};

// The records of one UI thread, keyed by editor, and the companions waiting to be put back.
class DockRegistry {
public:
    // A new record (the initial flags of DockRecord) under its editor, replacing one there.
    void insert(DockRecord record);
    // A copy of the editor's record when it carries the dock id.
    std::optional<DockRecord> copy(DockWindowId editor, std::uint64_t dock_id) const;
    // The editor's record, whatever its dock id.
    std::optional<DockRecord> find_editor(DockWindowId editor) const;
    // The record whose dock id is `dock_id` and whose editor or companion is `window`.
    std::optional<DockRecord> find_involving(DockWindowId window, std::uint64_t dock_id) const;
    // Every record whose editor is `editor` or whose companion is `companion`.
    std::vector<DockRecord> records_touching(DockWindowId editor, DockWindowId companion) const;
    // Removes and returns the editor's record when it carries the dock id.
    std::optional<DockRecord> remove(DockWindowId editor, std::uint64_t dock_id);

    void end_configuration(DockWindowId editor, std::uint64_t dock_id);
    void end_pass(DockWindowId editor, std::uint64_t dock_id);
    // Starts a pass: clears sync posted; false (nothing else changed) when the record is busy or
    // missing, else sets busy.
    bool begin_pass(DockWindowId editor, std::uint64_t dock_id);
    void clear_show_pending(DockWindowId editor, std::uint64_t dock_id);
    void mark_show_pending(DockWindowId editor, std::uint64_t dock_id);
    // The companion's rect as a pass left it (read from a companion seen mapped).
    void store_companion_rect(DockWindowId editor, std::uint64_t dock_id, const DockRect& rect);
    // A pass asked for the companion to move from `from` to `to` (window rects).
    void note_companion_move(DockWindowId editor, std::uint64_t dock_id, const DockRect& from,
                             const DockRect& to);
    // A companion rect seen while no pass runs that differs from the last one the docking saw:
    // the user moved or sized the companion, so it is never put back. Not so the first rect seen
    // after one read before the companion had its place, nor, while a move the docking asked for
    // has not been seen done, the rect it moves from, reported late; the rect it moves to ends
    // that wait.
    void check_companion_rect(DockWindowId editor, std::uint64_t dock_id, const DockRect& rect);
    void forget_home(DockWindowId editor, std::uint64_t dock_id);
    // Keeps `rect` as the home rect when restoring is still allowed and none is held.
    void save_home(DockWindowId editor, std::uint64_t dock_id, const DockRect& rect);
    // The preferred width from a physical width at the window's DPI.
    void set_preferred_width(DockWindowId editor, std::uint64_t dock_id, std::int64_t physical,
                             std::uint32_t dpi);
    void store_placed_editor_rect(DockWindowId editor, std::uint64_t dock_id,
                                  const DockRect& target, const DockRect& placed);
    // Marks a deferred pass requested; false when one is already waiting, a pass runs or the
    // record is missing.
    bool mark_sync_posted(DockWindowId editor, std::uint64_t dock_id);
    void clear_sync_posted(DockWindowId editor, std::uint64_t dock_id);

    // The pending restores.
    void put_restore(DockWindowId companion, PendingCompanionRestore restore);
    std::optional<PendingCompanionRestore> take_restore(DockWindowId companion);
    std::optional<PendingCompanionRestore> find_restore(DockWindowId companion) const;

    std::uint64_t take_dock_id() { return next_dock_id(dock_counter_); }

    std::size_t size() const { return records_.size(); }

private:
    DockRecord* find(DockWindowId editor, std::uint64_t dock_id);

    std::map<DockWindowId, DockRecord> records_;
    std::map<DockWindowId, PendingCompanionRestore> restores_;
    std::uint64_t dock_counter_ = 0;
};

}  // namespace qm
