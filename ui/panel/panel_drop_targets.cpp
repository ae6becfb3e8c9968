/*
 * Turns pointer moves of a content drag over the panel into a drop target, a drag route and, where
 * they apply, an edge scroll and a spring-loaded folder. A drag-move handler tests its bounds,
 * derives a candidate from the pointer's offset, then calls update_panel_drop_target before
 * publish_panel_drop_route, because the second reads the shown target that the first stored. The
 * steps share their results through panel.drag and check them against the tree and page state in
 * panel.page. The last two functions only filter the stored hover target for drops on the folder
 * column.
 */
#include "ui/panel/panel_drop_targets.h"

#include "ui/panel/panel_page_records.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "core/favorites/panel/panel_pages.h"
#include "core/util/text.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/panel/panel_presentation.h"

namespace qm {
namespace {

// An id missing from the tree, a missing flag and a flag that is not a boolean all count as "not a
// folder", so malformed data refuses a drop instead of allowing it.
bool is_tree_folder(const Json& tree, const std::string& id) {
    const Json* item = panel_tree_item(tree, id);
    const Json* flag = item ? panel_find(*item, "isFolder") : nullptr;
    return flag && flag->is_boolean() && flag->get<bool>();
}

// The text elements of an array member (none for anything else).
std::vector<std::string> text_elements(const Json* array) {
    std::vector<std::string> texts;
    if (!array || !array->is_array())
        return texts;
    for (const Json& element : *array) {
        // Elements of another type are skipped one by one; the rest of the array still counts.
        if (element.is_string())
            texts.push_back(element.get<std::string>());
    }
    return texts;
}

// An id without an entry in `childrenById` has no children here, the same as one with an empty
// list.
std::vector<std::string> child_ids_in_tree(const Json& tree, const std::string& id) {
    const Json* index = panel_find(tree, "childrenById");
    return text_elements(index ? panel_find(*index, id) : nullptr);
}

std::string page_text(const PanelWindow& panel, std::string_view key) {
    const Json* value = panel_find(panel.page.page, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A missing or non-boolean member matches neither value, so asking for false is not the negation
// of asking for true. Callers choose the value that must be stated explicitly.
bool page_flag_is(const PanelWindow& panel, std::string_view key, bool wanted) {
    const Json* value = panel_find(panel.page.page, key);
    return value && value->is_boolean() && value->get<bool>() == wanted;
}

// The text is trimmed first, so a search box holding only white space does not count as a search.
bool searching(const PanelWindow& panel) {
    return !trim_unicode(panel.page.search_text).empty();
}

bool gesture_ended(const ContentDrag& drag) {
    return drag_finish_state(drag) != DragFinish::Live;
}

// Positive, finite and not subnormal.
bool positive_normal(float value) {
    return std::isnormal(value) && value > 0;
}

// Edges included, unlike Bounds::contains.
bool within(uikit::Bounds bounds, uikit::Point point) {
    // A point on the border shared by two neighbours lies in both, so both handlers act on it and
    // the later one's candidate stands. A NaN coordinate fails the comparisons and lies in
    // neither.
    return bounds.left() <= point.x && point.x <= bounds.right() && bounds.top() <= point.y &&
           point.y <= bounds.bottom();
}

// Whether walking down from `start` through childrenById reaches `folder` (`start` included).
// The visited set ends cycles.
bool subtree_reaches(const Json& tree, const std::string& start, const std::string& folder) {
    // An explicit stack instead of recursion keeps deep trees off the call stack. The order of the
    // walk does not matter, since only reachability is asked.
    std::vector<std::string> stack{start};
    std::set<std::string> visited;
    while (!stack.empty()) {
        std::string id = std::move(stack.back());
        stack.pop_back();
        if (!visited.insert(id).second)
            continue;
        // Tested before the children are read, so a start equal to the folder is a hit even when
        // the tree lists no children for it.
        if (id == folder)
            return true;
        for (std::string& child : child_ids_in_tree(tree, id))
            stack.push_back(std::move(child));
    }
    return false;
}

// The folder path to a candidate's folder: along the navigation path when the folder is on it
// or one of its last folder's children, else searched in the tree from the panel root.
std::optional<std::vector<std::string>> candidate_target_path(
    const PanelWindow& panel, const std::optional<PanelDropTarget>& candidate,
    const PanelDragHandlers& handlers) {
    // No path at all means the top level or no candidate; the empty path at the end means a folder
    // that was named but could not be located.
    if (!candidate || !candidate->folder)
        return std::nullopt;
    const std::string& folder = *candidate->folder;
    const std::vector<std::string>& navigation = panel.page.navigation_path;
    // Searched from the deep end, so an id that occurs twice on the path matches its deepest
    // occurrence.
    const auto on_path = std::find(navigation.rbegin(), navigation.rend(), folder);
    // base() of a reverse iterator points one past the element found, so the folder itself is
    // included: with navigation a, b, c and folder b the path is a, b.
    if (on_path != navigation.rend())
        return std::vector<std::string>(navigation.begin(), on_path.base());
    if (!navigation.empty()) {
        // A child of the folder shown only extends the navigation path: with a, b, c and child d
        // the path is a, b, c, d. This spares the search through the whole tree.
        const std::vector<std::string> children =
            child_ids_in_tree(panel.page.tree, navigation.back());
        if (std::find(children.begin(), children.end(), folder) != children.end()) {
            std::vector<std::string> path = navigation;
            path.push_back(folder);
            return path;
        }
    }
    if (handlers.find_folder_path) {
        if (auto found = handlers.find_folder_path(panel.page.tree, panel.page.favorite_id, folder))
            return std::move(*found);
    }
    return std::vector<std::string>{};
}

void clear_hover_open(PanelWindow& panel) {
    panel.drag.hover_open.reset();
}

}  // namespace

// ----- The drop acceptance

bool panel_drop_target_eq(const std::optional<PanelDropTarget>& a,
                          const std::optional<PanelDropTarget>& b) {
    return a == b;
}

bool panel_drop_allowed(const Json& tree, const ContentDrag& drag, const PanelDropTarget& target,
                        bool copy) {
    // An empty drag has to be refused here: the loop and the all_of below would both pass over an
    // empty list and accept it.
    if (drag.item_ids.empty())
        return false;
    if (target.folder) {
        if (*target.folder == kDetachedOrphansPage || !is_tree_folder(tree, *target.folder))
            return false;
    }
    if (target.placement != DropPlacement::Into && !target.anchor)
        return false;
    // History rows are decided before the checks below because those look the dragged ids up in
    // the favorites tree. The folder itself was already validated above.
    if (drag.source.kind == DragSource::Kind::History)
        return target.folder.has_value();
    // Moving an item next to itself names no new position, while a copy beside its original does,
    // so Control lifts this check. It lifts no other one.
    if (!copy && target.anchor &&
        std::find(drag.item_ids.begin(), drag.item_ids.end(), *target.anchor) !=
            drag.item_ids.end())
        return false;
    for (const std::string& id : drag.item_ids) {
        if (!panel_tree_item(tree, id))
            return false;
        // Keeps a folder from ending up inside itself. If A holds B, dragging A into B walks from
        // A, reaches B and refuses; dragging A into A is refused at the first step. This holds for
        // copies too.
        if (target.folder && subtree_reaches(tree, id, *target.folder))
            return false;
    }
    // One item that is not a folder refuses the whole drag at the top level; the folders among the
    // items are not accepted separately.
    if (!target.folder) {
        return std::all_of(drag.item_ids.begin(), drag.item_ids.end(),
                           [&](const std::string& id) { return is_tree_folder(tree, id); });
    }
    return true;
}

// Reads the `children` array of each tree item, whereas the acceptance check walks the
// `childrenById` index. The set doubles as the visited mark, which ends cycles; ids the caller put
// in beforehand therefore cut off their subtrees. In a cycle the starting id can itself be added.
void collect_descendant_ids(const Json& tree, const std::string& id, std::set<std::string>& ids) {
    const Json* item = panel_tree_item(tree, id);
    for (const std::string& child : text_elements(item ? panel_find(*item, "children") : nullptr)) {
        if (ids.insert(child).second)
            collect_descendant_ids(tree, child, ids);
    }
}

bool panel_can_reorder_children(const PanelWindow& panel) {
    if (searching(panel))
        return false;
    // Only an explicit false refuses; a page without the member can still be reordered.
    if (page_flag_is(panel, "canReorderChildren", false))
        return false;
    return page_text(panel, "currentFavorId") != kDetachedOrphansPage;
}

// ----- The shared step

void update_panel_drop_target(PanelWindow& panel, const ContentDrag& drag,
                              std::optional<PanelDropTarget> candidate, bool copy,
                              uikit::Window& window, const PanelDragHandlers& handlers) {
    // Returning here leaves the drag state as it was, including the target already shown.
    if (!is_panel_presentation_current(panel) || panel.command.in_flight ||
        panel.page.page_loading || gesture_ended(drag))
        return;
    begin_panel_drag(panel, drag, window, handlers);
    // Copied, not moved, because the candidate is still needed below. This and the path are stored
    // before validation, which may empty the candidate.
    panel.drag.last_hover_target = candidate;
    panel.drag.target_path = candidate_target_path(panel, candidate, handlers);
    if (candidate && !panel_drop_allowed(panel.page.tree, drag, *candidate, copy))
        candidate.reset();
    // Pointer moves arrive far more often than the target changes, so an equal target ends here
    // without a redraw.
    if (panel_drop_target_eq(candidate, panel.drag.shown_target))
        return;
    panel.drag.shown_target = std::move(candidate);
    window.refresh();
}

void publish_panel_drop_route(PanelWindow& panel, const ContentDrag& drag, uikit::Bounds hot_rect,
                              uikit::Window& window) {
    // Removed before the conditions are tested, so a move that finds no valid target also
    // withdraws the route published by the previous move.
    remove_window_drag_route(window);
    if (gesture_ended(drag) || !is_panel_presentation_current(panel) || panel.command.in_flight ||
        panel.page.page_loading || !panel.drag.shown_target)
        return;
    panel.host->set_window_drag_route(drag, *panel.drag.shown_target, hot_rect, window);
    const PanelPresentationKey key = panel.presentation_key();
    // Takes the target path as it stands now, so a handler that corrects the path has to do so
    // before publishing.
    panel.drag.armed_drop =
        PanelArmedDrop{drag.gesture_id,      *panel.drag.shown_target, panel.drag.target_path,
                       key.reset_generation, key.load_generation,      key.presentation_generation};
}

// ----- Edge scrolling

std::optional<float> panel_auto_scroll_speed(float top, float height, float y) {
    // The bottom edge is excluded, so a pointer exactly at top + height does not scroll. Testing
    // the height as positive and normal also keeps the divisions by the zone below meaningful.
    if (!std::isfinite(y) || !std::isfinite(top) || !std::isfinite(height) ||
        !positive_normal(height) || y < top || y >= top + height)
        return std::nullopt;
    // A third of the height caps the zone in short lists, so the two zones never meet: a list 60
    // px high gets 20 px zones, one 300 px high gets the full 28.
    const float zone = std::min(height / 3, kPanelAutoScrollZone);
    const float d = y - top;
    float speed = 0;
    // With top 100 and height 300, a pointer at 107 has d = 7 and gives -420 * (1 - 7/28) = -315
    // px/s; at 393 it is 7 px from the bottom and gives 315.
    if (d < zone)
        speed = -kPanelAutoScrollSpeed * (1 - d / zone);
    else if (d > height - zone)
        speed = kPanelAutoScrollSpeed * (1 - (height - d) / zone);
    if (speed == 0)
        return std::nullopt;
    return speed;
}

void arm_panel_auto_scroll(PanelWindow& panel, PanelScrollList list, uikit::Bounds bounds, float y,
                           PanelClock::time_point now) {
    // There is one scroll slot for both lists: a pointer in the middle of this list also stops a
    // scroll of the other one, and arming this list replaces it.
    const std::optional<float> speed = panel_auto_scroll_speed(bounds.top(), bounds.size.height, y);
    if (!speed) {
        panel.drag.auto_scroll.reset();
        return;
    }
    std::optional<PanelAutoScroll>& scroll = panel.drag.auto_scroll;
    const bool same_list = scroll && scroll->list == list;
    // Every pointer move arms the scroll again. Taking `now` each time would drop the time passed
    // since the list last moved, so only a newly started or switched scroll begins at `now`.
    const PanelClock::time_point last_step = same_list ? scroll->last_step : now;
    scroll = PanelAutoScroll{list, bounds, *speed, last_step};
}

// ----- The candidates

std::optional<PanelDropTarget> panel_folder_row_candidate(const PanelFolderRowSite& row,
                                                          float offset, float height,
                                                          bool searching_now) {
    // Written as a negated range so that a NaN offset is refused as well.
    if (!positive_normal(height) || !(offset >= 0 && offset <= height))
        return std::nullopt;
    const PanelDropTarget into{row.id, std::nullopt, DropPlacement::Into};
    if (searching_now)
        return into;
    // A row 24 px high has bands of 8 px: offset 5 is before, 12 is into, 20 is after. The
    // comparisons are strict, so offsets of exactly 8 and 16 still mean into.
    const float band = std::min(height / 3, 10.0f);
    PanelDropTarget candidate = into;
    if (offset < band)
        candidate = PanelDropTarget{row.parent_id, row.id, DropPlacement::Before};
    else if (offset > height - band)
        candidate = PanelDropTarget{row.parent_id, row.id, DropPlacement::After};
    // For an open folder, "after" turns into a target whose folder is the row itself, not its
    // parent. The row's drag-move handler and its drop filter both allow for that.
    return adjust_drop_after_open_folder(std::move(candidate), row.id, row.first_visible_child);
}

std::optional<PanelDropTarget> panel_tile_candidate(const PanelTileSite& tile, float offset,
                                                    float extent, bool can_reorder) {
    if (!positive_normal(extent) || !(offset >= 0 && offset <= extent))
        return std::nullopt;
    const PanelDropTarget into{tile.item_id, std::nullopt, DropPlacement::Into};
    // Without reordering no position between tiles can be kept, so the edge bands disappear and a
    // folder tile is "into" over its full length.
    if (!can_reorder) {
        if (tile.is_folder)
            return into;
        return std::nullopt;
    }
    const PanelDropTarget before{tile.folder_id, tile.item_id, DropPlacement::Before};
    const PanelDropTarget after{tile.folder_id, tile.item_id, DropPlacement::After};
    if (tile.is_folder) {
        const float band = std::min(extent / 3, 10.0f);
        if (offset < band)
            return before;
        if (offset > extent - band)
            return after;
        return into;
    }
    // A tile that is not a folder has no middle: with an extent of 96 px, offset 47 is before, and
    // 48, exactly half, is after.
    return offset < extent * 0.5f ? before : after;
}

// Changes only the axis asked for; the other one keeps the full size of the element. For a width
// of 96 and a zone of 10, before covers 0 to 10, into 10 to 86 and after 86 to 96.
uikit::Bounds panel_drop_band(uikit::Bounds bounds, bool vertical, float zone,
                              DropPlacement placement) {
    const float extent = vertical ? bounds.size.height : bounds.size.width;
    float start = 0;
    float length = zone;
    switch (placement) {
        case DropPlacement::Before:
            break;
        case DropPlacement::After:
            start = extent - zone;
            break;
        case DropPlacement::Into:
            start = zone;
            // Clamped so that a zone longer than half the element yields an empty band, not a
            // negative length.
            length = std::max(extent - 2 * zone, 0.0f);
            break;
    }
    uikit::Bounds band = bounds;
    if (vertical) {
        band.origin.y += start;
        band.size.height = length;
    } else {
        band.origin.x += start;
        band.size.width = length;
    }
    return band;
}

// ----- The drag-move handlers

void panel_folder_column_drag_move(PanelWindow& panel,
                                   const uikit::DragMoveEvent<ContentDrag>& move,
                                   uikit::Window& window, const PanelDragHandlers& handlers) {
    if (!within(move.bounds, move.event.position))
        return;
    arm_panel_auto_scroll(panel, PanelScrollList::Folders, move.bounds, move.event.position.y,
                          PanelClock::now());
    // Proposes the top level for the whole column; a row under the pointer replaces it when its
    // own handler runs later in the same move.
    update_panel_drop_target(panel, move.payload,
                             PanelDropTarget{std::nullopt, std::nullopt, DropPlacement::Into},
                             move.event.modifiers.control, window, handlers);
    publish_panel_drop_route(panel, move.payload, move.bounds, window);
}

void panel_folder_row_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                                const PanelFolderRowSite& row, uikit::Window& window,
                                const PanelDragHandlers& handlers) {
    if (!within(move.bounds, move.event.position))
        return;
    const float height = move.bounds.size.height;
    const bool search = searching(panel);
    std::optional<PanelDropTarget> candidate =
        panel_folder_row_candidate(row, move.event.position.y - move.bounds.top(), height, search);
    update_panel_drop_target(panel, move.payload, std::move(candidate),
                             move.event.modifiers.control, window, handlers);
    // The row knows its own path, so it replaces the one the shared step looked up. A target
    // inside the row keeps the full path; one beside it drops the last id: before x with path r,
    // p, x leaves r, p.
    if (panel.drag.last_hover_target) {
        std::vector<std::string> path = row.path;
        if (panel.drag.last_hover_target->folder != row.id && !path.empty())
            path.pop_back();
        panel.drag.target_path = std::move(path);
    }
    uikit::Bounds hot = move.bounds;
    // While searching, the whole row means "into", so the hot rectangle stays the full row.
    if (panel.drag.shown_target && !search)
        hot = panel_drop_band(move.bounds, true, std::min(height / 3, 10.0f),
                              panel.drag.shown_target->placement);
    publish_panel_drop_route(panel, move.payload, hot, window);
    // Only resting on the "into" part may expand the folder; moving to an edge band or losing the
    // target cancels the pending opening.
    if (panel.drag.shown_target && panel.drag.shown_target->placement == DropPlacement::Into) {
        set_panel_hover_open(panel, row.id, row.root_id, row.id, PanelHoverOpenMode::Expand,
                             move.bounds, PanelClock::now());
    } else {
        clear_hover_open(panel);
    }
}

void panel_back_button_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                                 uikit::Window& window, const PanelDragHandlers& handlers) {
    if (!within(move.bounds, move.event.position) || !page_flag_is(panel, "canGoBack", true))
        return;
    // The callback is optional. Without it, or when it gives no folder or an empty id, the button
    // proposes nothing and leaves the current target alone.
    const std::optional<std::string> back =
        handlers.back_target ? handlers.back_target(panel) : std::nullopt;
    if (!back || back->empty())
        return;
    update_panel_drop_target(panel, move.payload,
                             PanelDropTarget{*back, std::nullopt, DropPlacement::Into},
                             move.event.modifiers.control, window, handlers);
    publish_panel_drop_route(panel, move.payload, move.bounds, window);
    // Uses the Open mode, because going back changes the folder shown, while a row of the folder
    // column only expands in place.
    if (panel.drag.shown_target)
        set_panel_hover_open(panel, *back, panel.page.favorite_id, *back, PanelHoverOpenMode::Open,
                             move.bounds, PanelClock::now());
}

void panel_item_area_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                               uikit::Bounds list_viewport, uikit::Window& window,
                               const PanelDragHandlers& handlers) {
    if (!within(move.bounds, move.event.position))
        return;
    // The scroll zones are measured on the list's viewport, while the hit test above uses the
    // bounds of the whole area, so the pointer can be inside the area yet outside the list, which
    // stops the scroll.
    arm_panel_auto_scroll(panel, PanelScrollList::Items, list_viewport, move.event.position.y,
                          PanelClock::now());
    update_panel_drop_target(
        panel, move.payload,
        PanelDropTarget{page_text(panel, "currentFavorId"), std::nullopt, DropPlacement::Into},
        move.event.modifiers.control, window, handlers);
    publish_panel_drop_route(panel, move.payload, move.bounds, window);
}

void panel_tile_drag_move(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                          const PanelTileSite& tile, uikit::Window& window,
                          const PanelDragHandlers& handlers) {
    if (!within(move.bounds, move.event.position))
        return;
    // Offset and extent must come from the same axis, and the hot band below is cut along it too.
    const bool vertical = tile.rows;
    const float offset = vertical ? move.event.position.y - move.bounds.top()
                                  : move.event.position.x - move.bounds.left();
    const float extent = vertical ? move.bounds.size.height : move.bounds.size.width;
    const bool can_reorder = panel_can_reorder_children(panel);
    update_panel_drop_target(panel, move.payload,
                             panel_tile_candidate(tile, offset, extent, can_reorder),
                             move.event.modifiers.control, window, handlers);
    uikit::Bounds hot = move.bounds;
    if (panel.drag.shown_target && can_reorder) {
        // Repeats the zones of panel_tile_candidate, so the route's rectangle ends where the
        // candidate would change: 10 px bands on a folder tile 96 px long, 48 px halves on any
        // other.
        const float zone = tile.is_folder ? std::min(extent / 3, 10.0f) : extent * 0.5f;
        hot = panel_drop_band(move.bounds, vertical, zone, panel.drag.shown_target->placement);
    }
    publish_panel_drop_route(panel, move.payload, hot, window);
    if (tile.is_folder && panel.drag.shown_target &&
        panel.drag.shown_target->placement == DropPlacement::Into) {
        set_panel_hover_open(panel, tile.item_id, tile.favorite_id, tile.item_id,
                             PanelHoverOpenMode::Open, move.bounds, PanelClock::now());
    } else {
        clear_hover_open(panel);
    }
}

// ----- The drops of the folder column

std::optional<PanelDropTarget> panel_folder_row_drop_target(
    const std::optional<PanelDropTarget>& last, const std::string& row_id) {
    // Both comparisons are needed: before or after the row anchors at it, while "into" and the
    // position before an open folder's first child name it as the folder. An absent anchor or
    // folder equals no id.
    if (last && (last->anchor == row_id || last->folder == row_id))
        return last;
    return std::nullopt;
}

std::optional<PanelDropTarget> panel_folder_column_drop_target(
    const std::optional<PanelDropTarget>& last) {
    // The anchor is checked too, because a position beside a top-level row also has no folder and
    // belongs to that row, not to the empty part of the column.
    if (last && !last->folder && !last->anchor)
        return last;
    return std::nullopt;
}

}  // namespace qm
