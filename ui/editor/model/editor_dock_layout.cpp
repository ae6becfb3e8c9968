#include "ui/editor/model/editor_dock_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm {
namespace {

constexpr std::uint32_t kBaseDpi = 96;

struct DockWidths {
    std::int64_t span = 1;  // the work area's width, at least 1
    std::int64_t editor = 1;
};

// Steps 1 and 2 of the layout: the editor takes the free width, within its minimum and its
// preferred width (the minimum wins over a smaller preference).
DockWidths dock_editor_width(const DockRect& companion, std::int64_t preferred,
                             std::int64_t minimum, std::int64_t work_width) {
    DockWidths widths;
    widths.span = std::max<std::int64_t>(work_width, 1);
    const std::int64_t least = std::min(widths.span, std::max<std::int64_t>(minimum, 1));
    const std::int64_t upper = std::max(least, std::max<std::int64_t>(preferred, 1));
    widths.editor = std::min(std::max(least, work_width - companion.width), upper);
    return widths;
}

DockLayout dock_layout_at(const DockRect& companion, std::int64_t companion_x,
                          std::int64_t editor_x, std::int64_t editor_width) {
    DockLayout layout;
    layout.companion_x = saturate_dock_coordinate(companion_x);
    layout.editor = DockRect{saturate_dock_coordinate(editor_x), companion.y,
                             saturate_dock_coordinate(editor_width), companion.height};
    return layout;
}

}  // namespace

std::int32_t saturate_dock_coordinate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t dock_effective_dpi(std::uint32_t dpi) {
    return std::max(dpi, kBaseDpi);
}

std::int64_t dock_logical_to_physical(double logical, std::uint32_t dpi) {
    const double physical = logical * dock_effective_dpi(dpi) / kBaseDpi;
    if (!std::isfinite(physical)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(
        std::clamp(physical, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max()))));
}

double dock_physical_to_logical(std::int64_t physical, std::uint32_t dpi) {
    return static_cast<double>(physical) * kBaseDpi / dock_effective_dpi(dpi);
}

std::int64_t docked_min_width(double min_width_logical, std::uint32_t companion_dpi,
                              std::int64_t work_width) {
    const std::int64_t scaled = dock_logical_to_physical(min_width_logical, companion_dpi);
    const std::int64_t half = std::max<std::int64_t>(work_width / 2, 1);
    return std::min(scaled, half);
}

DockLayout compute_dock_layout(const DockRect& companion, std::int64_t preferred,
                               std::int64_t minimum, std::int64_t work_x, std::int64_t work_width) {
    const DockWidths widths = dock_editor_width(companion, preferred, minimum, work_width);
    // The rightmost companion x that leaves the editor room inside the work area.
    const std::int64_t room = work_x + widths.span - companion.width - widths.editor;
    const std::int64_t companion_x =
        room < work_x ? room
                      : std::max<std::int64_t>(work_x, std::min<std::int64_t>(room, companion.x));
    return dock_layout_at(companion, companion_x, companion_x + companion.width, widths.editor);
}

std::optional<DockLayout> dock_layout_in_free_room(const DockRect& companion,
                                                   std::int64_t preferred, std::int64_t minimum,
                                                   std::int64_t work_x, std::int64_t work_width) {
    const std::int64_t span = std::max<std::int64_t>(work_width, 1);
    const std::int64_t least = std::min(span, std::max<std::int64_t>(minimum, 1));
    const std::int64_t upper = std::max(least, std::max<std::int64_t>(preferred, 1));
    const std::int64_t companion_right = static_cast<std::int64_t>(companion.x) + companion.width;
    const std::int64_t free_right = work_x + span - companion_right;
    const std::int64_t free_left = static_cast<std::int64_t>(companion.x) - work_x;
    if (free_right >= least) {
        return dock_layout_at(companion, companion.x, companion_right, std::min(free_right, upper));
    }
    if (free_left >= least) {
        const std::int64_t width = std::min(free_left, upper);
        return dock_layout_at(companion, companion.x, companion.x - width, width);
    }
    return std::nullopt;
}

DockLayout compute_dock_layout_fixed_companion(const DockRect& companion, std::int64_t preferred,
                                               std::int64_t minimum, std::int64_t work_x,
                                               std::int64_t work_width) {
    const DockWidths widths = dock_editor_width(companion, preferred, minimum, work_width);
    const std::int64_t work_right = work_x + widths.span;
    const std::int64_t companion_right = static_cast<std::int64_t>(companion.x) + companion.width;
    const std::int64_t free_right = work_right - companion_right;
    const std::int64_t free_left = static_cast<std::int64_t>(companion.x) - work_x;
    std::int64_t editor_x = 0;
    if (widths.editor <= free_right) {
        editor_x = companion_right;
    } else if (widths.editor <= free_left) {
        editor_x = static_cast<std::int64_t>(companion.x) - widths.editor;
    } else if (free_right >= free_left) {
        editor_x = std::max(work_x, work_right - widths.editor);
    } else {
        editor_x = work_x;
    }
    return dock_layout_at(companion, companion.x, editor_x, widths.editor);
}

DockRect dock_window_rect_for(const DockRect& visible, const DockWindowGeometry& editor) {
    const auto add = [](std::int32_t value, std::int32_t window, std::int32_t seen) {
        return saturate_dock_coordinate(static_cast<std::int64_t>(value) + window - seen);
    };
    return DockRect{add(visible.x, editor.window.x, editor.visible.x),
                    add(visible.y, editor.window.y, editor.visible.y),
                    add(visible.width, editor.window.width, editor.visible.width),
                    add(visible.height, editor.window.height, editor.visible.height)};
}

std::uint64_t next_dock_id(std::uint64_t& counter) {
    std::uint64_t next = counter + 1;
    if (next == 0) {
        next = 1;
    }
    counter = next;
    return next;
}

// ----- DockRegistry

DockRecord* DockRegistry::find(DockWindowId editor, std::uint64_t dock_id) {
    const auto found = records_.find(editor);
    if (found == records_.end() || found->second.dock_id != dock_id) {
        return nullptr;
    }
    return &found->second;
}

void DockRegistry::insert(DockRecord record) {
    const DockWindowId editor = record.editor;
    records_.insert_or_assign(editor, std::move(record));
}

std::optional<DockRecord> DockRegistry::copy(DockWindowId editor, std::uint64_t dock_id) const {
    const auto found = records_.find(editor);
    if (found == records_.end() || found->second.dock_id != dock_id) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<DockRecord> DockRegistry::find_editor(DockWindowId editor) const {
    const auto found = records_.find(editor);
    if (found == records_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<DockRecord> DockRegistry::find_involving(DockWindowId window,
                                                       std::uint64_t dock_id) const {
    for (const auto& [editor, record] : records_) {
        if (record.dock_id == dock_id && (record.editor == window || record.companion == window)) {
            return record;
        }
    }
    return std::nullopt;
}

std::vector<DockRecord> DockRegistry::records_touching(DockWindowId editor,
                                                       DockWindowId companion) const {
    std::vector<DockRecord> touching;
    for (const auto& [key, record] : records_) {
        if (record.editor == editor || record.companion == companion) {
            touching.push_back(record);
        }
    }
    return touching;
}

std::optional<DockRecord> DockRegistry::remove(DockWindowId editor, std::uint64_t dock_id) {
    const auto found = records_.find(editor);
    if (found == records_.end() || found->second.dock_id != dock_id) {
        return std::nullopt;
    }
    DockRecord record = std::move(found->second);
    records_.erase(found);
    return record;
}

void DockRegistry::end_configuration(DockWindowId editor, std::uint64_t dock_id) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->busy = false;
    }
}

void DockRegistry::end_pass(DockWindowId editor, std::uint64_t dock_id) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->busy = false;
    }
}

bool DockRegistry::begin_pass(DockWindowId editor, std::uint64_t dock_id) {
    DockRecord* record = find(editor, dock_id);
    if (record == nullptr) {
        return false;
    }
    record->sync_posted = false;
    if (record->busy) {
        return false;
    }
    record->busy = true;
    return true;
}

void DockRegistry::clear_show_pending(DockWindowId editor, std::uint64_t dock_id) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->show_pending = false;
    }
}

void DockRegistry::mark_show_pending(DockWindowId editor, std::uint64_t dock_id) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->show_pending = true;
    }
}

void DockRegistry::store_companion_rect(DockWindowId editor, std::uint64_t dock_id,
                                        const DockRect& rect) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->last_companion_rect = rect;
        record->companion_rect_known = true;
    }
}

void DockRegistry::note_companion_move(DockWindowId editor, std::uint64_t dock_id,
                                       const DockRect& from, const DockRect& to) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->companion_move = DockRecord::CompanionMove{from, to};
    }
}

void DockRegistry::check_companion_rect(DockWindowId editor, std::uint64_t dock_id,
                                        const DockRect& rect) {
    DockRecord* record = find(editor, dock_id);
    if (record == nullptr || record->busy) {
        return;
    }
    if (!record->companion_rect_known) {
        record->last_companion_rect = rect;
        record->companion_rect_known = true;
        return;
    }
    if (record->companion_move) {
        if (rect == record->companion_move->from) {
            return;
        }
        if (rect == record->companion_move->to) {
            record->companion_move.reset();
            record->last_companion_rect = rect;
            return;
        }
    }
    if (record->last_companion_rect == rect) {
        return;
    }
    record->restore_allowed = false;
    record->home_rect.reset();
    record->last_companion_rect = rect;
    record->companion_move.reset();
}

void DockRegistry::forget_home(DockWindowId editor, std::uint64_t dock_id) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->restore_allowed = false;
        record->home_rect.reset();
    }
}

void DockRegistry::save_home(DockWindowId editor, std::uint64_t dock_id, const DockRect& rect) {
    DockRecord* record = find(editor, dock_id);
    if (record != nullptr && record->restore_allowed && !record->home_rect) {
        record->home_rect = rect;
    }
}

void DockRegistry::set_preferred_width(DockWindowId editor, std::uint64_t dock_id,
                                       std::int64_t physical, std::uint32_t dpi) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->preferred_width = dock_physical_to_logical(physical, dpi);
    }
}

void DockRegistry::store_placed_editor_rect(DockWindowId editor, std::uint64_t dock_id,
                                            const DockRect& target, const DockRect& placed) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->placed_editor_target = target;
        record->placed_editor_rect = placed;
    }
}

bool DockRegistry::mark_sync_posted(DockWindowId editor, std::uint64_t dock_id) {
    DockRecord* record = find(editor, dock_id);
    if (record == nullptr || record->sync_posted || record->busy) {
        return false;
    }
    record->sync_posted = true;
    return true;
}

void DockRegistry::clear_sync_posted(DockWindowId editor, std::uint64_t dock_id) {
    if (DockRecord* record = find(editor, dock_id)) {
        record->sync_posted = false;
    }
}

void DockRegistry::put_restore(DockWindowId companion, PendingCompanionRestore restore) {
    restores_.insert_or_assign(companion, restore);
}

std::optional<PendingCompanionRestore> DockRegistry::take_restore(DockWindowId companion) {
    const auto found = restores_.find(companion);
    if (found == restores_.end()) {
        return std::nullopt;
    }
    PendingCompanionRestore restore = found->second;
    restores_.erase(found);
    return restore;
}

std::optional<PendingCompanionRestore> DockRegistry::find_restore(DockWindowId companion) const {
    const auto found = restores_.find(companion);
    if (found == restores_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace qm
