#pragma once
// The category bar preview at the top of the category-tab editor: one chip per draft row, as
// many as fit the editor's width by the history window's own tab-fitting rule (gap 3), and an
// overflow button listing the rows that do not fit. The selected row is always kept visible.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/filters/filter_tabs_editor.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// Chip metrics.
inline constexpr float kPreviewChipGap = 3;
inline constexpr float kPreviewAllChipWidth = 30;
inline constexpr float kPreviewChipTextPadding = 20;  // 10 on each side
inline constexpr float kPreviewMoreButtonWidth = 30;
inline constexpr float kPreviewChipTextSize = 12;

// The index of the "all" chip: the first row of type "all".
std::optional<std::size_t> preview_all_chip(const FilterTabsEditor& editor);

// Each row's chip width: 30 for the "all" chip, else its display name's width in the tokens'
// font family at size 12 plus 20.
std::vector<float> preview_chip_widths(const FilterTabsEditor& editor, uikit::Window& window,
                                       const uikit::App& app);

// The visibility rule on measured widths: everything when the chips fit max(width - 24, 48);
// otherwise the tab fit against that minus the overflow button (33), with `selected` pinned.
std::vector<bool> preview_visibility_for_widths(const std::vector<float>& widths,
                                                std::optional<std::size_t> selected,
                                                float editor_width);

// The visibility list of the editor's rows.
std::vector<bool> preview_tab_visibility(const FilterTabsEditor& editor, uikit::Window& window,
                                         const uikit::App& app);

// The widest a chip may be: max(width - 57, 32) when a row is hidden, else max(width - 24, 32).
float preview_chip_max_width(float editor_width, bool any_hidden);

// The overflow menu: one item per hidden row in draft order (value: the row key in decimal,
// label: its display name in the editor's language).
std::vector<CategoryPopupItem> preview_overflow_items(const FilterTabsEditor& editor,
                                                      uikit::Window& window, const uikit::App& app);

// The strip: the chips of the visible rows, then the overflow button when a row is hidden.
uikit::AnyElement render_category_bar_preview(FilterTabsEditor& editor, uikit::Window& window,
                                              uikit::Context<FilterTabsEditor>& cx);

}  // namespace qm
