// The last-paint record's three writes and its copy.

#include "ui/editor/editor_paint_record.h"

namespace qm {

std::uint64_t begin_paint_record(EditorPaintShared& paint, EditorPaintFrame frame) {
    const std::uint64_t id = paint.frame_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    auto record = paint.record.lock();
    record->frame_id = id;
    record->load_generation = frame.load_generation;
    record->window_handle = frame.window_handle;
    record->document_kind = std::move(frame.document_kind);
    record->visible_tab = std::move(frame.visible_tab);
    record->scale_factor = frame.scale_factor;
    record->bounds = frame.bounds;
    record->paint_completed = false;
    record->controls.clear();
    return id;
}

void record_control_bounds(EditorPaintShared& paint, std::string_view id, uikit::Bounds bounds,
                           bool enabled) {
    auto record = paint.record.lock();
    if (record->frame_id != paint.frame_counter.load(std::memory_order_acquire))
        return;
    auto it = record->controls.find(id);
    if (it == record->controls.end())
        record->controls.emplace(std::string(id), EditorPaintedControl{bounds, enabled});
    else
        it->second = EditorPaintedControl{bounds, enabled};
}

void complete_paint_record(EditorPaintShared& paint, std::uint64_t frame_id) {
    auto record = paint.record.lock();
    if (record->frame_id == frame_id)
        record->paint_completed = true;
}

EditorPaintRecord copy_paint_record(EditorPaintShared& paint) {
    auto record = paint.record.lock();
    return *record;
}

}  // namespace qm
