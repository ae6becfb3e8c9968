/*
 * Builds the marker from nested flex boxes, placed absolutely so that showing it does not shift
 * the row's content.
 */
#include "ui/content_drag/drop_indicator.h"

#include <algorithm>

namespace qm {

uikit::Div render_drop_indicator(bool at_bottom, uikit::Rgba colour, float left_inset,
                                 float right_inset) {
    uikit::Div marker = uikit::div();
    marker.absolute()
        .left(uikit::px(std::max(left_inset, 0.0f)))
        .right(uikit::px(std::max(right_inset, 0.0f)))
        .h(uikit::px(6))
        .flex()
        .flex_row()
        .items_center();
    if (at_bottom)
        marker.bottom(uikit::px(0));
    else
        marker.top(uikit::px(0));
    // The dot keeps its width while the line grows from a zero basis: a marker 100 px wide leaves
    // 94 px for the line.
    marker.child(uikit::div().flex_none().w(uikit::px(6)).h(uikit::px(6)).rounded(9999).bg(colour))
        .child(uikit::div()
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(uikit::px(0))
                   .h(uikit::px(2))
                   .rounded(1)
                   .bg(colour));
    return marker;
}

}  // namespace qm
