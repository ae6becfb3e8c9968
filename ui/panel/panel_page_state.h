#pragma once
// What the panel holds of the folder it shows: the page target (favorite and folder), the way
// down to the folder, the search, the five replies of the last applied load kept whole, the
// visible items and their rows, the tile pictures asked for, the expanded folders of the folder
// column, and the bookkeeping of the load in flight (its task, the page on screen, a finished
// load waiting for the panel to be ready, and a view to restore after a cancelled drag).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/lists/panel_rows.h"
#include "ui/panel/panel_page_records.h"
#include "uikit/image.h"
#include "uikit/task.h"

namespace qm {

// A finished load waiting to be applied, with the generations captured when it started.
struct PanelPendingPage {
    std::uint64_t reset_generation = 0;
    std::uint64_t load_generation = 0;
    std::uint64_t presentation_generation = 0;
    PanelPageLoad load;
};

// Where the user was when a drag that opened folders began: the next applied page puts its view
// half back (selection, cursor, anchor, scroll position); the drag itself restores the
// navigation half (favorite, folder, path, search) before it reloads.
struct PanelSavedViewContext {
    std::set<std::string> selected;
    std::optional<std::size_t> cursor;
    std::optional<std::size_t> anchor;
    // The list's top row and the pixel offset within it.
    std::size_t top_row = 0;
    float offset = 0;
    std::string favorite_id;
    std::optional<std::string> folder_id;
    std::vector<std::string> navigation_path;
    std::string search_text;
};

struct PanelPageState {
    // The panel root (top-level favorite) and the folder inside it; none: the favorite itself.
    // An empty favorite id asks for the layout's default favorite.
    std::string favorite_id;
    std::optional<std::string> folder_id;
    // Folder ids from the favorite down to the folder shown.
    std::vector<std::string> navigation_path;
    std::string search_text;
    // The search text as last filtered: trimmed and lower-cased.
    std::string last_query;

    // The replies of the last applied load, whole (null before the first).
    Json catalog;
    Json layout;
    Json page;
    Json tree;
    Json clip_config;

    // The page's items that pass the search, in page order.
    std::vector<Json> visible_items;
    // The visible items broken into the list's rows, and the list itself (its scroll position).
    // The model holds its own copy of what the row layout reads (rebuild_visible_items fills it).
    PanelRowsModel rows;
    // Item id -> picture: no entry never asked; an empty entry asked and not (yet) loaded.
    std::map<std::string, std::optional<uikit::Image>> image_cache;
    // Folders of the folder column shown open.
    std::set<std::string> expanded_folders;
    // Items to select once the next page is applied (a drop's moved items).
    std::vector<std::string> pending_selection;
    // Restored (its view half) by the next applied page.
    std::optional<PanelSavedViewContext> saved_view;

    // The page on screen; none while a page of another folder loads or after it failed.
    std::optional<PanelPageKey> loaded_page;
    // A finished load that waits for the ready flag.
    std::optional<PanelPendingPage> pending_result;
    // The running load; replacing it drops the older one.
    uikit::Task<void> load_task;
    // The tile pictures being read, by item id (a newer request of an item replaces its task).
    std::map<std::string, uikit::Task<void>> image_tasks;

    bool page_loading = false;
    bool reload_pending = false;
};

}  // namespace qm
