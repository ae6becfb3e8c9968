#pragma once
// The insertion marker of a drop before or after a row or a tile, shared by every window whose
// lists take internal drops (the favorites page's rows and sidebar, the favorite panel's tiles
// and folder column): a dot followed by a line, laid over the top or the bottom edge of the
// element it marks. UI thread only.

#include "uikit/color.h"
#include "uikit/div.h"

namespace qm {

// The insertion marker of "before" (at the top) and "after" (at the bottom) of a row: an
// absolutely placed row 6 px high, a 6 x 6 dot and a 2 px line that takes the rest of the width,
// both in `colour`, with the insets clamped at 0.
uikit::Div render_drop_indicator(bool at_bottom, uikit::Rgba colour, float left_inset,
                                 float right_inset);

}  // namespace qm
