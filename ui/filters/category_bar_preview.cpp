/*
 * Measures a chip for each draft row, decides which chips fit on one line, and draws those with an
 * overflow button for the rest. A function working on widths alone produces one flag per row, and
 * the strip and the overflow menu both read these flags, so a row lands in one or the other.
 * Nothing is cached: each caller measures again, and the two agree as long as rows, language,
 * selection and width stay the same.
 */
#include "ui/filters/category_bar_preview.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "ui/content/content_icons.h"
#include "ui/lists/tab_fit.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/text_measure.h"
#include "ui/widgets/theme_tooltip.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

std::optional<std::size_t> preview_selected_index(const FilterTabsEditor& editor) {
    if (!editor.preview_selection)
        return std::nullopt;
    return row_index(editor, *editor.preview_selection);
}

}  // namespace

std::optional<std::size_t> preview_all_chip(const FilterTabsEditor& editor) {
    for (std::size_t i = 0; i < editor.rows.size(); ++i)
        if (editor.rows[i].type == "all")
            return i;
    return std::nullopt;
}

std::vector<float> preview_chip_widths(const FilterTabsEditor& editor, uikit::Window& window,
                                       const uikit::App& app) {
    const std::optional<std::size_t> all_chip = preview_all_chip(editor);
    std::vector<float> widths;
    widths.reserve(editor.rows.size());
    for (std::size_t i = 0; i < editor.rows.size(); ++i) {
        if (all_chip == i) {
            widths.push_back(kPreviewAllChipWidth);
            continue;
        }
        const std::string name = row_display_name(editor.rows[i], editor.language, app);
        // Text size and padding must match what render_category_bar_preview draws (size 12, 10 px
        // on both sides); otherwise the fit is computed for chips of another width.
        widths.push_back(widgets::measure_text_width(window, name,
                                                     editor.tokens.typography.font_family,
                                                     kPreviewChipTextSize) +
                         kPreviewChipTextPadding);
    }
    return widths;
}

std::vector<bool> preview_visibility_for_widths(const std::vector<float>& widths,
                                                std::optional<std::size_t> selected,
                                                float editor_width) {
    // A 300 px editor leaves 276 for the chips; from 72 px down the floor of 48 applies.
    const float available = std::max(editor_width - 24, 48.0F);
    float total = 0;
    // The guard keeps size() - 1 from wrapping around on an empty list. Widths 30, 50 and 60 add
    // up to 140 plus two gaps of 3, so 146.
    if (!widths.empty())
        total = std::accumulate(widths.begin(), widths.end(), 0.0F) +
                kPreviewChipGap * static_cast<float>(widths.size() - 1);
    if (total <= available)
        return std::vector<bool>(widths.size(), true);
    std::vector<bool> pinned(widths.size(), false);
    if (selected && *selected < widths.size())
        pinned[*selected] = true;
    // The button and its gap take 33 from the space: 276 becomes 243, and the smallest value
    // passed on is 48 - 33 = 15.
    return fit_category_tabs(
        widths, pinned, available - (kPreviewMoreButtonWidth + kPreviewChipGap), kPreviewChipGap);
}

std::vector<bool> preview_tab_visibility(const FilterTabsEditor& editor, uikit::Window& window,
                                         const uikit::App& app) {
    return preview_visibility_for_widths(preview_chip_widths(editor, window, app),
                                         preview_selected_index(editor), editor.width);
}

float preview_chip_max_width(float editor_width, bool any_hidden) {
    // The 57 is the 24 of the plain case plus the 33 of the overflow button and its gap, so it has
    // to follow kPreviewMoreButtonWidth and kPreviewChipGap. At 300 px the limit is 243 with a
    // hidden row and 276 without.
    return std::max(editor_width - (any_hidden ? 57.0F : 24.0F), 32.0F);
}

std::vector<CategoryPopupItem> preview_overflow_items(const FilterTabsEditor& editor,
                                                      uikit::Window& window,
                                                      const uikit::App& app) {
    const std::vector<bool> visible = preview_tab_visibility(editor, window, app);
    std::vector<CategoryPopupItem> items;
    for (std::size_t i = 0; i < editor.rows.size(); ++i)
        if (!visible[i])
            items.push_back(CategoryPopupItem{
                std::to_string(editor.rows[i].key),
                row_display_name(editor.rows[i], editor.language, app), std::string()});
    return items;
}

uikit::AnyElement render_category_bar_preview(FilterTabsEditor& editor, uikit::Window& window,
                                              uikit::Context<FilterTabsEditor>& cx) {
    using namespace uikit;
    const ThemeTokens& palette = editor_palette(editor);
    const SettingsControlPalette controls = derive_settings_control_palette(palette);
    const std::vector<bool> visible = preview_tab_visibility(editor, window, cx.app());
    const bool any_hidden = std::ranges::find(visible, false) != visible.end();
    const float max_width = preview_chip_max_width(editor.width, any_hidden);
    const std::optional<std::size_t> all_chip = preview_all_chip(editor);
    const TooltipLook tooltip = widgets::theme_tooltip_look(palette);
    const Rgba hover = theme_color_hsla(palette.secondary);

    Div strip = div();
    strip.id("tab-preview")
        .flex()
        .flex_row()
        .w_full()
        .min_w(px(0))
        .items_center()
        .overflow_hidden()
        .gap(px(kPreviewChipGap));
    for (std::size_t i = 0; i < editor.rows.size(); ++i) {
        if (!visible[i])
            continue;
        const CategoryRow& row = editor.rows[i];
        const std::string name = row_display_name(row, editor.language, cx.app());
        Div chip = div();
        chip.id("tab-preview-" + std::to_string(row.key))
            .flex()
            .flex_row()
            .flex_none()
            .h(px(30))
            .items_center()
            .justify_center()
            .max_w(px(max_width))
            .rounded(6)
            .text_size(px(kPreviewChipTextSize))
            .text_color(theme_color_hsla(palette.text))
            .cursor(CursorStyle::PointingHand);
        // With no selection the comparison is false for each row. The selected chip gets the tint
        // and no hover style, so pointing at it does not replace its background.
        if (editor.preview_selection == row.key)
            chip.bg(controls.rgba(kControlSelectionTint));
        else
            chip.hover([hover](Style& s) { s.background = solid_background(hover); });
        // This chip carries no text, and its fixed width equals the one used in the fit; if no
        // icon is found it stays as an empty 30 px chip.
        if (all_chip == i) {
            chip.w(px(kPreviewAllChipWidth));
            if (auto icon =
                    token_icon(editor.tokens, "all", theme_color_hsla(palette.text_secondary), 15))
                chip.child(std::move(*icon));
        } else {
            // The zero minimum width lets the inner box shrink below its text, so a name wider
            // than max_width ends in an ellipsis instead of pushing the chip wider.
            chip.px_(px(10)).child(
                div().min_w(px(0)).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
                    text(name)));
        }
        // The key is copied into the handler because `row` refers into editor.rows, which may have
        // changed by the time of the click.
        chip.on_click(cx.listener([key = row.key](FilterTabsEditor& self, const ClickEvent&,
                                                  Window&, Context<FilterTabsEditor>& ecx) {
            select_preview_category(self, key, ecx);
        }));
        strip.child(widgets::attach_theme_tooltip(std::move(chip), tooltip, name));
    }
    if (any_hidden) {
        // While a save runs or the editor is locked the button is still drawn, which keeps the
        // layout, but it gets no click handler.
        const bool enabled = !editor.saving && !editor.locked;
        Div more = editor_button("tab-preview-more", "", enabled, palette);
        more.w(px(kPreviewMoreButtonWidth)).px_(px(0)).justify_center().relative();
        if (editor.preview_more_focus)
            more.track_focus(*editor.preview_more_focus);
        if (auto icon =
                token_icon(editor.tokens, "more", theme_color_hsla(palette.text_secondary), 15))
            more.child(std::move(*icon));
        // The anchor uses the same index 0 and popup kind as the toggle below; the two pairs must
        // stay equal for the menu to belong to this button.
        more.child(popup_anchor_layer(editor, editor.preview_more_anchor, 0,
                                      CategoryPopupKind::PreviewOverflow, cx));
        if (enabled)
            more.on_click(cx.listener([](FilterTabsEditor& self, const ClickEvent&, Window& w,
                                         Context<FilterTabsEditor>& ecx) {
                toggle_category_popup(self, 0, CategoryPopupKind::PreviewOverflow, w, ecx);
            }));
        strip.child(widgets::attach_theme_tooltip(
            std::move(more), tooltip,
            std::string(editor.language == 2 ? "More categories" : "更多分类")));
    }
    return AnyElement(std::move(strip));
}

}  // namespace qm
