#pragma once
// The record of the editor window's last paint, which the diagnostic snapshot reads: the frame
// counter, what the frame showed (load generation, item kind, visible tab, native window,
// scale factor, bounds), whether the frame completed, and the bounds and enabled flag of every
// control painted with an element id in that frame. Shared between the window and its paint
// callbacks behind one lock; the counter is advanced atomically. UI thread in practice.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/guarded.h"
#include "uikit/geometry.h"

namespace qm {

// One control painted in the recorded frame.
struct EditorPaintedControl {
    uikit::Bounds bounds;
    bool enabled = true;

    bool operator==(const EditorPaintedControl&) const = default;
};

struct EditorPaintRecord {
    std::uint64_t frame_id = 0;
    std::uint64_t load_generation = 0;
    std::int64_t window_handle = 0;  // 0 when it could not be read
    std::string document_kind;
    std::string visible_tab;  // "properties", or the content tab's name
    float scale_factor = 1;
    std::optional<uikit::Bounds> bounds;
    bool paint_completed = false;
    std::map<std::string, EditorPaintedControl, std::less<>> controls;  // by id, byte order
};

// The record and the frame counter, one pair per window.
struct EditorPaintShared {
    std::atomic<std::uint64_t> frame_counter{0};
    Guarded<EditorPaintRecord> record;
};

// What a frame shows, handed to begin_paint_record.
struct EditorPaintFrame {
    std::uint64_t load_generation = 0;
    std::int64_t window_handle = 0;
    std::string document_kind;
    std::string visible_tab;
    float scale_factor = 1;
    std::optional<uikit::Bounds> bounds;
};

// A frame starts painting: the counter moves on by one and the record holds the new frame id,
// `frame`, no controls and paint_completed false. Returns the new frame id.
std::uint64_t begin_paint_record(EditorPaintShared& paint, EditorPaintFrame frame);

// A control with an element id was painted: adds or replaces its entry, but only while the
// record's frame id is the counter's current value (a control of an older frame leaves none).
void record_control_bounds(EditorPaintShared& paint, std::string_view id, uikit::Bounds bounds,
                           bool enabled);

// The frame `frame_id` is done: sets paint_completed while the record still holds that frame.
void complete_paint_record(EditorPaintShared& paint, std::uint64_t frame_id);

// A copy of the record, taken under its lock.
EditorPaintRecord copy_paint_record(EditorPaintShared& paint);

}  // namespace qm
