#pragma once
// The rows of the super menu's columns and the small element builders the menu's parts share:
// icon, card, indexed card and pill buttons. A row is rebuilt every frame from its node (read
// key by key, never converted), the view's columns (the open background) and value states; its
// handlers keep their own copy of the node and of the session and reset generation the row was
// built for (node_gestures.h).
//
// Element ids: a row is ("super-node", c * 100000 + r), a value slider ("super-value-slider",
// the same number), an expand arrow ("super-expand", the same number), for column c and row r.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/preview/theme_tokens.h"
#include "ui/super_menu/menu_records.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"

namespace qm {

struct SuperMenuView;

// The column index of the window hub's action panel: its rows never open a column.
inline constexpr std::size_t kWindowHubActionColumn = 16;

// One node's row of column `column` at position `row`; `anchor_y` is the row's y in the window.
uikit::AnyElement render_node_row(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  std::size_t column, std::size_t row, const Json& node,
                                  float anchor_y);

// The number in the element ids of a row and its parts: c * 100000 + r.
std::size_t node_row_number(std::size_t column, std::size_t row);

// The sizes of a row that is no separator: the font size ("menuFontSize" of the state's
// "style", else 13, in [10, 24], at most 12 in the file category), the icon size (the node's
// "visual"."iconSize", else the style's "iconSize", else 16, in [8, 64], at most 14 in the
// file category) and the line height (1.25 font size).
struct NodeRowMetrics {
    float font_size = 13;
    float icon_size = 16;
    float line_height = 16.25f;
};
NodeRowMetrics node_row_metrics(const Json& state, MenuCategory category, const Json& node);

// The height a row is drawn at: 7 for a separator; else 8 more than its tallest part (the
// line, the icon, the expand arrow's pill of one line and 10 padding, a value slider of 22),
// which is never below the row's minimum of 1.25 font size + 8. Rows are given this height, so
// a column knows where each of its rows stands without measuring.
float node_row_height(const Json& state, MenuCategory category, const Json& node);

// The icon a row shows for its node (by "kind" and "role").
std::string_view node_row_icon_name(const Json& node);

// The label of a row: the node's "title" (empty when it has none), a toggle's in both states.
std::string node_row_label(const Json& node);
// Whether the row is a toggle that holds ("Check" with "check"."isChecked").
bool node_row_checked(const Json& node);

// The value text of a Value node shown at `value`: a percentage of the upper bound when it is at
// least 200, the rounded value when the range is a single point, else the position in the range
// as a percentage; rounded halves away from zero.
std::string node_value_text(const Json& node, double value);

// The palette the view draws with now: the tokens' dark theme while dark_mode is set, else the
// light one.
const ThemeTokens& super_menu_theme(const SuperMenuView& view);

// The icon of that name at `size` pixels ("link" drawn as "list", "window" as "all"), in
// `textMuted`; none when the icon table has no such icon.
std::optional<uikit::AnyElement> super_menu_icon(const SuperMenuView& view, std::string_view name,
                                                 float size);
// Empty card containers (flex column, rounded 12, 1 px `border`, `surface`); callers add
// children, position and size.
uikit::Div super_menu_card(const SuperMenuView& view, std::string_view id);

// The listener of a press on the menu's content (tabs, columns, cards, panels, the status line):
// the host hears of the pointer on the menu while the session is current, and the press goes no
// further, so the backdrop never takes it for a press beside the panels.
uikit::MouseDownListener content_press_listener(uikit::Context<SuperMenuView>& cx);
uikit::Div super_menu_indexed_card(const SuperMenuView& view, std::string_view name,
                                   std::size_t index);
// Labelled buttons (rounded 7, `secondary`, `hover` while hovered); callers add position and
// click handling.
uikit::Div super_menu_pill_button(const SuperMenuView& view, std::string_view id,
                                  std::string_view label);
uikit::Div super_menu_indexed_pill_button(const SuperMenuView& view, std::string_view name,
                                          std::size_t index, std::string_view label);

}  // namespace qm
