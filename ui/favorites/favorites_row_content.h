#pragma once
// The rich content of a favorites row and its build. A row shows more than its title when it is
// an image favorite (its stored picture), a file favorite (its files with their states, icons
// and previews) or messenger rich text (its segments and their pictures). What such a row shows
// is described by an ItemContentModel (build_favorite_rich_content), which is also the key under
// which the view's RowContentCache keeps the row's built resources; the resources themselves
// are read and decoded off the UI thread (build_favorite_row_content) within 32 MiB.
//
// What the favorites view calls:
// - build_favorite_rich_content, whenever it needs a row's content model: for the warm-up
//   (favorites_warmup.h), for the cache resync after a page load (sync_favorites_content_cache
//   takes it as its FavoriteRichContentBuilder) and in the row renderer's cache lookup;
// - build_favorite_row_content, on the background executor, for each job the warm-up hands out.
//
// The row category and the add-marker stripping of titles are the favorites page's own helpers;
// the view passes them in a FavoriteRowReaders record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_item_views.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/favorites/favorites_host.h"

namespace qm {

// The key of an image favorite's decoded picture in its row's resources (`images`), where the
// row renderer looks for it.
inline constexpr std::string_view kFavoritePrimaryImageKey = "favorite-primary-image";

// The largest picture a row build keeps: larger ones are scaled down to fit.
inline constexpr std::uint32_t kFavoriteImageMaxWidth = 1024;
inline constexpr std::uint32_t kFavoriteImageMaxHeight = 640;

// Row categories the rich content tells apart (the values of the page's category filter).
inline constexpr std::uint8_t kFavoriteRowImages = 2;
inline constexpr std::uint8_t kFavoriteRowFiles = 3;
inline constexpr std::uint8_t kFavoriteRowFolders = 5;

// What the rich content reads of a row beyond its fields, supplied by the view:
// - `category`: the row's category, 1 to 6 (favorite_row_category);
// - `display_title`: a stored title or summary without its leading add marker
//   (strip_favorites_add_marker).
struct FavoriteRowReaders {
    std::function<std::uint8_t(const FavorItemDto&)> category;
    std::function<std::string(std::string_view)> display_title;
};

// --- file names written in a text ----------------------------------------------------------

// The pieces of a comma-separated text (a file favorite's summary lists its paths that way),
// read one at a time.
struct FileNamePieces {
    std::string_view text;
    std::size_t next = 0;  // where the next piece starts; past the end once every piece was read
};

// The next piece trimmed of white space, skipping blank pieces and the placeholder "文件"; none
// after the last one.
std::optional<std::string> next_file_name_piece(FileNamePieces& pieces);

// --- the texts a row shows -----------------------------------------------------------------

// The row's summary without its add marker; empty when it is one of the placeholders
// "【收藏夹】", "【图片】", "【文件】", "【文本】", "【链接】", or, for a folder, "收藏夹" after
// trimming.
std::string favorite_row_summary(const FavorItemDto& row, const FavoriteRowReaders& readers);
// The title without its add marker, else favorite_row_summary, else the raw summary, with every
// run of white space as one blank.
std::string favorite_row_title_text(const FavorItemDto& row, const FavoriteRowReaders& readers);
// The non-blank `filePaths`, trimmed; for a file row without any, the file names of its summary.
std::vector<std::string> favorite_row_file_paths(const FavorItemDto& row,
                                                 const FavoriteRowReaders& readers);
// The file-entry model of those paths, captioned with the title text, without highlights.
FileListModel favorite_row_file_entries(const FavorItemDto& row, const FavoriteRowReaders& readers);
// A folder: the linked title text ("收藏夹" / "Folder" when it has none). An item with messenger
// segments that show anything: their rich-segments model. Otherwise the linked title text.
ItemContentModel favorite_row_text_content(const FavorItemDto& row,
                                           const FavoriteRowReaders& readers);

// --- the rich content ----------------------------------------------------------------------

// The row's rich content: none for folders; the file entries of a file row; the text content of
// an image row or of a row with messenger segments; none for every other row.
std::optional<ItemContentModel> build_favorite_rich_content(const FavorItemDto& row,
                                                            const FavoriteRowReaders& readers);

// One build of a row's resources: what the cache handed out for the row and what the build and
// the acceptance of its result need. Owned copies only: it goes to the background executor.
struct FavoriteRowContentJob {
    // The cache's job: `key` is the favorite id, `content` the rich content, `owner` the rows
    // generation and `appearance_key` the palette's text colour, all as of the request.
    RowContentBuildJob build;
    FavorItemDto row;
    // An image favorite: its stored picture is loaded instead of the content's files.
    bool primary_image = false;
    // The view's interaction generation at the request.
    std::uint64_t interaction_generation = 0;
};

// Off the UI thread: an image favorite's stored picture (load_favorite_image), decoded and
// scaled to fit 1024 x 640, under kFavoritePrimaryImageKey (the key without a picture when it
// cannot be read or decoded); for other rows the states of their files, the previews of image
// files and the pictures of messenger segments (build_row_content_resources). The record is kept
// within 32 MiB. Never throws: a build that fails gives no resources, which stored like any
// other result keeps the row on its text instead of building it again and again. The icons of
// the desktop's icon theme are read on the UI thread afterwards (apply_favorite_row_content).
ContentResources build_favorite_row_content(const FavoritesHost& host,
                                            const FavoriteRowContentJob& job);

}  // namespace qm
