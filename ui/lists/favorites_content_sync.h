#pragma once
// The favorites view's content cache after a page load: an entry survives only when its row is
// unchanged (same id and signature as before the page was applied) and the row's rich content is
// still equal to what the entry was built from, in the theme now shown. Everything else is
// evicted, builds in flight are cancelled and pictures nothing uses any more are released.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model/favor_item_views.h"
#include "ui/content/content_model.h"
#include "ui/preview/theme_tokens.h"

namespace qm {

class RowContentCache;
namespace uikit {
class Window;
}

// One row of the favorites view's row index: its id, the folder path it belongs to and its
// signature (row_signature).
struct FavoriteRowIndexRecord {
    std::string id;
    std::vector<std::string> folder_path;
    std::string signature;

    bool operator==(const FavoriteRowIndexRecord&) const = default;
};

// The rich content of a favorites row, none when it has none (the favorites view's
// build_favorite_rich_content).
using FavoriteRichContentBuilder =
    std::function<std::optional<ItemContentModel>(const FavorItemDto&)>;

// (row id, content) of every row whose id is in `unchanged_ids` and that has rich content, in
// row order.
std::vector<std::pair<std::string, ItemContentModel>> unchanged_favorite_contents(
    std::span<const FavorItemDto> rows, const std::unordered_set<std::string>& unchanged_ids,
    const FavoriteRichContentBuilder& build_rich_content);

// The `text` colour of the palette shown: the dark one when `dark`, else the light one.
std::string_view favorites_appearance_key(const ThemeVariants& themes, bool dark);

// What the resync reads of the favorites view.
struct FavoritesContentSyncInputs {
    std::span<const FavorItemDto> rows;                      // the rows now shown
    std::span<const FavoriteRowIndexRecord> previous_index;  // before the page was applied
    std::span<const FavoriteRowIndexRecord> current_index;   // of the rows now shown
    std::string_view appearance_key;  // favorites_appearance_key of the view's palettes
    std::uint64_t owner = 0;          // the view's owner token for its cache
    FavoriteRichContentBuilder build_rich_content;
};

// Keeps the entries of unchanged rows whose content is still equal (in their order), evicts the
// others, binds the cache to the view's owner token, cancels every build in flight and, with a
// window, releases the pictures nothing uses any more. Returns how many entries stayed.
std::size_t sync_favorites_content_cache(RowContentCache& cache,
                                         const FavoritesContentSyncInputs& inputs,
                                         uikit::Window* window);

}  // namespace qm
