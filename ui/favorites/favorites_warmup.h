#pragma once
// The favorites view's row-content warm-up: which rows in view need their rich content built,
// the builds the view's RowContentCache hands out for them, whether a finished build is still
// wanted, and what storing it does to the cache and the list (the rows showing the favorite are
// measured again while the rows on screen stay where they are). Everything here runs on the UI
// thread; the builds themselves are build_favorite_row_content (favorites_row_content.h) on the
// background executor.
//
// What the favorites view calls:
// - request_favorites_row_content_builds, on every update of the history window while the
//   favorites page is shown and again after each finished build; it spawns one task per job
//   returned, which runs build_favorite_row_content on the background executor;
// - back on the UI thread in that task: favorite_row_content_current with the view's current
//   values, then apply_favorite_row_content with the result, then
//   request_favorites_row_content_builds again and a redraw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/favor_item_views.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/favorites/favorites_row_content.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/list.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// Most rows one pass looks at: rows in view, whether they have rich content or not.
inline constexpr std::size_t kMaxWarmupRows = 32;
// Rows that count as in view while the list has not placed its rows (before its first frame,
// after a reset or a splice): the first twelve.
inline constexpr std::size_t kUnlaidVisibleRows = 12;

// A row in view with rich content to build.
struct FavoriteRowInView {
    std::size_t index = 0;  // in the list rows
    ItemContentModel content;
};

// The list rows (in display order) in view that have rich content, in row order: those whose
// bounds of the last layout overlap the list's viewport, or, while the list has not placed its
// rows, the first twelve. (A row scrolled out of the last layout is not in view, however near
// the top it is.) Each row in view counts against `budget`, whether it has rich content or not.
std::vector<FavoriteRowInView> rows_in_view_needing_content(std::span<const FavorItemDto> rows,
                                                            const uikit::ListState& list,
                                                            const FavoriteRowReaders& readers,
                                                            std::size_t budget = kMaxWarmupRows);

// What a warm-up pass reads of the view.
struct FavoritesWarmupInputs {
    std::span<const FavorItemDto> rows;  // the list rows, in display order
    uikit::ListState list;               // the rows' list state
    // The rows generation, which the view's content cache is owned by.
    std::uint64_t rows_generation = 0;
    std::uint64_t interaction_generation = 0;
    // The current palette's `text` colour (favorites_appearance_key).
    std::string_view text_color;
    bool load_in_flight = false;
    bool page_active = false;
    bool interactive = false;
    // The history window's chrome: shown, and not tucked away at a screen edge.
    bool window_shown = false;
    bool window_collapsed = false;
};

// One warm-up pass: nothing while a load is in flight, the page is inactive or not
// interactive, or the window is hidden or collapsed; otherwise a build job for each row in view
// with rich content that the cache hands one out for (not built, not being built, the cache
// within its limits). With a window, the image holders of the cache are brought up to date.
std::vector<FavoriteRowContentJob> request_favorites_row_content_builds(
    RowContentCache& cache, const FavoritesWarmupInputs& inputs, const FavoriteRowReaders& readers,
    uikit::Window* window);

// The view's values that decide whether a finished build is still wanted.
struct FavoritesRowContentNow {
    bool page_active = false;
    std::uint64_t rows_generation = 0;
    std::uint64_t interaction_generation = 0;
    std::string_view text_color;
};

// Whether the page is active and the rows generation, interaction generation and text colour are
// still those the job was requested under.
bool favorite_row_content_current(const FavoriteRowContentJob& job,
                                  const FavoritesRowContentNow& now);

// What the view's list needs of a finished build.
struct FavoritesRowContentTarget {
    RowContentCache& cache;
    uikit::ListState list;
    std::span<const FavorItemDto> rows;  // the list rows now
    // The view's smooth-scroll state of the list; none when it has none.
    OverlayScrollbarState* scroll = nullptr;
    // The device pixels of a file icon from the desktop's icon theme.
    int file_icon_pixels = 16;
    // When given, the cache's image holders are brought up to date.
    uikit::Window* window = nullptr;
};

// What storing a build did.
struct FavoriteRowContentApplied {
    bool stored = false;
    std::vector<std::size_t> remeasured_rows;  // indices of the rows measured again

    bool operator==(const FavoriteRowContentApplied&) const = default;
};

// Stores a finished build in the cache when it is `current` (favorite_row_content_current) and
// the first list row of the favorite still has the rich content the build was made for (file
// rows first get their theme icons); otherwise the job only leaves the cache's builds in flight,
// so that a later pass builds the row again. After a store every list row of the favorite is
// measured again, the smooth scroll's pending step is dropped and the scroll position (row and
// offset) stays. Then, with a window, the image holders are brought up to date.
FavoriteRowContentApplied apply_favorite_row_content(const FavoritesRowContentTarget& target,
                                                     const FavoriteRowContentJob& job,
                                                     ContentResources built, bool current,
                                                     const FavoriteRowReaders& readers);

}  // namespace qm
