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

// The drag to start.
struct HistoryDragStart {
    HistoryDragPress press;
    uikit::Point position;  // the pointer where the threshold was crossed
    uikit::Modifiers modifiers;

    bool operator==(const HistoryDragStart&) const = default;
};

// Follows one row press: a left press arms it; a move of uikit::kDragThresholdPx or more from the
// press with the left button still down starts the drag (once); a move without the left button
// disarms it; the release says whether the press had become a drag.
class HistoryRowDragTracker {
public:
    // A press on a row: only a left press arms the tracker; a press while a drag from here is in
    // progress changes nothing.
    void press(const uikit::MouseDownEvent& event, HistoryDragPress row);
    // A pointer move: the drag to start when this move crosses the threshold.
    std::optional<HistoryDragStart> move(const uikit::MouseMoveEvent& event);
    // The button went up: whether the press had become a drag (the release then is no click).
    bool release();
    // Forgets the press or the drag.
    void cancel();

    bool armed() const { return state_ == State::Armed; }
    bool dragging() const { return state_ == State::Dragging; }

private:
    enum class State : std::uint8_t { Idle, Armed, Dragging };
    State state_ = State::Idle;
    HistoryDragPress row_;
    uikit::Point pressed_at_;
};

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
