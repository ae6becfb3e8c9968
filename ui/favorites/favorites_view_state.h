#pragma once
// What the favorites page remembers of how the user left it: the layout, the rows' display
// settings, the folder on display, the folders open in the sidebar, and per folder and layout
// the selected row, the open tree folders and the scroll position. Rows, folders and contexts
// are named by id paths: the favorite ids from a top-level folder down to the thing itself,
// compared element by element, byte for byte; the empty path is the root.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

using FavoriteIdPath = std::vector<std::string>;
// Ordered element by element: a path sorts before every longer path that begins with it.
using FavoriteIdPathSet = std::set<FavoriteIdPath>;

// How the rows look.
struct FavoriteDisplay {
    bool detailed = false;   // detailed rows
    bool show_time = false;  // rows show their time
    bool show_count = true;  // folder rows show their number of children
    // The hover actions rows offer, by name.
    std::vector<std::string> hover{"primary", "edit", "delete"};

    bool operator==(const FavoriteDisplay&) const = default;
};

// The row at the top of the list's viewport and how many pixels it is scrolled into.
struct ScrollAnchor {
    FavoriteIdPath path;
    float offset = 0;

    bool operator==(const ScrollAnchor&) const = default;
};

// One folder as the user left it in one layout; (layout, folder) is its key.
struct ContextState {
    std::uint8_t layout = 0;  // FavoritesLayout
    FavoriteIdPath folder;    // empty: the root
    FavoriteIdPathSet expanded;
    std::optional<FavoriteIdPath> selected;
    std::optional<ScrollAnchor> scroll_anchor;

    bool operator==(const ContextState&) const = default;
};

struct FavoritesViewState {
    std::uint32_t version = 1;
    std::uint8_t layout = 0;  // FavoritesLayout; SidebarList
    FavoriteDisplay display;
    FavoriteIdPath active_folder;
    FavoriteIdPathSet sidebar_expanded;
    std::vector<ContextState> contexts;  // least recently used first

    bool operator==(const FavoritesViewState&) const = default;
};

}  // namespace qm
