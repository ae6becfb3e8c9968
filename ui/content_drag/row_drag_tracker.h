#pragma once
// The press on a list row that may become an internal drag, shared by the lists whose rows
// drag (history rows, favorites rows): a left press arms it; a move of uikit::kDragThresholdPx
// or more from the press with the left button still down starts the drag (once); a move without
// the left button, a release or a cancel disarms it. UI thread only.

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "uikit/div.h"
#include "uikit/geometry.h"
#include "uikit/input_events.h"

namespace qm {

// The drag a press starts: the row as pressed, where the button went down, where the pointer
// crossed the threshold, and the modifiers then.
template <class Press>
struct RowDragStart {
    Press press;
    uikit::Point pressed_at;
    uikit::Point position;
    uikit::Modifiers modifiers;

    bool operator==(const RowDragStart&) const = default;
};

template <class Press>
class RowDragTracker {
public:
    // A press on a row. Only a left press from which a drag may start arms the tracker; a press
    // while a drag from here is in progress changes nothing.
    void press(const uikit::MouseDownEvent& event, Press row, bool may_drag = true) {
        if (state_ == State::Dragging || event.button != uikit::MouseButton::Left)
            return;
        if (!may_drag) {
            state_ = State::Idle;
            return;
        }
        state_ = State::Armed;
        row_ = std::move(row);
        pressed_at_ = event.position;
    }
    // A pointer move: the drag to start when this move crosses the threshold.
    std::optional<RowDragStart<Press>> move(const uikit::MouseMoveEvent& event) {
        if (state_ != State::Armed)
            return std::nullopt;
        if (event.pressed_button != uikit::MouseButton::Left) {
            state_ = State::Idle;
            return std::nullopt;
        }
        const uikit::Point moved = event.position - pressed_at_;
        if (!(std::hypot(moved.x, moved.y) >= uikit::kDragThresholdPx))
            return std::nullopt;
        state_ = State::Dragging;
        return RowDragStart<Press>{row_, pressed_at_, event.position, event.modifiers};
    }
    // The button went up: whether the press had become a drag (the release then is no click).
    bool release() {
        const bool was_drag = state_ == State::Dragging;
        state_ = State::Idle;
        return was_drag;
    }
    // Forgets the press or the drag (Escape, the page hidden, the drag ended).
    void cancel() { state_ = State::Idle; }

    bool armed() const { return state_ == State::Armed; }
    bool dragging() const { return state_ == State::Dragging; }

private:
    enum class State : std::uint8_t { Idle, Armed, Dragging };
    State state_ = State::Idle;
    Press row_{};
    uikit::Point pressed_at_;
};

}  // namespace qm
