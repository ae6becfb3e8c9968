#pragma once
// Keeps the control a user works in where it is on screen while the scrolled column around it
// changes height above it: a form's notice that appears over its groups when a write is refused,
// and goes again with the next good write, would otherwise push the field the user types in
// away from the caret and slide the next row under a still pointer.
//
// The rows of a form mark themselves (scroll_anchor_mark) with whether the user holds them: the
// keyboard focus is in one of their editors, or the pointer rests on them. The element that
// keeps a scrolled column (keep_scroll_anchor, around the scrolling div) learns, while its
// content is laid out, where each marked row lies in the column; before the column is placed it
// compares the held row with where the same row lay in the frame before and moves the scroll
// offset by the difference, in the same frame, so that no frame shows the row elsewhere. It
// does nothing when the user or the program moved the offset since that frame (the wheel, a
// scrollbar drag, a scroll to the top of a new page or search), when the column's box changed
// width (a resize reflows everything) or when what the column shows is another page or search
// (`context`). UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/element.h"
#include "uikit/geometry.h"
#include "uikit/scroll_handle.h"

namespace qm {

// How a row is held by the user; the focus wins over the pointer.
enum class ScrollAnchorHold : std::uint8_t { None, Pointer, Focus };

// What a kept column remembers from one frame to the next (owned by the window).
struct ScrollAnchorMemory {
    struct Mark {
        std::string id;
        ScrollAnchorHold hold = ScrollAnchorHold::None;
        uikit::LayoutId layout = 0;
    };
    // The marks laid out in the frame being drawn, in layout order.
    std::vector<Mark> marks;

    // The frame before: the row held then and its top in the column (unscrolled, from the top
    // of the column's box), the offset the column was drawn at, its box's size and its context.
    std::optional<std::string> held_id;
    float held_top = 0;
    uikit::Point offset;
    uikit::Size viewport;
    std::string context;
    bool drawn = false;
};

// Stands for `scroller` (a div that scrolls by `handle`) and keeps the held row of its content
// in place as the header says. `context` names what the column shows (page, search).
uikit::AnyElement keep_scroll_anchor(uikit::AnyElement scroller, uikit::ScrollHandle handle,
                                     std::shared_ptr<ScrollAnchorMemory> memory,
                                     std::string context);

// Stands for `row`, a row the column may keep in place; `id` names it from frame to frame. A
// mark outside a kept column does nothing.
uikit::AnyElement scroll_anchor_mark(uikit::AnyElement row, std::string id, ScrollAnchorHold hold);

}  // namespace qm
