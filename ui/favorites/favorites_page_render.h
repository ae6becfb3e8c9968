#pragma once
// The favorites page's element, rebuilt on every render from the view's fields: the category
// strip on top; the body with the folder sidebar (in the sidebar layouts) and the main column
// (the up row of the List layout, the virtual list of rows with its overlay scrollbar, the
// empty state and "Load more"); the drop refusal and notice lines; the footer with its tool
// buttons (sidebar, count, add, sort, layout, open panel, list display, settings); and above
// them the list-settings popover, the open dialog and two invisible full-size layers for the
// drag code. Each render first writes the list width (the width the rows lay out against) into
// the view. Nothing is kept between renders.
//
// The drag and drop code reaches the page through attach_favorites_drop_handlers: every element
// that takes a drop (the root, the two layers, the main column, the list region, the up row,
// the sidebar's region and its rows) hands itself to it with what it stands for
// (FavoritesDropSite), and through favorites_page_drop_marks, which gives what a drag shows on
// the page (the refusal text, the highlight border, the indicated target).
//
// The sizes and texts that depend only on values are separate functions, so that each can be
// checked alone. UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/favorites/favorites_sidebar.h"
#include "ui/favorites/favorites_view.h"
#include "uikit/div.h"
#include "uikit/element.h"

namespace qm {

// --- sizes -----------------------------------------------------------------------------------

// The sidebar's width S: in the sidebar layouts 0.25 x W, raised to 96 and then lowered to 120;
// 0 in the others.
float favorites_sidebar_width(std::uint8_t layout, float window_width);
// The width the rows may use: max(W - S - g - 2 x contentPaddingX - 3, 80), g being 8 in the
// sidebar layouts and 0 otherwise.
float favorites_list_width(std::uint8_t layout, float window_width, float content_padding_x);
// Whether the labelled category strip needs more than the bar offers: the four labels' widths
// + 4 x 2 x chipPaddingX + iconButtonSize + 4 x chipGap > W - 2 x (contentPaddingX + 2).
bool favorites_chips_icon_only(float label_widths, float window_width, const LayoutTokens& layout);

// --- what the page shows ---------------------------------------------------------------------

// Whether the sidebar is shown (SidebarList, SidebarTree).
bool favorites_sidebar_layout(std::uint8_t layout);
// The up row shows in the List layout inside a folder, with no search text and category All.
bool favorites_up_row_shown(std::uint8_t layout, const FavoriteIdPath& active_folder,
                            std::string_view search_text, std::uint8_t category_filter);
// The sort button's tooltip: by name with the flag; else by update time in the list layouts and
// in the original order in the tree layouts.
std::string favorites_sort_label(std::uint8_t layout, bool name_sort);
// The sidebar toggle's tooltip ("Hide folders" while shown, "Show folders" otherwise).
std::string favorites_sidebar_toggle_tooltip(std::uint8_t layout);
// The list/tree button's icon ("list" in the tree layouts, "tree" in the list layouts) and its
// tooltip.
std::string_view favorites_layout_button_icon(std::uint8_t layout);
std::string favorites_layout_button_tooltip(std::uint8_t layout);
// The count of the footer: the larger of the rows shown and the page total, plus, in the list
// layouts, the folders the search of the current folder finds.
std::uint64_t favorites_footer_count(std::uint8_t layout, std::size_t rows, std::uint64_t total,
                                     std::size_t folder_matches);
// "n 项" / "n items".
std::string favorites_count_text(std::uint64_t count);
// Whether the page is loading afresh (a load in flight that is not for the page shown).
bool favorites_loading_afresh(const NativeFavoritesView& view);
// The empty list's text: "Loading…" while loading afresh, else "No matching items" when a
// search text or a category filter is set, else "No favorites".
std::string favorites_empty_text(bool loading_afresh, bool filtered);

// --- the drag code's attach points -----------------------------------------------------------

// What a drag shows on the page.
struct FavoritesPageDropMarks {
    std::optional<std::string> refusal;  // the drop refusal line
    bool highlight = false;              // the accent border around the page
    std::optional<FavoriteIndicatedTarget> target;
};
// The page's drop marks, read from the view's drag state; none while no drag is shown.
FavoritesPageDropMarks favorites_page_drop_marks(const NativeFavoritesView& view);
// Puts the drag code's drag-move and drop handlers on `element` for `site`.
void attach_favorites_drop_handlers(uikit::Div& element, const FavoritesDropSite& site,
                                    NativeFavoritesView& view,
                                    uikit::Context<NativeFavoritesView>& cx);

// --- the element -----------------------------------------------------------------------------

// The page's root element ("favorites-view"), called by the view's render.
uikit::AnyElement render_favorites_view(NativeFavoritesView& view, uikit::Window& window,
                                        uikit::Context<NativeFavoritesView>& cx);

}  // namespace qm
