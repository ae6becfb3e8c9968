#pragma once
// What a menu's build context is gathered from, by category, and the pure steps of the
// gathering: the extra paths of the caller's text, the recently closed folders that are not
// open, and whether the favorites menus show the bookmark tree.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/global_config.h"
#include "core/model/favor_record.h"

namespace qm {

// When a category shows the bookmark tree.
enum class MenuBookmarkTreeNeed : std::uint8_t {
    Never,
    Always,            // "bookmarks"
    WhenFavoritesShow  // "favor", "super": favorites_show_bookmark_tree
};

// The expensive sources a category's context is gathered from; the settings copies are
// gathered for every category.
struct MenuContextSources {
    bool favorites = false;       // every stored favorite ("favor", "super")
    bool folders = false;         // open and recently closed folders ("file", "reopen", ...)
    bool clipboard_path = false;  // the path on the clipboard ("file", "favor", "super")
    MenuBookmarkTreeNeed bookmark_tree = MenuBookmarkTreeNeed::Never;

    bool operator==(const MenuContextSources&) const = default;
};

// The sources of a category as normalize_menu_kind gives it: "favor" and "super" everything
// (the bookmark tree when the favorites show it), "file" the folders and the clipboard path,
// "reopen" the folders, "bookmarks" the tree alone, every other category nothing.
MenuContextSources menu_context_sources(std::string_view category);

// The caller's extra paths: the text split at ";", each part trimmed, empty parts dropped,
// order kept.
std::vector<std::string> split_extra_paths(std::string_view text);

// The records, in order, that are not empty and not equal as text to an open folder's path, at
// most `limit` of them (a record left out counts against nothing).
std::vector<std::string> collect_unlisted_paths(std::span<const std::string> records,
                                                std::span<const std::string> open,
                                                std::size_t limit);

// Whether a launcher-action favorite stands for the built-in bookmarks menu, as the favorites
// builder decides it when it builds the favorite's node.
using BookmarksMenuFavoriteTest = std::function<bool(const FavorRecord& favorite)>;

// Whether the favorites menus show the bookmark tree: the ShowBookMarksMenu setting, or a
// favorite of kind "ActionClipItem" without an execute parameter that `stands_for_bookmarks`
// takes for the bookmarks menu (an empty test takes none).
bool favorites_show_bookmark_tree(const MenuGlobalSettings& menu,
                                  std::span<const FavorRecord> favorites,
                                  const BookmarksMenuFavoriteTest& stands_for_bookmarks);

// The number of recently closed folders a menu keeps: ReOpenMenuLimit brought into 1..100 and
// never above ReOpenHistoryLimit (itself brought into 1..2000).
std::size_t reopen_menu_limit(const UserSettings& user);

}  // namespace qm
