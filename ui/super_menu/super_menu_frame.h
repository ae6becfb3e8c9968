#pragma once
// The geometry of one frame of the super-menu overlay, in logical pixels of the overlay window:
// the viewport, the category bar's panel and the point the menu was invoked at.

namespace qm {

struct SuperMenuFrame {
    float width = 0;   // W: the viewport width
    float height = 0;  // H: the viewport height
    float panel_left = 0;
    float panel_top = 0;
    float panel_width = 0;
    float bar_height = 0;
    float bar_bottom = 0;  // panel_top + bar_height
    float anchor_x = 0;
    float anchor_y = 0;
};

}  // namespace qm
