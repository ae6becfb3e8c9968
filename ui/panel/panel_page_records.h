#pragma once
// The favorite panel's page records: what one page load brings from the core (the panel catalog,
// the panel layout, the page, the favorites tree and the clip configuration, each kept whole as
// JSON) and the pure queries the panel runs over those replies on the UI thread: single fields
// read with a fixed default, the item signature that tells whether a tile's picture may have
// changed, the root that owns a folder, the rows of the folder column and the path from a
// favorite down to a folder.
//
// Reading rule of every lookup: a missing key, a null or a value of another type reads as the
// field's default (texts: empty; flags: true only for the JSON boolean true; arrays: empty). A
// lookup never fails. The replies may disagree with themselves (children lists naming each other,
// ids listed twice); every walk here ends, and the walks over the folder structure keep their
// own stacks, so that a very deep chain of folders cannot exhaust the thread's stack.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/content_drag/content_drag.h"
#include "ui/lists/panel_rows.h"

namespace qm {

// The folder id that stands for the favorites no folder holds; listed last in the folder column,
// it can be shown but never receives a drop.
inline constexpr std::string_view kPanelDetachedFolderId = "__oru:detached-orphans";

// What one page load hands from the background to the UI thread.
struct PanelPageLoad {
    // The panel root the page belongs to, as the load resolved it.
    std::string favorite_id;
    // The folder inside the root that was asked for; none: the root itself.
    std::optional<std::string> folder_id;
    Json catalog;      // panel.catalog.get
    Json layout;       // panel.layout.get
    Json page;         // panel.page.get
    Json tree;         // favor.tree.get
    Json clip_config;  // clip.config.get
};

// The page on screen: its root, the folder it shows (the page's currentFavorId) and the reset and
// presentation generations it was applied under.
struct PanelPageKey {
    std::string favorite_id;
    std::string shown_folder_id;
    std::uint64_t reset_generation = 0;
    std::uint64_t presentation_generation = 0;

    bool operator==(const PanelPageKey&) const = default;
};

// One row of the folder column.
struct PanelNavRow {
    // The panel root the row belongs to.
    std::string favorite_id;
    // The folder the row stands for; the root's own id for a top-level row.
    std::string folder_id;
    std::string title;
    // Folder ids from the top level down to and including folder_id.
    std::vector<std::string> path;
    // The folder one level up; none at the top level.
    std::optional<std::string> parent_folder_id;
    std::uint32_t depth = 0;
    bool has_child_folders = false;

    bool operator==(const PanelNavRow&) const = default;
};

// Where a drop lands: a folder (none: the top level), an anchor item and before/after/into.
// Equality compares all three, two absent folders or anchors counting as equal.
using PanelDropTarget = FavoriteDropTarget;

// --- Field lookups ----------------------------------------------------------------------------

// The member, or a null value when `object` is not an object or has no such key.
const Json& panel_member(const Json& object, std::string_view key);
// The member itself, or none when `object` is not an object or has no such key.
const Json* panel_find(const Json& object, std::string_view key);
// The tree's item of that id (`items` of the favorites tree), or none when it has none or a null.
const Json* panel_tree_item(const Json& tree, std::string_view id);
// The member's text; empty for anything but a string.
std::string panel_text(const Json& object, std::string_view key);
// True only when the member is the JSON boolean true.
bool panel_flag(const Json& object, std::string_view key);
// The member when it is an array, else an empty array.
const Json& panel_array(const Json& object, std::string_view key);
// The member's text when it is a string; none otherwise (an optional id of a reply).
std::optional<std::string> panel_optional_text(const Json& object, std::string_view key);
// The id of a page item or a nav entry's item: its `id` text, else the empty text.
std::string panel_item_id(const Json& item);
// An optional id as the core takes it: null when absent, else the string.
Json optional_text_value(const std::optional<std::string>& text);

// --- Queries ----------------------------------------------------------------------------------

// The tile style of a page (its appearance's panelStyle).
PanelStyle panel_style_of_page(const Json& page);

// [kind, icon, revision, updateTime, imagePath]: the page item's kind and icon and the tree
// item's three fields (null when missing); equal signatures mean the same picture.
Json panel_item_signature(const Json& item, const Json& tree);

// The top-level nav entry whose subtree holds the folder (the entry itself included); null when
// none does or the entries are not an array.
const Json* find_nav_entry_for_folder(const Json& nav_entries, std::string_view folder_id);
// Whether the folder is the entry or lies below it; an id already in `visited` is not searched
// again (cycles and repeats end).
bool nav_entry_contains_folder(const Json& entry, std::string_view folder_id,
                               std::set<std::string>& visited);
// The panel root that owns the folder: in single-root mode the layout's defaultFavorItemId
// (whatever the folder); in multi-root mode the favorItemId of the first top-level entry holding
// it; none when none does.
std::optional<std::string> owning_root_favor_id(const Json& layout, std::string_view folder_id);

// The folder column's rows: the top-level rows (the single root, or one per root in multi-root
// mode) with the children of every expanded folder directly after it, depth first; last, when
// the layout counts detached favorites, the detached pseudo-folder ("独立收藏" / "Detached
// favorites" by the UI language).
std::vector<PanelNavRow> build_panel_nav_rows(const Json& layout,
                                              const std::set<std::string>& expanded);
// The recursive step of build_panel_nav_rows: the rows of `entries` under `root_id` at `depth`
// below `ancestors`, appended to `rows`. Entries without a non-empty favorItemId are skipped
// with their subtree; children follow only while their folder is expanded.
void flatten_panel_nav_entries(const Json& entries, const std::string& root_id, std::uint32_t depth,
                               const std::vector<std::string>& ancestors,
                               const std::set<std::string>& expanded,
                               std::vector<PanelNavRow>& rows);

// The first path (depth first, children in list order) through the tree's childrenById from
// `root_id` to `folder_id`, both included; [root] when they are equal; none when the folder
// cannot be reached.
std::optional<std::vector<std::string>> find_folder_path(const Json& tree, std::string_view root_id,
                                                         std::string_view folder_id);

}  // namespace qm
