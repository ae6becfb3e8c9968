#pragma once
// What the panel holds of the folder it shows: the page target (favorite and folder), the way
// down to the folder, the search, the five replies of the last applied load kept whole, the
// visible items, the tile pictures asked for, the expanded folders of the folder column, and the
// bookkeeping of the load in flight.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/lists/panel_rows.h"
#include "uikit/image.h"
#include "uikit/task.h"

namespace qm {

struct PanelPageState {
    // The panel root (top-level favorite) and the folder inside it; none: the favorite itself.
    std::string favorite_id;
    std::optional<std::string> folder_id;
    // Folder ids from the favorite down to the folder shown.
    std::vector<std::string> navigation_path;
    std::string search_text;
    std::string last_query;

    // The replies of the last applied load, whole (null before the first).
    Json catalog;
    Json layout;
    Json page;
    Json tree;
    Json clip_config;

    // The page's items that pass the search, in page order.
    std::vector<Json> visible_items;
    // Item id -> picture: no entry never asked; an empty entry asked and not (yet) loaded.
    std::map<std::string, std::optional<uikit::Image>> image_cache;
    // Folders of the folder column shown open.
    std::set<std::string> expanded_folders;
    // Items to select once the next page is applied (a drop's moved items).
    std::vector<std::string> pending_selection;

    bool page_loading = false;
    bool reload_pending = false;
};

}  // namespace qm
