#pragma once
// The geometry of one frame of the super-menu overlay, in logical pixels of the overlay window:
// the viewport, the category bar's panel, the point the menu was invoked at, and the cascade of
// the open columns. The overlay covers the work area of one monitor, so every clamp here keeps
// a 12 px margin to the viewport's edges; a clamp whose bounds would cross takes min(12, upper
// bound) as its lower bound and never inverts. Column heights come from the node count and the
// row height, never from measured text. Pure.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/util/json.h"
#include "ui/super_menu/menu_records.h"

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

// The frame of a `width` x `height` viewport, the same in every category, reading the anchor and
// the monitor's scale from the superMenuState document `state` ("anchorScreenX", "anchorScreenY",
// "overlayLeftPx", "overlayTopPx", "hostDpiScaleX", "hostDpiScaleY"; a missing or non-number
// value takes 0, or 1 for a scale; a scale below 0.1 counts as 0.1). The panel is 660 wide, or
// `tabs_width` (what the bar's tabs need for their labels) when that is more, at most W - 24.
SuperMenuFrame super_menu_frame(float width, float height, const Json& state, float tabs_width = 0);

// The sizes every column of a frame shares, from the "style" object of the superMenuState
// document: its width ("menuMaxWidth" in [160, 500], 280 when missing; at most 240 in the
// file category), the width drawn (at most W - 24, at least 1), the font size ("menuFontSize"
// in [10, 24], 13 when missing; at most 12 in the file category) and the row height the column
// height is counted in (max(1.25 font size, 20) + 8).
struct MenuColumnMetrics {
    float width = 280;
    float drawn_width = 280;
    float font_size = 13;
    float row_height = 28;
};
MenuColumnMetrics menu_column_metrics(const Json& state, MenuCategory category,
                                      float viewport_width);

// The number the "style" object of the superMenuState document holds under `key`.
std::optional<double> super_menu_style_number(const Json& state, std::string_view key);

// The top of the file category's custom-directories button: max(H - 52, 12).
float custom_dirs_button_top(const SuperMenuFrame& frame);

// Where the columns of a category must end: 8 above the custom-directories button in the file
// category (the button stays readable and clickable under them), else 12 above the viewport's
// bottom edge. Never above 12 + 1.
float menu_columns_bottom(const SuperMenuFrame& frame, MenuCategory category);

// The height of a column of `items` rows (34 more with a further page to load) and a note of
// `note_height` (what an empty column says instead of rows), between 70 and `bottom` - 12 (the
// room between the 12 px top margin and the columns' bottom); the upper limit wins when it is
// below 70.
float menu_column_height(const MenuColumnMetrics& metrics, std::size_t items, bool has_cursor,
                         float bottom, float note_height = 0);

// What the cascade needs of one open column.
struct MenuColumnShape {
    std::size_t items = 0;
    bool has_cursor = false;
    float anchor_y = 0;     // the y of the row that opened it (unused for the first column)
    float note_height = 0;  // of the note it shows instead of rows, laid out at its width
};

// Where a column stands: its left and top edge, the width drawn and its maximum height.
struct MenuColumnPlacement {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The cascade: the first column at the anchor (clamped into the viewport's 12 px margins), each
// later one right of the rightmost column while it still ends 12 px before the right edge, else
// left of the leftmost while it starts 12 px or more from the left edge; with room on neither
// side it covers the oldest column not yet covered. No column covers another while the viewport
// holds them all side by side. Every column lies between the top margin and `bottom` (its
// height capped, its top moved up as far as it must): a long one scrolls inside that room.
std::vector<MenuColumnPlacement> place_menu_columns(const SuperMenuFrame& frame,
                                                    const MenuColumnMetrics& metrics,
                                                    std::span<const MenuColumnShape> columns,
                                                    float bottom);
// The cascade of the open columns of a category, under the metrics of the menu's state, above
// the category's columns bottom; `note_heights` (one a column, or none) are the heights of the
// columns' notes.
std::vector<MenuColumnPlacement> place_open_menu_columns(const SuperMenuFrame& frame,
                                                         const Json& state, MenuCategory category,
                                                         std::span<const MenuColumn> columns,
                                                         std::span<const float> note_heights = {});

}  // namespace qm
