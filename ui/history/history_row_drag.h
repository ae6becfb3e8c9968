#pragma once
// A drag of history rows, up to the point where the drag routing takes over: the press on a row
// that becomes a drag once the pointer moves far enough, and the drag value it carries
// (ContentDrag, ui/content_drag/content_drag.h). The history list drives both: a left press on a
// row arms the tracker, the window's pointer moves feed it, and the drag it announces is built
// from the pressed row (or the selection the row belongs to) with the History source. Nothing
// here writes anything: a drop is handled by the window the drag ends on.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/row_drag_tracker.h"
#include "ui/lists/history_rows.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"

namespace qm {

// The pressed row as it was drawn.
struct HistoryDragPress {
    std::size_t index = 0;
    std::string id;
    std::uint64_t generation = 0;  // the list generation of the frame that drew the row

    bool operator==(const HistoryDragPress&) const = default;
};

// The drag to start (position: the pointer where the threshold was crossed).
using HistoryDragStart = RowDragStart<HistoryDragPress>;
// Follows one row press (see RowDragTracker).
using HistoryRowDragTracker = RowDragTracker<HistoryDragPress>;

// The most characters of a row's text the preview label keeps.
inline constexpr std::size_t kHistoryDragLabelChars = 40;

// The label of a drag of `rows` (in list order): for one row its preview text's first non-blank
// line, trimmed and cut to kHistoryDragLabelChars characters with "…" (the item's kind when the
// text is blank); for several the count and "条记录" / "clips".
std::string history_drag_label(std::span<const HistoryRow* const> rows, bool chinese);

// The ids a drag started on the row `pressed_id` carries: every selected row, in list order, when
// the pressed row is among them; else the pressed row alone.
std::vector<std::string> history_drag_ids(std::span<const std::string> list_ids,
                                          std::span<const std::string> selected_ids,
                                          const std::string& pressed_id);

// The drag value of history rows: the History source with an empty revision (the gesture's
// override supplies it once read), no item paths, the page token and generation of the list.
ContentDrag build_history_content_drag(std::vector<std::string> ids, std::string label,
                                       std::uintptr_t page_token, std::uint64_t generation);

}  // namespace qm
