/*
 * Builds the clickable elements for category tabs and process tabs, and applies a chosen tab to
 * the history list's filters. Both builders take indices into a vector of tabs and skip those out
 * of range. A category click goes straight to select_category_tab, while a process click goes
 * through a callback that process_preset_selector can supply. Either way the filter field on the
 * view is set first and a shared reload step follows. The two filters are separate fields and
 * combine, except that choosing the all-items tab also clears the process filter.
 */
#include "ui/history/category_tabs.h"

#include <algorithm>
#include <utility>

#include "ui/content/content_icons.h"
#include "ui/history/history_list_view.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tooltip.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;

// Returns a reference into the theme, so the theme must outlive its use. Process tabs choose the
// palette by the `dark` argument, whereas category tabs take theme.palette().
const ThemeTokens& palette_for(const EffectiveTheme& theme, bool dark) {
    return dark ? theme.tokens.themes.dark : theme.tokens.themes.light;
}

Div hover_fill(Div tab, const ThemeTokens& palette) {
    // The colour is worked out now and captured by value, so the hover closure keeps no reference
    // to the palette.
    const uikit::Rgba hover = theme_color_rgba(palette.hover);
    tab.hover([hover](uikit::Style& s) { s.background = uikit::solid_background(hover); });
    return tab;
}

}  // namespace

std::vector<AnyElement> category_tab_items(HistoryListView& view,
                                           std::span<const std::size_t> indices,
                                           std::optional<std::size_t> icon_only_index,
                                           const EffectiveTheme& theme, Window&,
                                           Context<HistoryListView>& cx) {
    const ThemeTokens& palette = theme.palette();
    const LayoutTokens& layout = theme.tokens.layout;
    const TooltipLook tooltip = tooltip_look(palette, layout);
    const auto& tabs = view.config.category_tabs;
    std::vector<AnyElement> items;
    items.reserve(indices.size());
    for (const std::size_t index : indices) {
        // The result can be shorter than `indices`: with three tabs, {0, 5, 2} gives two elements,
        // for tabs 0 and 2. Callers can't match elements to indices by position.
        if (index >= tabs.size())
            continue;
        const CategoryTab& tab = tabs[index];
        const bool active = tab.id == view.active_category_id;
        // `icon_only_index` is compared with the index into the configured tabs, not the position
        // within `indices`; when it is empty it matches no tab. The tab with id "top" asks for an
        // icon in any case.
        const bool icon_only = icon_only_index == index || tab.id == "top";
        const uikit::Rgba foreground =
            theme_color_rgba(active ? palette.text : palette.text_secondary);

        Div element = div();
        // The element id uses the tab's index in the configuration, so it stays the same whichever
        // subset of tabs is drawn.
        element.id("category", index)
            .flex()
            .flex_none()
            .items_center()
            .justify_center()
            .h(px(layout.category_height))
            .rounded(layout.category_radius)
            .text_color(foreground)
            .text_size(px(theme.tokens.typography.category_font_size))
            .whitespace_nowrap()
            .cursor(uikit::CursorStyle::PointingHand);
        // Stays empty both for a tab that wants its label and for one whose icon could not be
        // made; the branch below treats the two alike.
        std::optional<AnyElement> icon;
        if (icon_only)
            icon = token_icon(theme.tokens, tab.icon, foreground, layout.icon_size);
        if (icon) {
            element.w(px(layout.icon_button_size)).child(std::move(*icon));
        } else {
            // A tab whose icon the tokens lack keeps its label rather than showing nothing.
            element.px_(px(layout.category_padding_x)).child(uikit::text(tab.label));
        }
        // The label is the tooltip for icon-only tabs too, which otherwise show no name. The click
        // closure copies the id rather than the index or a reference, so it does not depend on the
        // tab vector staying unchanged until the click.
        element.tooltip(themed_tooltip(tab.label, tooltip))
            .on_click(cx.listener([id = tab.id](HistoryListView& self, const uikit::ClickEvent&,
                                                Window& w, Context<HistoryListView>& vcx) {
                select_category_tab(self, id, w, vcx);
            }));
        items.emplace_back(hover_fill(std::move(element), palette));
    }
    return items;
}

std::vector<AnyElement> process_tab_items(const std::vector<ProcessTab>& models,
                                          std::span<const std::size_t> indices,
                                          const EffectiveTheme& theme, bool dark,
                                          const ProcessTabSelect& on_select) {
    const TooltipLook tooltip = tooltip_look(palette_for(theme, dark), theme.tokens.layout);
    std::vector<AnyElement> items;
    items.reserve(indices.size());
    for (const std::size_t index : indices) {
        if (index >= models.size())
            continue;
        const ProcessTab& model = models[index];
        // The tooltip is added here, not in render_process_tab, so a caller using that function
        // directly gets a tab without one.
        items.emplace_back(render_process_tab(model, theme, dark, on_select)
                               .tooltip(themed_tooltip(model.tooltip, tooltip)));
    }
    return items;
}

Div render_process_tab(const ProcessTab& model, const EffectiveTheme& theme, bool dark,
                       const ProcessTabSelect& on_select) {
    const ThemeTokens& palette = palette_for(theme, dark);
    const LayoutTokens& layout = theme.tokens.layout;
    Div tab = div();
    tab.id("process-tab-" + model.id)
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .h(px(layout.category_height))
        .px_(px(layout.chip_padding_x))
        .rounded(layout.category_radius)
        .border(1.0f)
        .text_color(theme_color_rgba(model.active ? palette.text : palette.text_secondary))
        .text_size(px(theme.tokens.typography.category_font_size))
        .whitespace_nowrap()
        .cursor(uikit::CursorStyle::PointingHand)
        .child(uikit::text(model.label));
    // The active tab keeps its one-pixel border but makes it transparent, so its size does not
    // change when it is switched on or off.
    if (model.active)
        tab.bg(theme_color_rgba(palette.neutral_active)).border_color(uikit::kTransparent);
    else
        tab.border_color(theme_color_rgba(palette.border));
    // With an empty callback the tab gets no click handler. Otherwise the callback and the id are
    // copied into the closure, which then needs neither the model nor the caller's callback to
    // live on.
    if (on_select) {
        tab.on_click([on_select, id = model.id](const uikit::ClickEvent&, Window& window,
                                                uikit::App& app) { on_select(id, window, app); });
    }
    return hover_fill(std::move(tab), palette);
}

namespace {

// After a tab changed the query: the menu closes, the list takes the focus, the pending hover
// preview goes and the list reloads.
void reload_for_tab(HistoryListView& view, Window& window, Context<HistoryListView>& cx) {
    view.category_menu_open = false;
    view.focus_handle.focus(window);
    view.cancel_list_hover();
    // Both callers change the filter fields before they get here, so the reload starts from the
    // new choice.
    view.reload_history_list(window, cx);
    cx.notify();
}

}  // namespace

void select_category_tab(HistoryListView& view, const std::string& tab_id, Window& window,
                         Context<HistoryListView>& cx) {
    view.active_category_id = tab_id;
    // The all-items tab means the whole history: it takes the process filter off too.
    const auto& tabs = view.config.category_tabs;
    const auto tab = std::ranges::find(tabs, tab_id, &CategoryTab::id);
    // A configured tab is judged by its type, so one with another id but type "all" clears the
    // process filter, and one with id "all" but a different type does not. The id decides only
    // when no configured tab has it.
    if (tab != tabs.end() ? tab->type == "all" : tab_id == "all")
        view.active_process_preset_id.reset();
    reload_for_tab(view, window, cx);
}

// The category stays as it is. With "a" active, choosing "b" switches to "b", and choosing "b"
// again leaves no process filter; both steps reload the list.
void select_process_preset(HistoryListView& view, const std::string& preset_id, Window& window,
                           Context<HistoryListView>& cx) {
    // The active filter's tab (or its menu row) chosen again switches the filter off.
    if (view.active_process_preset_id == preset_id)
        view.active_process_preset_id.reset();
    else
        view.active_process_preset_id = preset_id;
    reload_for_tab(view, window, cx);
}

// Wraps select_process_preset in a listener bound to the list view, so the code that draws process
// tabs needs only the callback and not the view.
ProcessTabSelect process_preset_selector(Context<HistoryListView>& cx) {
    return cx.listener(
        [](HistoryListView& view, const std::string& preset_id, Window& window,
           Context<HistoryListView>& vcx) { select_process_preset(view, preset_id, window, vcx); });
}

}  // namespace qm
