#include "ui/favorites/favorites_warmup.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ui/content/content_resources_builder.h"
#include "uikit/geometry.h"
#include "uikit/window.h"

namespace qm {

namespace {

// Whether the list's last layout placed its current rows: not before the first frame, nor after
// a reset or a splice (which forget the placements), nor in a viewport that shows nothing.
bool favorite_rows_laid_out(const uikit::ListState& list) {
    const uikit::ListRange rendered = list.rendered_range();
    return !rendered.empty() && list.laid_out_item_bounds(rendered.start).has_value();
}

}  // namespace

std::vector<FavoriteRowInView> rows_in_view_needing_content(std::span<const FavorItemDto> rows,
                                                            const uikit::ListState& list,
                                                            const FavoriteRowReaders& readers,
                                                            std::size_t budget) {
    std::vector<FavoriteRowInView> found;
    const auto visit = [&](std::size_t index) {
        --budget;
        if (std::optional<ItemContentModel> content =
                build_favorite_rich_content(rows[index], readers))
            found.push_back({index, std::move(*content)});
    };
    if (!favorite_rows_laid_out(list)) {
        // Nothing placed yet: the list shows its first rows first.
        for (std::size_t index = 0; index < std::min(kUnlaidVisibleRows, rows.size()) && budget > 0;
             ++index)
            visit(index);
        return found;
    }
    // Only the rows of the last layout have bounds; those overlapping the viewport are in view.
    const std::optional<uikit::Bounds> viewport = list.viewport_bounds();
    const uikit::ListRange rendered = list.rendered_range();
    for (std::size_t index = rendered.start;
         index < std::min(rendered.end, rows.size()) && budget > 0 && viewport; ++index) {
        const std::optional<uikit::Bounds> bounds = list.laid_out_item_bounds(index);
        if (bounds && bounds->bottom() > viewport->top() && bounds->top() < viewport->bottom())
            visit(index);
    }
    return found;
}

std::vector<FavoriteRowContentJob> request_favorites_row_content_builds(
    RowContentCache& cache, const FavoritesWarmupInputs& inputs, const FavoriteRowReaders& readers,
    uikit::Window* window) {
    std::vector<FavoriteRowContentJob> jobs;
    if (inputs.load_in_flight || !inputs.page_active || !inputs.interactive ||
        !inputs.window_shown || inputs.window_collapsed)
        return jobs;
    for (FavoriteRowInView& in_view :
         rows_in_view_needing_content(inputs.rows, inputs.list, readers)) {
        const FavorItemDto& row = inputs.rows[in_view.index];
        std::optional<RowContentBuildJob> build = request_row_content_build(
            cache, inputs.rows_generation, row.id, in_view.content, 0, inputs.text_color);
        if (!build)
            continue;  // built, being built, or the cache refuses for now
        FavoriteRowContentJob job;
        job.build = std::move(*build);
        job.row = row;
        job.primary_image =
            readers.category && !row.is_folder && readers.category(row) == kFavoriteRowImages;
        job.interaction_generation = inputs.interaction_generation;
        jobs.push_back(std::move(job));
    }
    if (window != nullptr)
        sync_row_image_holders(cache, *window);
    return jobs;
}

bool favorite_row_content_current(const FavoriteRowContentJob& job,
                                  const FavoritesRowContentNow& now) {
    return now.page_active && job.build.owner == now.rows_generation &&
           job.interaction_generation == now.interaction_generation &&
           job.build.appearance_key == now.text_color;
}

FavoriteRowContentApplied apply_favorite_row_content(const FavoritesRowContentTarget& target,
                                                     const FavoriteRowContentJob& job,
                                                     ContentResources built, bool current,
                                                     const FavoriteRowReaders& readers) {
    FavoriteRowContentApplied applied;
    // The row must still show what the build was made for.
    bool matches = false;
    if (current) {
        const auto first =
            std::find_if(target.rows.begin(), target.rows.end(),
                         [&](const FavorItemDto& row) { return row.id == job.build.key; });
        if (first != target.rows.end()) {
            const std::optional<ItemContentModel> content =
                build_favorite_rich_content(*first, readers);
            matches = content && row_content_equals(*content, job.build.content);
        }
    }
    if (matches)
        add_theme_file_icons(built, job.build.content, target.file_icon_pixels);
    applied.stored = store_built_row_content(target.cache, job.build, std::move(built), matches);

    if (applied.stored) {
        // The rows of the favorite change height; the rows on screen stay where they are.
        const std::optional<uikit::ListOffset> top = target.list.explicit_scroll_top();
        uikit::ListState list = target.list;
        for (std::size_t index = 0; index < target.rows.size(); ++index) {
            if (target.rows[index].id != job.build.key)
                continue;
            list.remeasure_items({index, index + 1});
            applied.remeasured_rows.push_back(index);
        }
        if (target.scroll != nullptr)
            invalidate_list_measurement(*target.scroll);
        if (top)
            list.scroll_to(*top);
    }
    if (target.window != nullptr)
        sync_row_image_holders(target.cache, *target.window);
    return applied;
}

}  // namespace qm
