#pragma once
// The item area of the favorite panel: one row of tiles on demand (the virtual list builds only
// the rows on screen), each tile the picture of one favorite in one of the four styles of the
// page's appearance (Big: a large icon over a centred title; List: a full-width row with a small
// icon, the title and, for folders, the child count and a chevron; Chips: a pill as wide as its
// title; Icons: a square icon), with its colours, its drop marks, its hover preview and its
// pointer behaviour; and the background half of a tile's picture request.
//
// Which items share a row is the row reconciliation's (ui/lists/panel_rows.h): the panel keeps
// its rows model in its tile state, and the row builder reads the spans, keys and row width it
// left there. The row's element id is "panel-row:" + the page's currentFavorId + ":" + the
// row's key list as compact JSON ([["id",0],["other",0]]), so a row whose folder or items change
// is a new element; a tile's id is "panel-item-" + the item id.
//
// Colours: T is the theme of the panel's tokens and W that of the window-level copy, each dark
// when the panel is. List tiles sit on T `surface` over a background image (else transparent)
// and fade to T `hover` (the hover fade of panel_icon_button.h); the other styles draw a bordered
// tile on W's surfaces without a background image and on T's with one, changing to the hover
// colour (W `secondary`, or T `hover` over a picture) while the pointer is over it.
//
// The operations of the other parts of the panel (selection, running an item, the item menu,
// the drag start, drag-over and drop, the picture load's UI half, and the few panel facts kept
// outside the tile state) come in as PanelTileHandlers, which the panel view fills. UI thread
// only, except load_panel_item_image.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "ui/content_drag/content_drag.h"
#include "ui/lists/panel_rows.h"
#include "ui/panel/panel_window.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm {

// The gap between the tiles of a row, across and down: 4 px for Icons, 6 px otherwise.
float panel_tile_gap(PanelStyle style);
// The page's style (its `appearance.panelStyle`).
PanelStyle panel_page_style(const PanelWindow& panel);

// The sizes one tile is drawn with.
struct PanelTileMetrics {
    float width = 0;       // the tile width (panel_tile_width)
    float min_height = 0;  // Icons: also its height
    float icon_size = 0;
    float font_size = 15;
    float padding_x = 0;
    float padding_y = 6;
    float gap = 6;
    float radius = 0;

    bool operator==(const PanelTileMetrics&) const = default;
};
// The metrics of `item` in `style` for the appearance, layout tokens and row width.
PanelTileMetrics panel_tile_metrics(const Json& item, PanelStyle style, const Json& appearance,
                                    const LayoutTokens& layout, float row_width);

// The colours of a tile in `style`: its base, a folder's, the hover colour and
// the selected fill. List: base and folder T `surface` over a background image, else
// transparent; hover T `hover`; selected T `neutralActive`. Other styles over a background image:
// T `surface`, T `surface` blended 12 % towards `tertiary`, T `hover`, T `selected`; without one:
// W `surface` (Chips: blended 8 % towards `secondary`), W `surface` 12 % towards `tertiary`,
// W `secondary`, and a 165-degree gradient from W `surface` 30 % towards `accent` to 10 %.
struct PanelTileColours {
    uikit::Hsla base;
    uikit::Hsla folder;
    uikit::Hsla hover;
    uikit::Background selected;
};
PanelTileColours panel_tile_colours(const PanelWindow& panel, PanelStyle style);

// The design-token icon of an item: folders "folder-closed" in List and "folder" otherwise;
// other items by the first of "Image", "File", "Link", "Action", "Step" their kind contains
// (case-sensitive): "image", "file", "link", "code", "code"; else "text".
std::string_view panel_item_icon_name(const Json& item, PanelStyle style);

// The element id of a row: "panel-row:" + current favorite id + ":" + the key list as compact
// JSON.
std::string panel_row_element_id(std::string_view current_favorite_id, const PanelRowKey& key);
// The element id of a tile: "panel-item-" + the item id.
std::string panel_tile_element_id(std::string_view item_id);

// The file an item's picture comes from: its `icon` less a leading "image:"; none when the icon
// is missing or empty or names a symbol ("fa:", "emoji:").
std::optional<std::string> panel_item_image_path(const Json& item);

// Off the UI thread: the picture of a tile's `icon` text (a local file path, optionally after
// "image:"): the file's bytes in the format its extension names (PNG, JPEG, WebP, GIF, BMP),
// read when it is a regular file of 1 byte to 50 MiB; none for anything else. Never reports.
std::optional<uikit::Image> load_panel_item_image(std::string_view icon);

// What a tile's drag-move handler is told about the tile.
struct PanelTileDropSite {
    std::string item_id;
    std::string current_favorite_id;  // the page's currentFavorId
    std::string favorite_id;          // the panel's favorite id
    bool is_folder = false;
    bool rows = false;  // the List style
};

// What the tiles hand to the rest of the panel. A handler left empty is not called.
struct PanelTileHandlers {
    using Cx = uikit::Context<PanelWindow>;

    // select_panel_item: visible item `index`, toggling or not, extending the range or not.
    std::function<void(PanelWindow&, std::size_t index, bool toggle, bool range, uikit::Window&,
                       Cx&)>
        select;
    // activate_panel_item, without route request, with a copy of the item row.
    std::function<void(PanelWindow&, Json item, uikit::Window&, Cx&)> activate;
    // show_panel_item_menu for the item id.
    std::function<void(PanelWindow&, const std::string& item_id, uikit::Window&, Cx&)>
        show_item_menu;
    // The drag start: puts the drag code's press and drag handling on the tile, with the
    // payload the tile prepared. Not called in the detached-favorites page.
    std::function<void(uikit::Div& tile, ContentDrag payload)> attach_drag;
    // The tile's drag-move handler, for every move of a content drag (the event carries the
    // tile's bounds).
    std::function<void(PanelWindow&, const uikit::DragMoveEvent<ContentDrag>&,
                       const PanelTileDropSite&, uikit::Window&, Cx&)>
        drag_move;
    // The tile's drop listener (commit_panel_drop with the last hover target that names it).
    std::function<void(PanelWindow&, const ContentDrag&, const std::string& item_id, uikit::Window&,
                       Cx&)>
        drop;
    // finish_item_image_load: captures the item's signature and starts the UI task that runs
    // load_panel_item_image(icon) on the background executor and stores the result.
    std::function<void(PanelWindow&, const std::string& item_id, const std::string& icon,
                       uikit::Window&, Cx&)>
        load_image;

    // Panel facts kept outside the records the tiles read. An empty reader answers no target
    // and no overlay.
    // The drop target the panel shows, if any.
    std::function<std::optional<FavoriteDropTarget>(const PanelWindow&)> shown_drop_target;
    // Whether a dialog or the embedded settings page is open (tiles then take no press, and
    // no hover preview is asked for).
    std::function<bool(const PanelWindow&)> overlay_open;
};

// Row `row_index` of the item area: a flex row of the span's tiles, or an empty element past
// the last span.
uikit::AnyElement render_panel_row(PanelWindow& panel, std::size_t row_index,
                                   const PanelTileHandlers& handlers, uikit::Window& window,
                                   uikit::Context<PanelWindow>& cx);

// The tile of visible item `index` (the row `item`), with its listeners, drop marks and hover
// preview; asks for the item's picture once.
uikit::AnyElement render_panel_tile(PanelWindow& panel, std::size_t index, const Json& item,
                                    const PanelTileHandlers& handlers, uikit::Window& window,
                                    uikit::Context<PanelWindow>& cx);

}  // namespace qm
