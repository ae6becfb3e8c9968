/*
 * Keeps byte offsets valid while text changes. A PendingRegion says which old bytes became which
 * new ones: the two map functions carry list positions across it, and extend_pending_region folds
 * a further edit into it. widen_edit_range runs on a target range before it is used, so that the
 * edit does not split an object.
 */
#include "ui/widgets/canvas_edit_recording.h"

#include <algorithm>

namespace qm::widgets {

std::size_t map_region_start(const PendingRegion& region, std::size_t x) {
    if (x <= region.old_start)
        return x;
    if (x < region.old_end)
        return region.new_start;
    // At or past old_end only the change in length counts: with old 4..6 now 4..9, offset 8
    // becomes 11, while an offset of 5 gives start 4 or end 9.
    return x - region.old_end + region.new_end;
}

std::size_t map_region_end(const PendingRegion& region, std::size_t x) {
    if (x <= region.old_start)
        return x;
    if (x < region.old_end)
        return region.new_end;
    return x - region.old_end + region.new_end;
}

PendingRegion extend_pending_region(const PendingRegion& region, ByteRange edit,
                                    std::size_t inserted_length) {
    // The edit's ends in recorded coordinates (inside the region's new text they map to the
    // region's old edges).
    auto to_recorded = [&region](std::size_t x, std::size_t inside) {
        if (x <= region.new_start)
            return x;
        if (x < region.new_end)
            return inside;
        return x - region.new_end + region.old_end;
    };
    const std::size_t q = edit.start;
    const std::size_t e = edit.end;
    PendingRegion out;
    out.old_start = std::min(region.old_start, to_recorded(q, region.old_start));
    out.old_end = std::max(region.old_end, to_recorded(e, region.old_end));
    out.new_start = std::min(region.new_start, q);
    // The larger end is taken before the length change. With old 4..6 now 4..9, replacing 8..10 by
    // one byte gives old 4..7 and new 4..9.
    out.new_end = std::max(region.new_end, e) + inserted_length - (e - q);
    return out;
}

ByteRange widen_edit_range(std::string_view text, bool terminal_newline,
                           std::span<const ObjectRange> objects, std::size_t start,
                           std::size_t end) {
    std::size_t limit = text.size();
    if (terminal_newline && !text.empty() && text.back() == '\n')
        limit = text.size() - 1;
    std::size_t s = std::min(start, limit);
    std::size_t e = std::min(end, limit);
    auto inside = [](const ObjectRange& run, std::size_t x) {
        return run.start < x && x < run.end;
    };
    // Equal or reversed ends, also after capping, fall through to the caret case at `s`.
    if (s < e) {
        for (const ObjectRange& run : objects) {
            if (inside(run, s)) {
                s = run.start;
                break;
            }
        }
        for (const ObjectRange& run : objects) {
            if (inside(run, e)) {
                e = run.end;
                break;
            }
        }
        return {s, e};
    }
    for (const ObjectRange& run : objects) {
        if (inside(run, s))
            return {run.start, run.start};
    }
    return {s, s};
}

}  // namespace qm::widgets
