#pragma once
// The scrollable list: a virtual list filling its box, with the overlay scrollbar over its
// right edge and the bar's smooth wheel. For 100,000 rows and more, give it a UniformListState
// (one row height, nothing measured); lists of rows of different heights use a ListState.

#include <cstdint>
#include <memory>
#include <variant>

#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/list.h"
#include "uikit/uniform_list.h"

namespace qm {

using VirtualListState = std::variant<uikit::ListState, uikit::UniformListState>;

// The bar of a scrollable list, as build_overlay_scrollbar takes it.
struct ScrollableListBar {
    std::shared_ptr<OverlayScrollbarState> state;
    uikit::ElementId id;  // "history-scrollbar", "favorite-list-scrollbar", ...
    std::uint64_t owner_token = 0;
    ScrollbarAppearance appearance;
    ScrollbarChange on_change;
};

// The list (element `id`) with its bar; the caller sizes the returned box (size_full, flex_1).
// Rows come from `render_row` and should carry an id ("row", ix) so that their hover state
// follows them.
uikit::Div scrollable_list(uikit::ElementId id, VirtualListState list,
                           uikit::ListRenderItem render_row, ScrollableListBar bar);

}  // namespace qm
