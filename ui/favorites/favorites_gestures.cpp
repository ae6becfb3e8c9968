/*
 * Works out, from values passed in, where a dragged favorite would land and which calls a pointer
 * move should lead to. A press that turns into a drag is checked by favorites_drag_can_begin and
 * then packed into a ContentDrag; after that, each move goes through favorites_drag_move_steps.
 * That function asks favorite_row_drop_target for rows and favorites_shown_folder_path for the
 * area around them, and returns steps for the caller to run. Nothing is remembered between calls.
 * Throughout, an absent folder id or an empty path stands for the top level.
 */
#include "ui/favorites/favorites_gestures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "uikit/div.h"

namespace qm {
namespace {

using DragMoveSteps = FavoritesDragMoveSteps;

// Gives the second-to-last id: {"a", "b", "c"} yields "b", while {"a"} yields none because that
// row sits at the top level.
std::optional<std::string> folder_above_row(std::span<const std::string> path) {
    if (path.size() < 2)
        return std::nullopt;
    return path[path.size() - 2];
}

// Both edges count as inside, so a point on the border shared by two rows lies within both.
bool within_bounds(uikit::Bounds bounds, uikit::Point point) {
    return bounds.left() <= point.x && point.x <= bounds.right() && bounds.top() <= point.y &&
           point.y <= bounds.bottom();
}

FavoriteDropTarget into_folder(std::optional<std::string> folder) {
    return FavoriteDropTarget{std::move(folder), std::nullopt, DropPlacement::Into};
}

}  // namespace

bool favorites_reorder_allowed(std::string_view search_text, std::uint8_t category_filter,
                               bool name_sort) {
    return search_text.empty() && category_filter == 0 && !name_sort;
}

std::optional<FavoriteDropTarget> favorite_row_drop_target(
    std::span<const std::string> row_path, bool is_folder,
    const std::optional<std::string>& first_child_id, float y, float height, bool reorder_allowed) {
    // isnormal turns away zero, NaN and infinity but accepts negative numbers, hence the separate
    // height test. The empty-path test must come before back() below.
    if (row_path.empty() || !std::isfinite(y) || !std::isnormal(height) || height < 0 || y < 0 ||
        y > height)
        return std::nullopt;
    const std::string& row_id = row_path.back();
    const auto beside = [&](DropPlacement placement) {
        return FavoriteDropTarget{folder_above_row(row_path), row_id, placement};
    };
    std::optional<FavoriteDropTarget> target;
    if (!reorder_allowed) {
        if (is_folder)
            target = into_folder(row_id);
    } else if (is_folder) {
        // A 24 px row has 8 px bands: y below 8 is before, above 16 is after, and 8 to 16 is into.
        // A 60 px row is capped at 10 px bands, leaving 10 to 50 for into.
        const float edge = std::min(height / 3, 10.0f);
        if (y < edge)
            target = beside(DropPlacement::Before);
        else if (y > height - edge)
            target = beside(DropPlacement::After);
        else
            target = into_folder(row_id);
    } else {
        // The exact middle counts as after: in a 20 px row, y = 10 is not below 10.
        target = beside(y < height / 2 ? DropPlacement::Before : DropPlacement::After);
    }
    // An item row without reordering leaves the target empty, and it must not be dereferenced
    // then.
    if (target)
        target = adjust_drop_after_open_folder(std::move(*target), row_id, first_child_id);
    return target;
}

// ----- Starting a drag on a row

ContentDrag build_favorite_content_drag(const FavoriteContentDragInput& input) {
    // Rows are matched by whole path, so the same id under another path does not count as
    // selected.
    const bool in_selection =
        std::any_of(input.selected.begin(), input.selected.end(),
                    [&](const FavoriteDragRow& row) { return row.path == input.row.path; });
    // The span only views the input and is never empty: it holds the pressed row, or a selection
    // known to contain it. The front() call for the label relies on that.
    std::span<const FavoriteDragRow> rows(&input.row, 1);
    if (!input.row_alone && in_selection)
        rows = input.selected;

    // Both lists are filled in one loop, so the same index in each describes the same row.
    std::vector<std::string> ids;
    std::vector<std::vector<std::string>> paths;
    ids.reserve(rows.size());
    paths.reserve(rows.size());
    for (const FavoriteDragRow& row : rows) {
        ids.push_back(row.id);
        paths.push_back(row.path);
    }
    std::string label = rows.size() == 1 ? rows.front().title
                                         : std::to_string(rows.size()) +
                                               (input.chinese ? " 个收藏项" : " favorites");
    // The source folder comes from the pressed row even when other selected rows lie in different
    // folders.
    DragSource source{DragSource::Kind::Favorite, input.drag_revision,
                      folder_above_row(input.row.path)};
    return start_drag_gesture(std::move(source), std::move(ids), std::move(paths), input.page_token,
                              input.interaction_generation, std::move(label));
}

bool favorites_drag_can_begin(const FavoritesDragBeginState& state) {
    return state.page_active && !state.busy && !state.load_in_flight && !state.dialog_open &&
           state.tree_loaded && state.rows_generation == state.press_rows_generation;
}

// ----- Drag moves over the page

std::vector<std::string> favorites_shown_folder_path(const FavoritesDragView& view) {
    if (view.layout == kFavoritesTreeLayout || !view.active_folder_id)
        return {};
    // The loaded path is used only if it ends at the active folder; otherwise it describes another
    // folder and would misdirect the drop.
    if (!view.folder_path.empty() && view.folder_path.back() == *view.active_folder_id)
        return view.folder_path;
    if (!view.context_path_of)
        return {*view.active_folder_id};
    return view.context_path_of(*view.active_folder_id);
}

std::optional<FavoritesDragMoveSteps> favorites_drag_move_steps(const FavoritesDragCapture& capture,
                                                                uikit::Bounds bounds,
                                                                const uikit::MouseMoveEvent& event,
                                                                const FavoritesDragView& view) {
    // First and cheap: every handler of the page runs on every move of every drag.
    if (!within_bounds(bounds, event.position))
        return std::nullopt;
    const bool copy = event.modifiers.control;
    DragMoveSteps steps;
    switch (capture.element) {
        case FavoritesDragElement::FolderRow:
        case FavoritesDragElement::Row: {
            const bool sidebar = capture.element == FavoritesDragElement::FolderRow;
            const bool is_folder = sidebar || capture.is_folder;
            // The pointer's y is made relative to the row's top. The result may be empty, and the
            // step is still issued so the caller learns that this row offers no target.
            std::optional<FavoriteDropTarget> target = favorite_row_drop_target(
                capture.context_path, is_folder, capture.first_child_id,
                event.position.y - bounds.top(), bounds.size.height, view.reorder_allowed);
            steps.drop_into =
                DragMoveSteps::DropInto{capture.context_path, std::move(target), sidebar, copy};
            steps.sync_route = true;
            break;
        }
        case FavoritesDragElement::AllFavorites:
            steps.drop_into = DragMoveSteps::DropInto{{}, into_folder(std::nullopt), true, copy};
            steps.sync_route = true;
            break;
        case FavoritesDragElement::UpRow: {
            std::optional<std::string> folder;
            // An empty path means the level above is the top level, so the folder stays unset.
            if (!capture.context_path.empty())
                folder = capture.context_path.back();
            steps.drop_into = DragMoveSteps::DropInto{capture.context_path,
                                                      into_folder(std::move(folder)), false, copy};
            steps.sync_route = true;
            break;
        }
        case FavoritesDragElement::Pane:
        case FavoritesDragElement::ListRegion: {
            // Without a search text, an empty path is still a valid target, the top level. With
            // one, only a non-empty path is.
            std::vector<std::string> path = favorites_shown_folder_path(view);
            // A search over everything shows no folder to drop into: only the route is
            // published again, with whatever an earlier handler accepted.
            if (view.search_text.empty() || !path.empty())
                steps.hover_folder = DragMoveSteps::HoverFolder{std::move(path), copy};
            steps.sync_route = true;
            // False selects the list here; it does not switch tracking off. The surrounding pane
            // leaves the value unset.
            if (capture.element == FavoritesDragElement::ListRegion)
                steps.track_hover_sidebar = false;
            break;
        }
        case FavoritesDragElement::FoldersRegion:
            // Only hover tracking is requested, so a target set by another element's handler is
            // left alone.
            steps.track_hover_sidebar = true;
            break;
    }
    return steps;
}

}  // namespace qm
