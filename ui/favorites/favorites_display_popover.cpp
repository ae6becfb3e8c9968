/*
 * Draws the list-settings panel over a backdrop and writes each choice straight into the view's
 * display settings. The elements are rebuilt from view.view_state.display at each render, and the
 * click handlers change that same state through the view they are handed, then queue a save and
 * ask for a redraw. Changes of style or trailing details also have the rows measured again;
 * changes of hover keys do not. Closing, by Escape or by a press on the backdrop, just clears
 * list_settings_open, because the settings were already queued for saving when they changed.
 */
#include "ui/favorites/favorites_display_popover.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/favorites/favorites_row_pieces.h"
#include "ui/favorites/favorites_view_state_file.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;
using View = NativeFavoritesView;

uikit::Rgba popover_color(std::string_view value) {
    return theme_color_hsla(value);
}

// Returns an owned string, so that a label can be moved on into the element that shows it.
std::string ui(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

// After a change of the rows' height: every row is measured again, the scroll position stays;
// the display settings are saved with the view state.
void display_changed(View& view, Context<View>& cx) {
    // Measuring comes before the redraw request, so the next frame does not lay out rows with
    // heights from the old settings.
    view.list.list_state.remeasure();
    queue_favorites_view_state_save(view, cx);
    cx.notify();
}

// A miniature row of a display style choice's preview.
AnyElement miniature_row(const ThemeTokens& palette, bool detailed) {
    const uikit::Rgba text = popover_color(palette.text);
    Div bars = div();
    bars.flex_1().flex().flex_col().gap(px(2)).child(
        div().h(px(3)).w(uikit::percent(80)).rounded(2).bg(text.opacity(0.45f)));
    // The second, shorter and fainter bar is what tells the two previews apart. The bars take 3 px
    // in a simple row and 3 + 2 + 3 = 8 px in a detailed one, so the detailed miniature outgrows
    // its 6 px square.
    if (detailed)
        bars.child(div().h(px(3)).w(uikit::percent(55)).rounded(2).bg(text.opacity(0.2f)));
    return AnyElement(div()
                          .flex()
                          .flex_row()
                          .items_center()
                          .gap(px(4))
                          .child(div().size(px(6)).flex_none().rounded(2).bg(text.opacity(0.35f)))
                          .child(std::move(bars)));
}

// One on/off pill for a boolean of the display settings. The pointer to member names the boolean,
// so the same code serves show_time and show_count, and the click handler keeps no reference into
// the view.
AnyElement trailing_choice(View& view, Context<View>& cx, std::string id, bool selected,
                           std::string label, bool FavoriteDisplay::*flag) {
    const ThemeTokens& palette = favorites_palette(view);
    Div pill = render_settings_choice(
        std::move(id), selected, popover_color(palette.neutral_active), std::move(label), palette);
    pill.on_click(
        cx.listener([flag](View& v, const uikit::ClickEvent&, Window&, Context<View>& vcx) {
            // Inverts the value found at click time, not the `selected` passed at render, so two
            // clicks before a redraw cancel each other out.
            v.view_state.display.*flag = !(v.view_state.display.*flag);
            display_changed(v, vcx);
        }));
    return AnyElement(std::move(pill));
}

// One hover key's toggle. The display settings hold these keys as one value, so a click replaces
// that value as a whole instead of flipping a boolean as trailing_choice does.
AnyElement hover_toggle(View& view, Context<View>& cx, HoverAction action, std::string_view icon,
                        std::string label) {
    const ThemeTokens& palette = favorites_palette(view);
    HoverActionToggle toggle;
    toggle.action = action;
    toggle.icon = std::string(icon);
    toggle.hover = view.view_state.display.hover;
    toggle.shown_background = popover_color(palette.neutral_active);
    toggle.label = std::move(label);
    toggle.on_toggle = cx.listener([action](View& v, Window&, Context<View>& vcx) {
        // The old value is moved out and the result assigned in the same statement; nothing may
        // read display.hover in between.
        v.view_state.display.hover =
            toggle_favorite_hover_action(std::move(v.view_state.display.hover), action);
        // Saves and redraws without display_changed, so the rows keep their measured heights. A
        // hover key that altered a row's height would have to go through display_changed instead.
        queue_favorites_view_state_save(v, vcx);
        vcx.notify();
    });
    return AnyElement(render_hover_action_toggle(toggle, view.tokens, view.dark));
}

}  // namespace

// Affects the icon alone: the toggle's label stays the same in all modes, and a mode outside 2 and
// 3, such as 0 or a negative one, falls back to "copy".
std::string_view primary_hover_toggle_icon(std::int32_t execute_mode) {
    return execute_mode == 2 || execute_mode == 3 ? "paste" : "copy";
}

// The two choices exclude each other because a click assigns its own `detailed` value rather than
// inverting the setting. Clicking the choice already selected leaves the style as it is, yet still
// measures, saves and redraws.
AnyElement render_display_style_choice(View& view, Context<View>& cx, std::string id, bool detailed,
                                       std::string label) {
    const ThemeTokens& palette = favorites_palette(view);
    const bool selected = view.view_state.display.detailed == detailed;
    Div preview = div();
    preview.flex()
        .flex_col()
        .rounded(5)
        .p(px(6))
        .gap(px(4))
        .bg(popover_color(palette.secondary))
        .child(miniature_row(palette, detailed))
        .child(miniature_row(palette, detailed));
    Div choice = div();
    // Selection shows in the border and text colors. The border is 1 wide in both states, so
    // selecting a choice does not shift its content.
    choice.id(std::move(id))
        .flex_1()
        .flex()
        .flex_col()
        .p(px(6))
        .gap(px(6))
        .rounded(8)
        .border(1)
        .border_color(popover_color(selected ? palette.text_secondary : palette.border))
        .text_size(12)
        .text_color(popover_color(selected ? palette.text : palette.text_secondary))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = popover_color(palette.hover)](uikit::Style& style) {
            // The color is computed at render and captured by value, so the style callback does
            // not depend on the palette reference still being valid.
            style.background = uikit::solid_background(hover);
        })
        .on_click(
            cx.listener([detailed](View& v, const uikit::ClickEvent&, Window&, Context<View>& vcx) {
                v.view_state.display.detailed = detailed;
                display_changed(v, vcx);
            }))
        .child(std::move(preview))
        .child(uikit::text(std::move(label)));
    return AnyElement(std::move(choice));
}

// The result tells the caller whether Escape was used up here. On false nothing was changed and no
// redraw was requested.
bool escape_favorites_display_popover(View& view, Context<View>& cx) {
    if (!view.list_settings_open)
        return false;
    view.list_settings_open = false;
    cx.notify();
    return true;
}

AnyElement render_favorites_display_popover(View& view, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    const FavoriteDisplay& display = view.view_state.display;
    Div panel = div();
    // Offsets count from the backdrop's edges, since the panel is its child and the backdrop fills
    // the page. With a footer 30 high, for example, the panel's bottom edge sits 32 px above the
    // page's bottom.
    panel.id("favorite-display-panel")
        .absolute()
        .right(px(view.tokens.layout.content_padding_x + 2))
        .bottom(px(view.tokens.layout.footer_height + 2))
        .w(px(220))
        .flex()
        .flex_col()
        .pt(px(2))
        .pr(px(10))
        .pb(px(10))
        .pl(px(10))
        .bg(popover_color(palette.surface))
        .border(1)
        .border_color(popover_color(palette.border))
        .rounded(8)
        .shadow({uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 10}, 15, -3},
                 uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.1f}, {0, 4}, 6, -4}})
        .occlude()
        // A press inside the panel stays with the panel: the backdrop must not close it.
        .on_mouse_down(uikit::MouseButton::Left, [](const uikit::MouseDownEvent&, Window& window,
                                                    uikit::App&) { window.stop_propagation(); });
    panel.child(render_settings_section_label(palette, ui("样式", "Style")));
    panel.child(div()
                    .flex()
                    .flex_row()
                    .gap(px(6))
                    .child(render_display_style_choice(view, cx, "favorite-style-simple", false,
                                                       ui("简约", "Simple")))
                    .child(render_display_style_choice(view, cx, "favorite-style-detailed", true,
                                                       ui("详细", "Detailed"))));
    panel.child(render_settings_section_label(palette, ui("行尾信息", "Trailing details")));
    // Unlike the styles above, these two are independent: both, one or neither may be on.
    panel.child(
        div()
            .flex()
            .flex_row()
            .gap(px(6))
            .child(trailing_choice(view, cx, "favorite-show-time", display.show_time,
                                   ui("更新时间", "Updated"), &FavoriteDisplay::show_time))
            .child(trailing_choice(view, cx, "favorite-show-count", display.show_count,
                                   ui("子项数", "Item count"), &FavoriteDisplay::show_count)));
    panel.child(render_settings_section_label(palette, ui("悬停按键", "Hover keys")));
    panel.child(
        div()
            .flex()
            .flex_row()
            .gap(px(6))
            .child(hover_toggle(view, cx, HoverAction::Primary,
                                primary_hover_toggle_icon(view.execute_mode),
                                ui("复制/粘贴", "Copy/paste")))
            .child(hover_toggle(view, cx, HoverAction::Edit, "edit", ui("编辑", "Edit")))
            .child(hover_toggle(view, cx, HoverAction::Delete, "delete", ui("删除", "Delete"))));

    // The panel must be a child of the backdrop, added last, to lie above it. Occluding keeps the
    // pointer from the rows behind while the popover is open.
    return AnyElement(div()
                          .id("favorite-display-backdrop")
                          .absolute()
                          .inset(px(0))
                          .occlude()
                          .on_mouse_down(uikit::MouseButton::Left,
                                         cx.listener([](View& v, const uikit::MouseDownEvent&,
                                                        Window& window, Context<View>& vcx) {
                                             // The press that closes the popover ends here, so it
                                             // does not also act on an element further up.
                                             window.stop_propagation();
                                             v.list_settings_open = false;
                                             vcx.notify();
                                         }))
                          .child(std::move(panel)));
}

}  // namespace qm
