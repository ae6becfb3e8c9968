/*
 * Builds the elements of the panel's item page. A row is a half-open span of the page's visible
 * items, and each item in it becomes one tile: a shared scope is filled, the item's picture is
 * asked for if it has one, then box, icon, title, extras, drop mark and listeners are put
 * together, and a non-folder tile may be wrapped for hover previews. Selection, hover, picture
 * cache and generation numbers live in the PanelWindow, so a tile is a pure reading of that state
 * and a change shows with the next render. The listeners run after the render, so they carry
 * copies of the handlers, index and id and check the panel's state again before acting. Acting on
 * an item is left to PanelTileHandlers, where an empty handler is skipped.
 */
#include "ui/panel/panel_tiles.h"

#include "ui/panel/panel_page_records.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/favorites/panel/panel_pages.h"
#include "core/util/image/image_mime.h"
#include "core/util/path.h"
#include "ui/content/content_icons.h"
#include "ui/content_drag/drop_indicator.h"
#include "ui/hover/hover_binding.h"
#include "ui/hover/hover_content.h"
#include "ui/hover/hover_row_element.h"
#include "ui/panel/panel_icon_button.h"
#include "ui/panel/panel_presentation.h"
#include "ui/theme/theme_colors.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Div;
using uikit::div;
using uikit::px;
using Cx = uikit::Context<PanelWindow>;

// The largest local picture a tile reads.
constexpr std::uint64_t kPanelImageFileLimit = std::uint64_t{50} << 20;

// A missing flag, or one that is not a JSON boolean, means no folder: true counts, while 1 or
// "true" do not.
bool is_folder_item(const Json& item) {
    const Json* value = panel_find(item, "isFolder");
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// An appearance size: a finite JSON number clamped to 1..1024, else the default.
float appearance_size(const Json& appearance, std::string_view key, float fallback) {
    const Json* value = panel_find(appearance, key);
    if (value == nullptr || !value->is_number())
        return fallback;
    // The finite check has to come before the clamp, because std::clamp hands a NaN through
    // unchanged and the size would then spoil the layout. In range terms, 0 becomes 1 and 5000
    // becomes 1024; neither falls back to the default.
    const double number = value->get<double>();
    if (!std::isfinite(number))
        return fallback;
    return std::clamp(static_cast<float>(number), 1.0f, 1024.0f);
}

const Json& page_appearance(const PanelWindow& panel) {
    // The function returns a reference, so the "no appearance" case needs an object that outlives
    // the call. This static null value has no keys, so size lookups on it end at their defaults.
    // The other result points into the page record and must not be kept past a change of the page.
    static const Json kNone;
    const Json* appearance = panel_find(panel.page.page, "appearance");
    return appearance != nullptr ? *appearance : kNone;
}

uikit::Hsla colour(std::string_view text) {
    return theme_color_hsla(text);
}

uikit::Hsla with_alpha(uikit::Hsla value, float factor) {
    // Scales the alpha the colour already has instead of setting it: a theme colour with alpha 0.5
    // and a factor of 0.12 ends at 0.06.
    value.a *= factor;
    return value;
}

// The `childrenCount` of the item's entry in the favorites tree, when it is a whole number of
// zero or more (a reply built in the program may carry it signed).
std::optional<std::uint64_t> tree_child_count(const Json& tree, const std::string& id) {
    // The lookup goes tree, "items", id, "childrenCount", and a step that is missing leads to no
    // count. That differs from a count of 0, which is shown.
    const Json* items = panel_find(tree, "items");
    const Json* entry = items != nullptr ? panel_find(*items, id) : nullptr;
    const Json* count = entry != nullptr ? panel_find(*entry, "childrenCount") : nullptr;
    if (count == nullptr || !count->is_number_integer())
        return std::nullopt;
    // The unsigned form is read first and as unsigned, since a value above the signed 64-bit
    // maximum would not survive being read as signed. Only the signed form needs the test for
    // negatives.
    if (count->is_number_unsigned())
        return count->get<std::uint64_t>();
    const std::int64_t value = count->get<std::int64_t>();
    if (value < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// The format a picture's MIME type names; none for a type the image decoding does not read.
std::optional<uikit::ImageFormat> format_of_mime(std::string_view mime) {
    if (mime == "image/png")
        return uikit::ImageFormat::Png;
    if (mime == "image/jpeg")
        return uikit::ImageFormat::Jpeg;
    if (mime == "image/webp")
        return uikit::ImageFormat::Webp;
    if (mime == "image/gif")
        return uikit::ImageFormat::Gif;
    if (mime == "image/bmp")
        return uikit::ImageFormat::Bmp;
    return std::nullopt;
}

bool overlay_open(const PanelWindow& panel, const PanelTileHandlers& handlers) {
    // Without a handler the answer is that no overlay is open, so presses and previews are not
    // held back.
    return handlers.overlay_open && handlers.overlay_open(panel);
}

// Everything the builders of one tile share.
struct TileScope {
    // The reference members are borrowed for a single render call. Code that runs later, such as a
    // listener or an image fallback, must copy what it needs and not capture the scope.
    PanelWindow& panel;
    const PanelTileHandlers& handlers;
    std::size_t index = 0;
    const Json& item;
    std::string id;
    std::string element_id;
    PanelStyle style = PanelStyle::List;
    PanelTileMetrics metrics;
    const ThemeTokens& theme;
    bool folder = false;
    bool selected = false;
};

// Asks for the item's picture once per cache lifetime, never while a page load runs.
void request_item_image(const TileScope& scope, uikit::Window& window, Cx& cx) {
    PanelWindow& panel = scope.panel;
    // An entry in the cache, even one without a picture, means the item has been asked for
    // already. While a page load runs no entry is made either, so the request is still open for a
    // render after the load.
    if (panel.page.page_loading || panel.page.image_cache.contains(scope.id))
        return;
    if (!panel_item_image_path(scope.item))
        return;
    // The empty entry goes in before the handler is called, so that renders during the load find
    // it and do not ask again. If the picture cannot be loaded, the empty entry keeps the tile on
    // its vector icon until the cache entry is removed or replaced.
    panel.page.image_cache.emplace(scope.id, std::nullopt);
    // The handler gets the icon text as stored, with an "image:" prefix if it has one;
    // load_panel_item_image strips that itself. The handler must not change visible_items before
    // it returns, because the scope and the loop in render_panel_row hold references into that
    // list.
    if (scope.handlers.load_image)
        scope.handlers.load_image(panel, scope.id, panel_text(scope.item, "icon"), window, cx);
}

// The icon file of the item's icon name (empty when the tokens' icon map lacks the name).
std::string vector_icon_file(const TileScope& scope) {
    const auto found =
        scope.panel.tokens.icons.find(std::string(panel_item_icon_name(scope.item, scope.style)));
    return found != scope.panel.tokens.icons.end() ? found->second : std::string();
}

uikit::Rgba vector_shade(const TileScope& scope) {
    const ThemeTokens& theme = scope.theme;
    // Only List tells folders from other items by shade; the other styles do so by tile
    // background.
    if (scope.style != PanelStyle::List)
        return colour(theme.text);
    return colour(scope.folder ? theme.text_secondary : theme.text_muted);
}

AnyElement vector_icon(const TileScope& scope) {
    return embedded_icon_element(vector_icon_file(scope), vector_shade(scope),
                                 scope.metrics.icon_size);
}

// The item's own picture when the cache holds one (its vector icon should the bytes not
// decode), else the vector icon.
AnyElement tile_icon(const TileScope& scope) {
    const float size = scope.metrics.icon_size;
    Div holder = div();
    holder.id("panel-tile-icon").flex_none().size(px(size)).flex().items_center().justify_center();
    const auto cached = scope.panel.page.image_cache.find(scope.id);
    // Two cases end at the vector icon here: no entry at all, and the empty entry that
    // request_item_image leaves while a picture is on its way. The holder has the same size in
    // both, so the title does not move when the picture arrives.
    if (cached != scope.panel.page.image_cache.end() && cached->second) {
        // Bytes that turn out not to decode show the vector icon after all.
        holder.child(
            uikit::img(*cached->second)
                .size(px(size))
                .object_fit(uikit::ObjectFit::Contain)
                .with_fallback([file = vector_icon_file(scope), shade = vector_shade(scope), size] {
                    return embedded_icon_element(file, shade, size);
                }));
    } else {
        holder.child(vector_icon(scope));
    }
    return AnyElement(std::move(holder));
}

// The title (not drawn in the Icons style).
AnyElement tile_title(const TileScope& scope) {
    Div title = div();
    // A flex item does not shrink below the width of its content by default. The zero minimum
    // width lets a long title give way, so that the ellipsis or the line clamp can take effect and
    // the trailer stays inside the tile.
    title.id("panel-tile-title").min_w(px(0)).overflow_hidden();
    if (scope.style == PanelStyle::Big)
        title.w_full().text_center().line_clamp(3);
    else
        title.flex_1().whitespace_nowrap().text_ellipsis();
    title.child(uikit::text(panel_text(scope.item, "title")));
    return AnyElement(std::move(title));
}

// A List folder's child count and chevron.
AnyElement folder_trailer(const TileScope& scope) {
    const DesignTokens& tokens = scope.panel.tokens;
    const uikit::Hsla muted = colour(scope.theme.text_muted);
    Div group = div();
    group.id("panel-tile-trailer")
        .flex_none()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(tokens.layout.toolbar_gap))
        .text_size(tokens.typography.small_font_size)
        .text_color(muted);
    // The count comes from the favorites tree, not from the item, so a folder the tree does not
    // list shows the chevron alone.
    if (const std::optional<std::uint64_t> count =
            tree_child_count(scope.panel.page.tree, scope.id))
        group.child(div().id("panel-tile-count").child(uikit::text(fmt::format("{}", *count))));
    group.child(panel_named_icon(tokens, "chevron-right", muted, 12));
    return AnyElement(std::move(group));
}

bool tile_marked(const PanelWindow& panel, std::string_view id) {
    // The two sets use different keys: the selection holds item ids, the hover set element ids.
    // Mixing them up would compile and simply never match.
    return panel.selection.selected.contains(std::string(id)) ||
           panel.tiles.hovered_tiles.contains(panel_tile_element_id(id));
}

// The divider under a List row, unless this row or the next is selected or hovered,
// and not under the last row.
bool shows_divider(const TileScope& scope) {
    const std::vector<Json>& items = scope.panel.page.visible_items;
    // Besides stopping at the last row, this test guards the access to the next item below.
    if (scope.index + 1 >= items.size())
        return false;
    // The line lies between two tiles, so a highlight on either side hides it. With the pointer on
    // item 3, the dividers under items 2 and 3 both go.
    return !tile_marked(scope.panel, scope.id) &&
           !tile_marked(scope.panel, panel_text(items[scope.index + 1], "id"));
}

AnyElement divider(const TileScope& scope) {
    const float inset = scope.panel.tokens.layout.minimal_row_padding_x;
    // Absolutely positioned against the tile, which tile_box makes relative, so the line takes no
    // room among the icon, title and trailer.
    return AnyElement(div()
                          .id("panel-tile-divider")
                          .absolute()
                          .left(px(inset))
                          .right(px(inset))
                          .bottom(px(0))
                          .h(px(1))
                          .bg(with_alpha(colour(scope.theme.border), 0.7f)));
}

// The drop mark the shown target puts on this tile, if any.
std::optional<AnyElement> drop_mark(const TileScope& scope, const FavoriteDropTarget& target) {
    const uikit::Hsla accent = colour(scope.theme.accent);
    // An Into target is matched by its folder and the other placements by their anchor item.
    // Testing the anchor for Into, or the folder for the rest, would put the mark on the wrong
    // tile or on none.
    if (target.placement == DropPlacement::Into) {
        if (target.folder != scope.id)
            return std::nullopt;
        return AnyElement(div()
                              .id("panel-drop-into")
                              .absolute()
                              .inset(px(0))
                              .border(2.0f)
                              .border_color(accent)
                              .rounded(scope.metrics.radius)
                              .bg(with_alpha(accent, 0.12f)));
    }
    if (target.anchor != scope.id)
        return std::nullopt;
    const bool after = target.placement == DropPlacement::After;
    if (scope.style == PanelStyle::List) {
        const float inset = scope.panel.tokens.layout.minimal_row_padding_x;
        Div marker = render_drop_indicator(after, accent, inset - 3, inset);
        marker.id("panel-drop-line");
        return AnyElement(std::move(marker));
    }
    // Outside List, tiles stand side by side in a row, so the mark is an upright bar on the left
    // edge, or on the right edge for After.
    Div bar = div();
    bar.id("panel-drop-bar").absolute().top(px(0)).bottom(px(0)).w(px(2)).bg(accent);
    if (after)
        bar.right(px(0));
    else
        bar.left(px(0));
    return AnyElement(std::move(bar));
}

// The tile's background (List tiles fade; the others change on hover).
void paint_background(Div& tile, const TileScope& scope, uikit::Window& window, Cx& cx) {
    const PanelTileColours colours = panel_tile_colours(scope.panel, scope.style);
    if (scope.style == PanelStyle::List) {
        const uikit::Hsla active = colour(scope.theme.neutral_active);
        // A selected row passes the same colour as base and as hover colour, so the pointer does
        // not change it. The call still goes through the fade under the row's element id, so
        // selecting and deselecting use the same tween as hovering.
        const uikit::Hsla shown =
            scope.selected ? animate_tile_background(scope.panel, scope.element_id, active, active,
                                                     window, cx.app())
                           : animate_tile_background(scope.panel, scope.element_id, colours.base,
                                                     colours.hover, window, cx.app());
        tile.bg(shown);
        return;
    }
    tile.bg(scope.selected ? colours.selected
            : scope.folder ? uikit::solid_background(colours.folder)
                           : uikit::solid_background(colours.base));
    // The hover fill is set for selected tiles too. Under the pointer it takes the place of the
    // selection fill, and the accent border from tile_box is what still shows the selection.
    tile.hover([hover = uikit::Rgba(colours.hover)](uikit::Style& style) {
        style.background = uikit::solid_background(hover);
    });
}

// The tile's box: sizes, alignment, padding, corners, border and text.
Div tile_box(const TileScope& scope, uikit::Window& window, Cx& cx) {
    const PanelTileMetrics& m = scope.metrics;
    const ThemeTokens& t = scope.theme;
    Div tile = div();
    tile.id(scope.element_id).relative().flex_none().w(px(m.width)).flex().items_center();
    switch (scope.style) {
        case PanelStyle::Big:
            tile.flex_col().justify_center();
            break;
        case PanelStyle::Icons:
            // Icons tiles get a fixed height as well as the minimum below. As panel_tile_metrics
            // sets that height to the tile's width, they are square.
            tile.flex_row().justify_center().h(px(m.min_height));
            break;
        case PanelStyle::List:
        case PanelStyle::Chips:
            tile.flex_row().justify_start();
            break;
    }
    tile.min_h(px(m.min_height))
        .pt(px(m.padding_y))
        .pb(px(m.padding_y))
        .pl(px(m.padding_x))
        .pr(px(m.padding_x))
        .gap(px(m.gap))
        .rounded(m.radius);
    // List rows have no border and show selection by background alone, so a selected row does not
    // change its size.
    if (scope.style != PanelStyle::List)
        tile.border(1.0f).border_color(colour(scope.selected ? t.accent : t.border));
    paint_background(tile, scope, window, cx);
    tile.text_color(colour(t.text))
        .text_size(m.font_size)
        .cursor(uikit::CursorStyle::PointingHand)
        .overflow_hidden();
    return tile;
}

// The left press: selection by the modifiers held.
void press_tile(PanelWindow& panel, const PanelTileHandlers& handlers, std::size_t index,
                const std::string& id, uikit::Modifiers modifiers, uikit::Window& window, Cx& cx) {
    // Nothing happens here while a command is in flight or an overlay is open, not even the move
    // of the keyboard focus.
    if (panel.command.in_flight || overlay_open(panel, handlers))
        return;
    if (panel.focus_handle)
        window.focus(*panel.focus_handle);
    const auto select = [&](bool toggle, bool range) {
        if (handlers.select)
            handlers.select(panel, index, toggle, range, window, cx);
    };
    // Control or the platform key toggles this item, and with shift as well it toggles a range.
    // Shift alone selects a range without toggling. A press with no modifier and nothing selected
    // selects this item.
    if (modifiers.control || modifiers.platform) {
        select(true, modifiers.shift);
    } else if (modifiers.shift || panel.selection.selected.empty()) {
        select(false, modifiers.shift);
    } else if (panel.selection.selected.contains(id)) {
        // The selection stays so that a drag takes all of it.
        panel.selection.cursor = index;
        // No select handler runs on this path, so the moved cursor would not be drawn without this
        // notification.
        cx.notify();
    } else {
        select(false, false);
    }
}

// The click: a plain click selects the item alone and runs it.
void click_tile(PanelWindow& panel, const PanelTileHandlers& handlers, std::size_t index,
                const Json& item, uikit::Modifiers modifiers, uikit::Window& window, Cx& cx) {
    if (panel.drag.system_drag_out)
        return;
    // Hover previews are dropped before the checks below, so a click that is suppressed or has
    // modifiers still closes them. Only a system drag-out returns earlier and leaves them alone.
    if (panel.interactions)
        panel.interactions->cancel_owner_hover();
    clear_hover_bindings(panel.hover_bindings);
    // The gate is open again at the deadline itself: a click counts as soon as the clock is no
    // longer before it.
    if (panel.click_suppression_deadline && cx.app().now() < *panel.click_suppression_deadline)
        return;
    // The press with these modifiers has already changed the selection in press_tile. Going on
    // would replace a range or toggled selection by the single item, and run it.
    if (modifiers.control || modifiers.platform || modifiers.shift)
        return;
    // Selection comes before activation, so that the handler that runs the item finds it as the
    // only selected one.
    if (handlers.select)
        handlers.select(panel, index, false, false, window, cx);
    if (handlers.activate)
        handlers.activate(panel, item, window, cx);
}

// The drag payload of a tile: the selection when the item belongs to it (in the order the items
// show), else the item alone; each with its path below the folder shown.
ContentDrag tile_drag_payload(const TileScope& scope) {
    const PanelWindow& panel = scope.panel;
    std::vector<std::string> ids;
    if (scope.selected) {
        // The walk goes over the visible items and not over the selection, because the selection
        // has no display order. Visible items a, b, c with a, c and x selected give a, c, and the
        // loop after this adds x, which is not on show. The find calls keep an id that appears
        // twice from being dragged twice.
        for (const Json& visible : panel.page.visible_items) {
            std::string visible_id = panel_text(visible, "id");
            if (panel.selection.selected.contains(visible_id) &&
                std::ranges::find(ids, visible_id) == ids.end())
                ids.push_back(std::move(visible_id));
        }
        for (const std::string& selected : panel.selection.selected)
            if (std::ranges::find(ids, selected) == ids.end())
                ids.push_back(selected);
    } else {
        ids.push_back(scope.id);
    }
    std::vector<std::vector<std::string>> paths;
    paths.reserve(ids.size());
    // Each dragged item gets the same prefix, the navigation path of the folder shown. With the
    // path ["r","s"], item "a" becomes ["r","s","a"]. Paths and ids must stay in the same order,
    // as they are matched by position.
    for (const std::string& dragged : ids) {
        std::vector<std::string> path = panel.page.navigation_path;
        path.push_back(dragged);
        paths.push_back(std::move(path));
    }
    DragSource source;
    source.kind = DragSource::Kind::Favorite;
    source.revision = panel_text(panel.page.tree, "dragRevision");
    const std::string folder = panel_text(panel.page.page, "currentFavorId");
    // The parent stays unset when the page names no current folder, which keeps "no parent" apart
    // from a parent with an empty id.
    if (!folder.empty())
        source.parent = folder;
    return start_drag_gesture(std::move(source), std::move(ids), std::move(paths),
                              static_cast<std::uintptr_t>(panel.presentation.load_generation),
                              panel.drop_route_generation, panel_text(scope.item, "title"));
}

// Everything captured here is a copy, because the events arrive after the scope is gone. The index
// and id are those of this render, so code that needs the item to be still in its place has to
// check, as hover_preview_allowed does.
void attach_listeners(Div& tile, const TileScope& scope, Cx& cx) {
    const PanelTileHandlers& handlers = scope.handlers;
    const std::size_t index = scope.index;
    // Only List needs the tracked hover state, for its fades and dividers; the other styles take
    // their hover fill from the element style.
    if (scope.style == PanelStyle::List)
        attach_panel_hover_listener(tile, scope.element_id, cx);
    tile.on_mouse_down(uikit::MouseButton::Left,
                       cx.listener([handlers, index, id = scope.id](
                                       PanelWindow& panel, const uikit::MouseDownEvent& event,
                                       uikit::Window& window, Cx& pcx) {
                           press_tile(panel, handlers, index, id, event.modifiers, window, pcx);
                       }));
    tile.on_mouse_down(
        uikit::MouseButton::Right,
        cx.listener([handlers, id = scope.id](PanelWindow& panel, const uikit::MouseDownEvent&,
                                              uikit::Window& window, Cx& pcx) {
            // Stopped before the handler is looked at, so a right press on a tile does not also
            // reach the elements around it, for instance one with a menu of its own.
            window.stop_propagation();
            if (handlers.show_item_menu)
                handlers.show_item_menu(panel, id, window, pcx);
        }));
    tile.on_click(cx.listener([handlers, index, item = scope.item](PanelWindow& panel,
                                                                   const uikit::ClickEvent& event,
                                                                   uikit::Window& window, Cx& pcx) {
        // Passes the modifiers held at the press, not at the release. press_tile saw the same
        // ones, so both halves of the click agree even if a key is let go in between.
        click_tile(panel, handlers, index, item, event.down.modifiers, window, pcx);
    }));
    // The payload is built during the render, not when the drag starts, so it reflects the
    // selection as of this render. Tiles on the detached page are not made drag sources.
    if (handlers.attach_drag &&
        panel_text(scope.panel.page.page, "currentFavorId") != kDetachedOrphansPage)
        handlers.attach_drag(tile, tile_drag_payload(scope));
    if (handlers.drag_move) {
        PanelTileDropSite site;
        site.item_id = scope.id;
        site.current_favorite_id = panel_text(scope.panel.page.page, "currentFavorId");
        site.favorite_id = scope.panel.page.favorite_id;
        site.is_folder = scope.folder;
        // Tells the drag code that tiles are stacked, so before and after mean above and below; in
        // the other styles they mean left and right, as in drop_mark.
        site.rows = scope.style == PanelStyle::List;
        tile.on_drag_move<ContentDrag>(cx.listener(
            [handlers, site](PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                             uikit::Window& window,
                             Cx& pcx) { handlers.drag_move(panel, move, site, window, pcx); }));
    }
    if (handlers.drop)
        tile.on_drop<ContentDrag>(
            cx.listener([handlers, id = scope.id](PanelWindow& panel, const ContentDrag& drag,
                                                  uikit::Window& window, Cx& pcx) {
                handlers.drop(panel, drag, id, window, pcx);
            }));
}

// Whether the hover preview of visible item `index` (item `id`) may be asked for now.
bool hover_preview_allowed(const PanelWindow& panel, const PanelTileHandlers& handlers,
                           std::size_t index, const std::string& id, const HoverBindingKey& key) {
    if (!is_panel_presentation_current(panel))
        return false;
    // The key holds the two generation numbers of the render that made the binding. After a reload
    // or a change of drop route they differ from the panel's, and a pointer event from the old
    // tile is turned away.
    if (key.list_identity_a != static_cast<std::uintptr_t>(panel.presentation.load_generation) ||
        key.list_identity_b != static_cast<std::uintptr_t>(panel.drop_route_generation))
        return false;
    if (overlay_open(panel, handlers))
        return false;
    if (panel.menu.target || panel.page.page_loading || panel.command.in_flight ||
        panel.drag.system_drag_out || panel.drag.handling)
        return false;
    // The list may have changed since the tile was built, so the item must still be at this index
    // under this id. The bounds test has to come first.
    const std::vector<Json>& items = panel.page.visible_items;
    if (index >= items.size() || panel_text(items[index], "id") != id ||
        is_folder_item(items[index]))
        return false;
    // A true result promises that interactions is set and that there is a hover owner.
    // bind_tile_preview dereferences both on the strength of it, so this must stay a condition.
    return panel.interactions && panel.interactions->hover_owner().has_value();
}

std::vector<std::string> text_list(const Json& item, std::string_view key) {
    std::vector<std::string> texts;
    const Json* list = panel_find(item, key);
    // A missing key or a value that is no array gives an empty list, and entries that are not
    // strings are left out: ["a", 3, "b"] gives a and b.
    if (list == nullptr || !list->is_array())
        return texts;
    for (const Json& entry : *list)
        if (entry.is_string())
            texts.push_back(entry.get<std::string>());
    return texts;
}

HoverContent tile_hover_content(const Json& item) {
    const std::string id = panel_text(item, "id");
    const std::string kind = panel_text(item, "kind");
    const std::string title = panel_text(item, "title");
    const std::string summary = panel_text(item, "summary");
    const std::string display_text = panel_text(item, "displayText");
    const std::vector<std::string> file_paths = text_list(item, "filePaths");
    std::vector<Json> segments;
    if (const Json* rich = panel_find(item, "imRichSegments"); rich != nullptr && rich->is_array())
        segments.assign(rich->begin(), rich->end());
    return build_hover_content(
        HoverOwnerKind::favorite,
        HoverRowFields{id, kind, title, summary, display_text, file_paths, segments});
}

bool image_hover_previews(const PanelWindow& panel) {
    const Json* flag = panel_find(panel.page.clip_config, "clipListImageHoverPreviewEnabled");
    // Previews are on unless the setting is an explicit false; a missing flag or one of another
    // type counts as on.
    return flag == nullptr || !flag->is_boolean() || flag->get<bool>();
}

// Binds a non-folder tile to the panel's hover previews.
AnyElement bind_tile_preview(const TileScope& scope, AnyElement tile, Cx& cx) {
    PanelWindow& panel = scope.panel;
    const PanelTileHandlers& handlers = scope.handlers;
    // In these cases the tile goes back unwrapped and without a binding, but with the listeners it
    // already has.
    if (panel.host->headless() || scope.folder || !is_panel_presentation_current(panel))
        return tile;
    const std::vector<Json>& items = panel.page.visible_items;
    if (scope.index >= items.size() || panel_text(items[scope.index], "id") != scope.id)
        return tile;
    // The generations are part of the key, so the same item at the same index after a reload has a
    // different key from before.
    const HoverBindingKey key{scope.element_id, scope.index,
                              static_cast<std::uintptr_t>(panel.presentation.load_generation),
                              static_cast<std::uintptr_t>(panel.drop_route_generation)};
    std::shared_ptr<HoverBinding> binding = bind_hover_target(
        panel.hover_bindings, key, tile_hover_content(scope.item), image_hover_previews(panel));
    HoverRowPointerHandler on_pointer =
        cx.listener([handlers, key, index = scope.index, id = scope.id](
                        PanelWindow& p, HoverBinding& bound, std::uint64_t generation,
                        const HoverPointerEvent& event, uikit::Window& window, Cx& pcx) {
            // The state is checked per pointer event, since a menu, drag or command may have begun
            // after the render. When a preview is no longer allowed, one already pending or open
            // for this owner is cancelled as well.
            if (!hover_preview_allowed(p, handlers, index, id, key)) {
                if (p.interactions)
                    p.interactions->cancel_owner_hover();
                return;
            }
            // Both dereferences rely on hover_preview_allowed having returned true just above.
            const std::optional<HoverOwner> owner = p.interactions->hover_owner();
            if (auto error = handle_hover_pointer(bound, generation, event, *owner, p.dark,
                                                  double(window.scale_factor()))) {
                p.notice = std::move(*error);
                pcx.notify();
            }
        });
    return AnyElement(HoverRowElement(std::move(binding), std::move(tile), std::move(on_pointer)));
}

}  // namespace

float panel_tile_gap(PanelStyle style) {
    return style == PanelStyle::Icons ? 4.0f : 6.0f;
}

PanelStyle panel_page_style(const PanelWindow& panel) {
    return panel_style(panel.page.page);
}

PanelTileMetrics panel_tile_metrics(const Json& item, PanelStyle style, const Json& appearance,
                                    const LayoutTokens& layout, float row_width) {
    // Fields a style does not set below, such as gap in all but List, keep the defaults of
    // PanelTileMetrics. The width is worked out first because the Icons case derives its height
    // from it.
    PanelTileMetrics m;
    m.width = panel_tile_width(item, style, appearance, row_width);
    m.font_size = style == PanelStyle::Big ? appearance_size(appearance, "bigIconFontSize", 15)
                                           : appearance_size(appearance, "smallIconFontSize", 15);
    const float small_min_height = appearance_size(appearance, "smallMinHeight", 28);
    switch (style) {
        case PanelStyle::Big: {
            const float width = appearance_size(appearance, "bigIconWidth", 60);
            const float height = appearance_size(appearance, "bigIconHeight", 60);
            // The icon takes 55 % of the shorter side but at least 16: a 60 by 60 tile gives 33,
            // while 60 by 20 would give 11 and so gets 16.
            m.icon_size = std::max(0.55f * std::min(width, height), 16.0f);
            m.min_height = height;
            m.padding_x = 4;
            m.radius = layout.row_radius;
            break;
        }
        case PanelStyle::List:
            m.icon_size = layout.icon_size;
            // A List row is at least as tall as an icon button with its padding above and below,
            // even if the page asks for less.
            m.min_height = std::max(small_min_height,
                                    layout.icon_button_size + 2 * layout.file_chip_padding_y);
            m.padding_x = layout.minimal_row_padding_x;
            m.gap = layout.search_icon_inset;
            m.radius = layout.row_radius;
            break;
        case PanelStyle::Chips:
            // The icon follows the text size: 15 gives 18.75, while 10 would give 12.5 and is
            // raised to 16.
            m.icon_size = std::max(1.25f * m.font_size, 16.0f);
            m.min_height = std::max(small_min_height, 30.0f);
            m.padding_x = 8;
            m.radius = 24;
            break;
        case PanelStyle::Icons:
            m.icon_size = std::max(appearance_size(appearance, "onlyIconSize", 30), 16.0f);
            // Square tiles; tile_box also uses this value as the fixed height in this style.
            m.min_height = m.width;
            m.padding_x = 2;
            m.padding_y = 2;
            m.radius = layout.row_radius;
            break;
    }
    return m;
}

PanelTileColours panel_tile_colours(const PanelWindow& panel, PanelStyle style) {
    // Two themes are in play: List tiles and tiles over a background picture use the panel's
    // theme, the remaining ones the window theme. A colour added here has to come from the one its
    // branch uses.
    const ThemeTokens& t = panel_theme(panel);
    const ThemeTokens& w = panel_window_theme(panel);
    const bool picture = panel.background_image != nullptr;
    PanelTileColours colours;
    if (style == PanelStyle::List) {
        // Without a picture, rows are fully transparent and let the panel show through. Over a
        // picture they get the surface colour, so the text does not stand directly on the image.
        colours.base = picture ? colour(t.surface) : uikit::Hsla{0, 0, 0, 0};
        colours.folder = colours.base;
        colours.hover = colour(t.hover);
        // paint_background takes the active colour for List straight from the theme, so changing
        // it here alone does not alter how selected rows are painted.
        colours.selected = uikit::solid_background(colour(t.neutral_active));
    } else if (picture) {
        colours.base = colour(t.surface);
        colours.folder = blend_hsla_colors(colour(t.surface), colour(t.tertiary), 0.12f);
        colours.hover = colour(t.hover);
        colours.selected = uikit::solid_background(colour(t.selected));
    } else {
        const uikit::Hsla surface = colour(w.surface);
        colours.base = style == PanelStyle::Chips
                           ? blend_hsla_colors(surface, colour(w.secondary), 0.08f)
                           : surface;
        colours.folder = blend_hsla_colors(surface, colour(w.tertiary), 0.12f);
        colours.hover = colour(w.secondary);
        colours.selected =
            uikit::linear_gradient(165, {blend_hsla_colors(surface, colour(w.accent), 0.30f), 0},
                                   {blend_hsla_colors(surface, colour(w.accent), 0.10f), 1});
    }
    return colours;
}

std::string_view panel_item_icon_name(const Json& item, PanelStyle style) {
    if (is_folder_item(item))
        return style == PanelStyle::List ? "folder-closed" : "folder";
    // The kind is matched by substring, case-sensitively, and the first hit wins, so the order of
    // the tests matters: a kind with both "Image" and "File" in it gets the image icon. A folder
    // is settled before its kind is looked at, and anything unmatched is text.
    const std::string kind = panel_text(item, "kind");
    if (kind.find("Image") != std::string::npos)
        return "image";
    if (kind.find("File") != std::string::npos)
        return "file";
    if (kind.find("Link") != std::string::npos)
        return "link";
    if (kind.find("Action") != std::string::npos || kind.find("Step") != std::string::npos)
        return "code";
    return "text";
}

std::string panel_row_element_id(std::string_view current_favorite_id, const PanelRowKey& key) {
    std::string id = "panel-row:";
    id += current_favorite_id;
    id += ":[";
    for (std::size_t i = 0; i < key.items.size(); ++i) {
        if (i > 0)
            id += ',';
        id += '[';
        // The item id is written as a JSON string, so quotes, commas or brackets inside it are
        // kept apart from the separators and two different keys do not run together. For folder
        // "f" and the pairs (a, 0) and (b, 0) the id is panel-row:f:[["a",0],["b",0]].
        id += Json(key.items[i].first).dump();
        id += fmt::format(",{}]", key.items[i].second);
    }
    id += ']';
    return id;
}

std::string panel_tile_element_id(std::string_view item_id) {
    // The hover set and the fades are keyed by this text, and tile_marked rebuilds it from the
    // item id. Other code should call this function and not put the prefix together itself, or the
    // lookups stop matching.
    return "panel-item-" + std::string(item_id);
}

std::optional<std::string> panel_item_image_path(const Json& item) {
    std::string icon = panel_text(item, "icon");
    // Anything that is neither empty nor marked as a font icon or emoji is taken to be a path,
    // with or without "image:" in front. Whether the file exists is not checked here.
    if (icon.empty() || icon.starts_with("fa:") || icon.starts_with("emoji:"))
        return std::nullopt;
    if (icon.starts_with("image:"))
        icon.erase(0, std::string_view("image:").size());
    return icon;
}

std::optional<uikit::Image> load_panel_item_image(std::string_view icon) {
    if (icon.starts_with("image:"))
        icon.remove_prefix(std::string_view("image:").size());
    // The format is decided from the path before any reading, so a type that cannot be shown costs
    // no file access.
    const std::optional<uikit::ImageFormat> format = format_of_mime(image_mime_for_path(icon));
    if (!format)
        return std::nullopt;
    // A file that cannot be read within the limit of 52,428,800 bytes gives no picture. The bytes
    // are not decoded here; if they turn out to be broken, the fallback in tile_icon steps in.
    std::optional<std::vector<std::uint8_t>> bytes = read_bounded_file(icon, kPanelImageFileLimit);
    if (!bytes)
        return std::nullopt;
    return uikit::Image(std::move(*bytes), *format);
}

AnyElement render_panel_row(PanelWindow& panel, std::size_t row_index,
                            const PanelTileHandlers& handlers, uikit::Window& window, Cx& cx) {
    const PanelStyle style = panel_page_style(panel);
    const PanelRowsModel& rows = panel.page.rows;
    // A row index beyond the model gives an empty element instead of an out-of-range access.
    if (row_index >= rows.visual_rows.size())
        return AnyElement(div());
    static const PanelRowKey kNoKey;
    // The key list may be shorter than the row list. Such a row gets the empty key, and its
    // element id then ends in ":[]".
    const PanelRowKey& key = row_index < rows.row_keys.size() ? rows.row_keys[row_index] : kNoKey;
    const float gap = panel_tile_gap(style);
    Div row = div();
    row.id(panel_row_element_id(panel_text(panel.page.page, "currentFavorId"), key))
        .flex()
        .flex_row()
        .w_full()
        .items_start()
        .gap(px(gap))
        .pt(px(0));
    // List rows touch each other and are set in from the sides. In the other styles the bottom
    // padding makes the space between rows, as the gap above only separates tiles within one.
    if (style == PanelStyle::List) {
        const float inset = panel.tokens.layout.row_inset_x;
        row.pl(px(inset)).pr(px(inset)).pb(px(0));
    } else {
        row.pl(px(0)).pr(px(0)).pb(px(6));
    }
    const PanelVisualRow span = rows.visual_rows[row_index];
    const std::vector<Json>& items = panel.page.visible_items;
    // The span's end is exclusive, and the second bound covers a row model made for a longer list:
    // with start 4, end 8 and six items, tiles 4 and 5 are drawn.
    for (std::size_t i = span.start; i < span.end && i < items.size(); ++i)
        row.child(render_panel_tile(panel, i, items[i], handlers, window, cx));
    return AnyElement(std::move(row));
}

AnyElement render_panel_tile(PanelWindow& panel, std::size_t index, const Json& item,
                             const PanelTileHandlers& handlers, uikit::Window& window, Cx& cx) {
    const PanelStyle style = panel_page_style(panel);
    const std::string id = panel_text(item, "id");
    // The initialisers follow the order in which TileScope declares its members, so a new member
    // has to be added at the same place in both.
    TileScope scope{panel,
                    handlers,
                    index,
                    item,
                    id,
                    panel_tile_element_id(id),
                    style,
                    panel_tile_metrics(item, style, page_appearance(panel), panel.tokens.layout,
                                       panel.page.rows.available_row_width),
                    panel_theme(panel),
                    is_folder_item(item),
                    panel.selection.selected.contains(id)};
    request_item_image(scope, window, cx);

    Div tile = tile_box(scope, window, cx);
    tile.child(tile_icon(scope));
    if (style != PanelStyle::Icons)
        tile.child(tile_title(scope));
    if (style == PanelStyle::List && scope.folder)
        tile.child(folder_trailer(scope));
    if (style == PanelStyle::List && shows_divider(scope))
        tile.child(divider(scope));
    // The target is asked for anew for each tile, and drop_mark decides whether it concerns this
    // one.
    if (handlers.shown_drop_target)
        if (const std::optional<FavoriteDropTarget> target = handlers.shown_drop_target(panel))
            if (std::optional<AnyElement> mark = drop_mark(scope, *target))
                tile.child(std::move(*mark));
    // The listeners need the Div itself, so they go on before the next line moves it into the
    // preview wrapper.
    attach_listeners(tile, scope, cx);
    return bind_tile_preview(scope, AnyElement(std::move(tile)), cx);
}

}  // namespace qm
