#pragma once
// The favorites page's titles: the add marker that a stored title may begin with
// ("[favorites-add:" digits "]", never shown: every display, sort and search of a title removes
// it first; nothing here writes one), the name order of favorites, the search of the folders of
// the loaded tree (the core's search answers items only, so a search's matching folders come
// from here), and the category of a row (0 all, 1 text, 2 images, 3 files, 4 links, 5 folders,
// 6 other) that the category filter and the chips use. All pure; they run on the UI thread.
//
// The view calls:
// - strip_favorites_add_marker wherever it shows, sorts or matches a favorite's title;
// - favorite_name_less / compare_favorites_by_name for the name sort and the move dialog's
//   destinations (stable sorts);
// - search_favorite_folders through build_favorite_list_rows (favorites_data.h) when a search
//   text is set;
// - favorite_row_category for the category filter and a row's category chip.
//
// The messenger rich-text segments of a row are read by ui/rich_segments
// (parse_im_rich_segments); the path states and pictures of a row by ui/content.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_item_views.h"
#include "ui/favorites/favorites_data.h"

namespace qm {

// The title as shown: trimmed of Unicode white space; when it then starts with
// "[favorites-add:", one or more ASCII digits and "]", the text after the "]" with its leading
// white space removed. A marker with anything but digits, without digits or without its "]"
// is kept as part of the title.
std::string strip_favorites_add_marker(std::string_view title);

// The name order: the marker-free titles compared byte by byte (a prefix first), then the ids
// byte by byte.
bool favorite_name_less(const FavorItemDto& a, const FavorItemDto& b);

// The same order for two ids of the tree's items map; an id the map does not hold sorts after
// one it holds, and two such ids are equal.
bool compare_favorites_by_name(const FavoriteTree& tree, std::string_view a, std::string_view b);

// Copies of the tree's folders, in id order, that are children of `parent` (every folder when
// it is none) and, for a query that is not blank once prepared for search, whose marker-free
// title, a space and summary match the query (the shared fuzzy matcher: substring, pinyin,
// word initials).
std::vector<FavorItemDto> search_favorite_folders(const FavoriteTree& tree,
                                                  const std::optional<std::string>& parent,
                                                  std::string_view query);

// The favorite categories, also the positions of the category chips.
inline constexpr std::uint8_t kFavoriteCategoryAll = 0;
inline constexpr std::uint8_t kFavoriteCategoryText = 1;
inline constexpr std::uint8_t kFavoriteCategoryImages = 2;
inline constexpr std::uint8_t kFavoriteCategoryFiles = 3;
inline constexpr std::uint8_t kFavoriteCategoryLinks = 4;
inline constexpr std::uint8_t kFavoriteCategoryFolders = 5;
inline constexpr std::uint8_t kFavoriteCategoryOther = 6;

// The category of a row (1 to 6): folders 5; otherwise by the kind, ASCII letters lower-cased:
// "text" and "html" 1, "image" 2, "file" and "directory" 3, "link" 4, anything else 6.
std::uint8_t favorite_row_category(const FavorItemDto& row);

}  // namespace qm
