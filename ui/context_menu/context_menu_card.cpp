#include "ui/context_menu/context_menu_card.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Rgba;

constexpr float kRowRadius = 8;
constexpr float kCardRadius = 12;
constexpr float kCardPadding = 5;

constexpr float kHeaderTextSize = 11;
constexpr float kHeaderLineHeight = 16;

constexpr float kItemMinHeight = 26;
constexpr float kItemPaddingY = 4;
constexpr float kItemPaddingX = 10;
constexpr float kItemGap = 10;
constexpr float kItemTextSize = 13;
constexpr float kItemIconBox = 18;
constexpr float kItemIconSize = 16;

constexpr float kChipPaddingX = 7;
constexpr float kChipGapInside = 5;
constexpr float kChipTextSize = 12;
constexpr float kChipLineHeight = 17;
constexpr float kChipIconSize = 16;

// The icon map of the embedded design tokens, kept as an App global.
struct ContextMenuIconMap {
    TileIconMap icons;
};

ActionTileItem tile_item(const ContextMenuItem& item) {
    return ActionTileItem{item.label, item.id, item.danger};
}

AnyElement header_entry(const std::string& title, std::size_t index,
                        const ContextMenuColors& colors) {
    return div()
        .id("context-menu-header", index)
        .flex_none()
        .h(px(kContextMenuHeaderHeight))
        .pt(px(1))
        .px_(px(kItemPaddingX))
        .text_size(kHeaderTextSize)
        .line_height(px(kHeaderLineHeight))
        .text_color(colors.text_muted)
        .child(uikit::text(title));
}

AnyElement separator_entry(std::size_t index, const ContextMenuColors& colors) {
    return div()
        .id("context-menu-separator", index)
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .h(px(kContextMenuSeparatorHeight))
        .child(div().w_full().h(px(1)).bg(colors.border));
}

// Whether the keyboard selected the element of `id` (`selected` empty: none is).
bool is_selected(std::string_view id, std::string_view selected) {
    return !selected.empty() && id == selected;
}

AnyElement item_entry(const ContextMenuItem& item, const ContextMenuColors& colors,
                      const TileIconMap& icons, std::string_view selected,
                      Context<ContextMenuPopup>& cx) {
    const Rgba label_color = item.danger ? colors.error : colors.text;
    const Rgba icon_color = item.danger ? colors.error : colors.text_muted;
    // The box stays when there is no icon, so that every label starts at the same place.
    Div icon_box = div();
    icon_box.id("icon").flex().items_center().justify_center().flex_none().size(px(kItemIconBox));
    if (auto icon =
            context_menu_icon(icons, context_menu_icon_name(item), icon_color, kItemIconSize))
        icon_box.child(std::move(*icon));
    Div row = div();
    row.flex()
        .flex_row()
        .items_center()
        .flex_none()
        .min_h(px(kItemMinHeight))
        .py(px(kItemPaddingY))
        .px_(px(kItemPaddingX))
        .gap(px(kItemGap))
        .text_size(kItemTextSize)
        .line_height(px(kContextMenuItemLineHeight))
        .text_color(label_color)
        .child(std::move(icon_box))
        .child(div().flex_grow().flex_shrink().flex_basis(px(0)).min_w(px(0)).child(
            uikit::text(item.label)));
    return context_menu_hover_row(std::move(row), item.id, colors.tab_active, cx,
                                  is_selected(item.id, selected));
}

AnyElement group_entry(const ContextMenuEntry& entry, std::size_t index,
                       const ContextMenuColors& colors, const TileIconMap& icons, float card_width,
                       std::string_view selected, Context<ContextMenuPopup>& cx) {
    Div group = div();
    group.id("context-menu-group", index)
        .flex()
        .flex_row()
        .flex_wrap()
        .flex_none()
        .gap(px(entry.chips ? kContextMenuChipGap : kContextMenuTileGap))
        .pb(px(kContextMenuGroupPadding));
    const std::size_t columns = context_menu_tile_columns(entry.items.size());
    for (const ContextMenuItem& item : entry.items) {
        if (entry.chips)
            group.child(context_menu_chip(item, colors, icons, card_width, cx,
                                          is_selected(item.id, selected)));
        else
            group.child(context_menu_tile(item, colors, icons, card_width, columns, cx,
                                          is_selected(item.id, selected)));
    }
    return group;
}

}  // namespace

uikit::AnyElement ContextMenuPopup::render(uikit::Window& window,
                                           uikit::Context<ContextMenuPopup>& cx) {
    return render_context_menu_card(*this, window, cx);
}

std::string context_menu_window_title() {
    return std::string("Quillmarsh") + std::string(process_ui_text(" · 菜单", " · Menu"));
}

void on_context_menu_item_click(const ContextMenuPopup& popup, const std::string& id,
                                uikit::App& app) {
    if (popup.armed_route == 0 || !popup.on_choose)
        return;
    // The requester usually hides the popup and runs the action: that must not happen inside
    // the popup's own click dispatch.
    app.defer([choose = popup.on_choose, route = popup.armed_route, id](uikit::App& owner) {
        (*choose)(route, id, owner);
    });
}

std::optional<std::string_view> context_menu_icon_name(const ContextMenuItem& item) {
    return action_tile_icon(tile_item(item));
}

const TileIconMap& context_menu_icon_map(uikit::App& app) {
    if (!app.has_global<ContextMenuIconMap>()) {
        ContextMenuIconMap map;
        // The embedded tokens are checked when the program starts; should they ever fail to
        // load, the menu goes without icons rather than without menus.
        if (auto tokens = load_design_tokens(assets::design_tokens_document()))
            map.icons = std::move(tokens->icons);
        app.set_global(std::move(map));
    }
    return app.global<ContextMenuIconMap>().icons;
}

std::optional<uikit::AnyElement> context_menu_icon(const TileIconMap& icons,
                                                   std::optional<std::string_view> name,
                                                   uikit::Rgba color, float size) {
    if (!name)
        return std::nullopt;
    return render_tile_icon(icons, *name, color, size);
}

ContextMenuColors context_menu_colors(const ContextMenuPopup& popup) {
    const ThemeTokens& set = popup.dark ? popup.palette.dark : popup.palette.light;
    return ContextMenuColors{
        .surface = theme_color_hsla(set.surface),
        .secondary = theme_color_hsla(set.secondary),
        .text = theme_color_hsla(set.text),
        .text_muted = theme_color_hsla(set.text_muted),
        .border = theme_color_hsla(set.border),
        .accent = theme_color_hsla(set.accent),
        .error = theme_color_hsla(set.error),
        .tab_active = theme_color_hsla(set.tab_active),
    };
}

std::optional<std::string> context_menu_selected_id(const ContextMenuPopup& popup) {
    if (!popup.selected)
        return std::nullopt;
    std::vector<std::string> ids = context_menu_choosable_ids(popup.entries);
    if (*popup.selected >= ids.size())
        return std::nullopt;
    return std::move(ids[*popup.selected]);
}

uikit::Div context_menu_hover_row(uikit::Div element, const std::string& id, uikit::Rgba hover,
                                  uikit::Context<ContextMenuPopup>& cx, bool selected) {
    if (selected)
        element.bg(hover);
    element.id(id)
        .rounded(kRowRadius)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::Style& style) { style.background = uikit::solid_background(hover); })
        .on_click(cx.listener([id](ContextMenuPopup& popup, const uikit::ClickEvent&,
                                   uikit::Window&, Context<ContextMenuPopup>& view_cx) {
            on_context_menu_item_click(popup, id, view_cx.app());
        }));
    return element;
}

uikit::Div context_menu_tile(const ContextMenuItem& item, const ContextMenuColors& colors,
                             const TileIconMap& icons, float card_width, std::size_t columns,
                             uikit::Context<ContextMenuPopup>& cx, bool selected) {
    const auto gaps = static_cast<float>(columns > 0 ? columns - 1 : 0);
    const float width = (card_width - kContextMenuCardInset - kContextMenuTileGap * gaps) /
                        static_cast<float>(columns > 0 ? columns : 1);
    Div tile = render_action_tile(
        tile_item(item), ActionTileColors{colors.accent, colors.error, colors.text}, icons, width);
    tile.flex_none();
    return context_menu_hover_row(std::move(tile), item.id, colors.tab_active, cx, selected);
}

uikit::Div context_menu_chip(const ContextMenuItem& item, const ContextMenuColors& colors,
                             const TileIconMap& icons, float card_width,
                             uikit::Context<ContextMenuPopup>& cx, bool selected) {
    const Rgba label_color = item.danger ? colors.error : colors.text;
    const Rgba icon_color = item.danger ? colors.error : colors.accent;
    Div chip = div();
    chip.flex()
        .flex_row()
        .items_center()
        .flex_none()
        .w(px(context_menu_chip_width(item.label, card_width)))
        .h(px(kContextMenuChipHeight))
        .px_(px(kChipPaddingX))
        .gap(px(kChipGapInside))
        .border(1.0f)
        .border_color(colors.border)
        .bg(colors.secondary)
        .text_size(kChipTextSize)
        .font_weight(uikit::FontWeight::Medium)
        .line_height(px(kChipLineHeight))
        .text_color(label_color);
    if (auto icon =
            context_menu_icon(icons, context_menu_icon_name(item), icon_color, kChipIconSize))
        chip.child(std::move(*icon));
    // One line, cut at the chip's edge: the chip's width is an estimate from the label's length.
    chip.child(div()
                   .id("chip-label")
                   .min_w(px(0))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .child(uikit::text(item.label)));
    return context_menu_hover_row(std::move(chip), item.id, colors.tab_active, cx, selected);
}

uikit::AnyElement render_context_menu_card(const ContextMenuPopup& popup, uikit::Window& window,
                                           uikit::Context<ContextMenuPopup>& cx) {
    window.set_window_title(context_menu_window_title());
    const ContextMenuColors colors = context_menu_colors(popup);
    const TileIconMap& icons = context_menu_icon_map(cx.app());
    // The window was sized for the estimated card, but the desktop may round its size to a
    // whole number of logical pixels below it (at a fractional scale a pixel or so); tiles and
    // chips are sized from the card as laid out, so that a full row of tiles never wraps.
    const float margin = popup.opaque ? 0 : kContextMenuMargin;
    float card_width = popup.card_width;
    const float room = window.viewport_size().width - 2 * margin;
    if (room > 0 && room < card_width)
        card_width = room;

    Div card = div();
    card.id(std::string(kContextMenuCardId))
        .flex()
        .flex_col()
        .w(px(card_width))
        .max_h(uikit::relative(1))
        .p(px(kCardPadding))
        .gap(px(kContextMenuEntryGap))
        .border(1.0f)
        .border_color(colors.border)
        .rounded(popup.opaque ? 0 : kCardRadius)
        .bg(colors.surface)
        .text_color(colors.text);
    // The window is the card: its estimated height is filled too, so that no pixel of the
    // window is left undrawn.
    if (popup.opaque)
        card.w(uikit::relative(1)).h(uikit::relative(1));
    const std::string selected = context_menu_selected_id(popup).value_or(std::string());
    for (std::size_t i = 0; i < popup.entries.size(); ++i) {
        const ContextMenuEntry& entry = popup.entries[i];
        switch (entry.kind) {
            case ContextMenuEntry::Kind::Header:
                card.child(header_entry(entry.header, i, colors));
                break;
            case ContextMenuEntry::Kind::Separator:
                card.child(separator_entry(i, colors));
                break;
            case ContextMenuEntry::Kind::Item:
                card.child(item_entry(entry.item, colors, icons, selected, cx));
                break;
            case ContextMenuEntry::Kind::Group:
                card.child(group_entry(entry, i, colors, icons, card_width, selected, cx));
                break;
        }
    }
    if (popup.scrolls) {
        card.overflow_y_scroll();
        card = install_smooth_wheel(std::move(card),
                                    uikit::element_id(std::string(kContextMenuCardId)), cx);
    }

    // The card is as tall as its entries (at most the window less its margin), not stretched
    // to the window: the window's height is only an estimate of the card's.
    Div root = div();
    root.size_full().items_start().p(px(margin));
    if (!popup.palette.font_family.empty())
        root.font_family(popup.palette.font_family);
    root.child(std::move(card));
    return root;
}

}  // namespace qm
