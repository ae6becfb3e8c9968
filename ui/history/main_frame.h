#pragma once
// The history window's frame around the list: the root element with its key context, the title
// bar (page switch, search field with the filter button, pin / collapse / close), the category
// bar with its overflow menu, the footer (pause, one-line status, add / delete / edit / list
// settings / settings), the error line, and the small chrome builders every part of the window
// draws its buttons, icons, menu rows and tooltips with.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/context_menu/context_menu_layout.h"
#include "ui/lists/effective_theme.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;
class HistoryListView;

// ----- geometry

// How the title bar shares its width: the search field and the free drag space (px).
struct TitleBarWidths {
    float available = 0;  // the width left for the search field and the drag space
    float search = 0;
    float drag = 0;

    bool operator==(const TitleBarWidths&) const = default;
};
// The title bar's widths in a window `viewport_width` wide (0 when negative or not a number).
TitleBarWidths title_bar_widths(float viewport_width, const DesignTokens& tokens);

// Which category and process tabs the bar shows and which go into the overflow menu.
struct CategoryBarLayout {
    std::vector<std::size_t> visible_categories;  // indices into the list's category tabs
    std::vector<std::size_t> hidden_categories;
    std::vector<std::size_t> visible_processes;  // indices into build_process_tabs' result
    std::vector<std::size_t> hidden_processes;
    std::optional<std::size_t> icon_only_category;  // the first "all" tab, drawn as its icon
};
// The bar's layout for the list in a window `viewport_width` wide, the labels measured with the
// window's text system.
CategoryBarLayout layout_category_bar(const HistoryListView& list, const EffectiveTheme& theme,
                                      float viewport_width, uikit::Window& window);

// The footer's status text after the paused span: the notice, "Searching…" while a load is in
// flight, else the item count (with the selection when two or more rows are selected).
std::string footer_status_text(const std::optional<std::string>& notice, bool loading,
                               std::uint64_t total_count, std::size_t selected_count);

// The key context of the root element: "ClipFavorites" on the favorites page,
// "ClipCategoryEditor" while the category-tab editor is open, "ClipProcessFilter" while the
// process-filter overlay is up or being prepared, "ClipHistoryDialog" while a history dialog is
// open, else "ClipPreview".
std::string_view history_window_key_context(const ClipboardPreview& view);

// ----- chrome builders

// The tokens' icon `name` at `size` px in `color`; an empty box of that size when the tokens
// lack it, so that the buttons keep their place.
uikit::AnyElement icon_element(const DesignTokens& tokens, std::string_view name, uikit::Rgba color,
                               float size);
// A tooltip in the window's tooltip look.
uikit::TooltipBuilder chrome_tooltip(std::string text, const EffectiveTheme& theme);
// A square button of `side` px with the icon `icon` in `icon_color` at the chrome icon size,
// corner radius chipRadius, hover fill `hover`, an optional tooltip. The caller adds the click.
uikit::Div title_bar_button(std::string id, std::string_view icon, uikit::Rgba icon_color,
                            float side, const EffectiveTheme& theme,
                            std::optional<std::string> tooltip = std::nullopt);
// A row of a popup menu: an optional icon (or a leading element), the label, a selected look.
uikit::Div menu_row(std::string id, std::optional<uikit::AnyElement> leading, std::string label,
                    bool selected, const EffectiveTheme& theme);
// A text button of a dialog's footer, primary (accent) or secondary.
uikit::AnyElement text_button(std::string id, std::string label, bool primary,
                              const EffectiveTheme& theme, uikit::ClickListener on_click);
// A column that scrolls vertically inside a dialog.
uikit::Div embedded_scroll_area(std::string id);

// ----- the frame

// The whole window's element tree (see the file comment).
uikit::AnyElement render_history_window(ClipboardPreview& view, uikit::Window& window,
                                     uikit::Context<ClipboardPreview>& cx);

// The bar above the rows that the window hands the list: the tabs that fit, a spacer and the
// "more" button that flips the list's category menu.
uikit::AnyElement render_category_toolbar(HistoryListView& list, uikit::Window& window,
                                          uikit::Context<HistoryListView>& cx);

// The keyboard of the open popover of further categories (the window keeps the keys): moves
// its selection among the entries, wrapping round at either end; false when it is closed.
bool step_category_menu(ClipboardPreview& view, ContextMenuStep step, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx);
// Chooses the selected entry as a click on it would; false when the popover is closed or
// nothing is selected.
bool choose_category_menu_selection(ClipboardPreview& view, uikit::Window& window,
                                    uikit::Context<ClipboardPreview>& cx);

// Flips the host chrome flag `key` ("isPinned", "isCollapsed", "isMonitorPaused") with the
// window-state `command` ("setPinned", "setCollapsed", "setMonitorPaused"): the negated value
// (true when the key is missing or not a boolean) is sent, the host's answer becomes the
// view's host state and the view repaints. Nothing in design preview.
void toggle_host_chrome_flag(ClipboardPreview& view, std::string_view key, std::string_view command,
                             uikit::Context<ClipboardPreview>& cx);

// Whether the host reports `key` as a JSON true in the view's host state.
bool host_flag(const ClipboardPreview& view, std::string_view key);

}  // namespace qm
