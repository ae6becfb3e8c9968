#pragma once
// Filling the favorite panel with a page and moving it between folders.
//
// A reload (reload_panel_page) raises the load generation and starts one UI task that runs the
// load body (load_panel_page) on the background executor: the panel catalog, the layout, the
// favorites tree, the page and the favorites revision, read again once when the tree and the
// revision disagree (another window changed the favorites in between), then the clip
// configuration. The task comes back to the view through a weak handle and hands the outcome to
// finish_panel_page_load, which drops it unless the presentation is still current and the reset,
// load and presentation generations are the ones the reload captured. A finished page waits in
// the pending slot until the panel has told the host it is ready; apply_loaded_panel_page then
// tells the host where the panel stands, keeps the tile pictures of unchanged items, repairs the
// navigation path and rebuilds the visible items through the search filter; the row layout
// splices only the changed rows into the list.
//
// Navigation (navigate_panel_folder, navigate_panel_back) edits the path from the favorite down
// to the shown folder and reloads. Everything here runs on the UI thread inside an update of the
// panel view, except load_panel_page.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/service/clip_config_service.h"
#include "core/favorites/panel/service/favorite_panel_pages.h"
#include "core/favorites/service/favorite_drag.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"
#include "ui/panel/panel_page_records.h"
#include "ui/panel/panel_window.h"
#include "uikit/entity.h"
#include "uikit/image.h"
#include "uikit/window.h"

namespace qm {

// The load failure of a tree and a revision that disagreed twice ("收藏已发生变化，请刷新后重试" /
// "Favorites changed; refresh and try again", by the UI language).
std::string panel_favorites_changed_text();

// The panel's overlays that stop navigation and key navigation, as the caller finds them.
struct PanelOverlayState {
    bool dialog_open = false;
    bool settings_shown = false;
};

// What a load captured when it started: the presentation key and whether it reloads the page
// on screen.
struct PanelLoadTicket {
    PanelPresentationKey key;
    bool same_page = false;
};

// The core reads of a load: the core's own unless a caller wraps them.
struct PanelPageReads {
    std::function<OperationResult<Json>(const FavoritesContext&)> catalog = get_panel_catalog;
    std::function<OperationResult<Json>(const FavoritesContext&)> layout = get_panel_layout;
    std::function<OperationResult<Json>(const FavoritesContext&)> tree = get_favor_tree;
    std::function<OperationResult<Json>(const FavoritesContext&, const Json&)> page =
        get_panel_page;
    std::function<OperationResult<std::string>(const FavoritesContext&)> revision =
        read_favorite_drag_revision;
    std::function<Json(const FavoritePanelHost&)> clip_config = [](const FavoritePanelHost& host) {
        return host.clip_config();
    };
};

// The load body (background executor, any thread): the catalog and the layout; the favorite id
// resolved (empty: the layout's default favorite) and an inner folder named as favorite opened
// inside its root; the tree, the page and the favorites revision, all three read once more when
// the tree's dragRevision differs from the revision, and the load failed when they differ again;
// the clip configuration. The first failing call's text ends the load.
Expected<PanelPageLoad, std::string> load_panel_page(const std::string& favorite_id,
                                                     const std::optional<std::string>& folder_id,
                                                     const FavoritePanelHost& host,
                                                     const PanelPageReads& reads = {});

// Starts a load of the panel's favorite and folder: the window's drag route dropped, nothing
// more unless the presentation is current; then a new load generation, a fresh drop route, the
// notice cleared, the pictures kept only on the same page (loaded ones), the menu dismissed, a
// pending result dropped; another page is cleared from the screen while it loads. Replaces the
// running load.
void reload_panel_page(PanelWindow& panel, uikit::Window& window, uikit::Context<PanelWindow>& cx);

// The outcome of a load back on the UI thread: dropped when stale; a failure becomes the notice
// (the page cleared unless it was the same page, and always for "Panel page not found." and
// "Panel layout not found."); a success becomes the pending result and is applied.
void finish_panel_page_load(PanelWindow& panel, const PanelLoadTicket& ticket,
                            Expected<PanelPageLoad, std::string> result, uikit::Window& window,
                            uikit::Context<PanelWindow>& cx);

// Applies the pending result once the panel is ready (the frame step calls it again when the
// ready flag gets set); a result the host refuses to record is dropped and the page stays
// loading.
void apply_loaded_panel_page(PanelWindow& panel, uikit::Window& window,
                             uikit::Context<PanelWindow>& cx);

// The visible items from the page and the search text (the line feed between title and summary
// keeps a query from matching across them), the selection kept on them, the rows rebuilt; a
// new query scrolls the list to its top.
void rebuild_visible_items(PanelWindow& panel, uikit::Window& window,
                           uikit::Context<PanelWindow>& cx);

// The search input's text changed: stored as the search text, the visible items rebuilt.
void set_panel_search_text(PanelWindow& panel, std::string text, uikit::Window& window,
                           uikit::Context<PanelWindow>& cx);

// Opens `folder_id` inside `favorite_id` (none: the favorite itself), editing the navigation
// path, clearing the search and reloading. Refused while an overlay is open, the presentation is
// not current or the favorite id is empty.
void navigate_panel_folder(PanelWindow& panel, const std::string& favorite_id,
                           const std::optional<std::string>& folder_id,
                           const PanelOverlayState& overlays, uikit::Window& window,
                           uikit::Context<PanelWindow>& cx);

// The folder "back" opens: the path's second-to-last id when the path leads to the shown folder,
// else the page's parentFolderId; none when there is neither.
std::optional<std::string> panel_back_target(const PanelWindow& panel);

// Opens the back target (the favorite itself for none) when the page offers "back".
void navigate_panel_back(PanelWindow& panel, const PanelOverlayState& overlays,
                         uikit::Window& window, uikit::Context<PanelWindow>& cx);

// What a tile picture load captured when it started.
struct PanelImageTicket {
    PanelPresentationKey key;
    std::string item_id;
    // panel_item_signature of the item (with the tree) at the start.
    Json signature;
};

// A tile picture load ended: the image goes into the cache only while the presentation and the
// generations are unchanged and a visible item with that id still has the signature of the
// start; otherwise it is dropped.
void finish_item_image_load(PanelWindow& panel, const PanelImageTicket& ticket, uikit::Image image,
                            uikit::Context<PanelWindow>& cx);

}  // namespace qm
