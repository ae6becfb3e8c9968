#pragma once
// The rows of the super menu's columns and the small element builders the menu's parts share:
// icon, card, indexed card and pill buttons.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/util/json.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"

namespace qm {

struct SuperMenuView;

// One node's row of column `column` at position `row`; `anchor_y` is the row's y in the window.
uikit::AnyElement render_node_row(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  std::size_t column, std::size_t row, const Json& node,
                                  float anchor_y);

// The icon of that name at `size` pixels; none when the icon table has no such icon.
std::optional<uikit::AnyElement> super_menu_icon(const SuperMenuView& view, std::string_view name,
                                                 float size);
// Empty card containers; callers add children, position and size.
uikit::Div super_menu_card(const SuperMenuView& view, std::string_view id);
uikit::Div super_menu_indexed_card(const SuperMenuView& view, std::string_view name,
                                   std::size_t index);
// Labelled buttons; callers add position and click handling.
uikit::Div super_menu_pill_button(const SuperMenuView& view, std::string_view id,
                                  std::string_view label);
uikit::Div super_menu_indexed_pill_button(const SuperMenuView& view, std::string_view name,
                                          std::size_t index, std::string_view label);

}  // namespace qm
