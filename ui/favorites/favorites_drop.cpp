/*
 * Carries a content drag over the favorites page from press to drop. A row press becomes a drag,
 * and each move clears the marks, lets the element under the pointer set hovered_target and, when
 * the drop is allowed, indicated_target, and then registers the window route from the latter. The
 * decision functions read a FavoritesDropFacts value, so the hover marks and the final drop apply
 * the same rules. Folders that open under a resting pointer and scrolling at the edges run as
 * delayed tasks, which check the view's state again before they act. A drop takes the gesture
 * first and then hands the write to the drag worker; any other end restores the folder shown
 * before the drag.
 */
#include "ui/favorites/favorites_drop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_dialogs.h"
#include "ui/favorites/favorites_drag_workers.h"
#include "ui/favorites/favorites_tree.h"
#include "ui/favorites/favorites_view_state_file.h"
#include "uikit/app.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/executor.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using View = NativeFavoritesView;

// Null both without a tree and for an id the tree does not hold. The pointer goes into the tree's
// own items, so it must not be kept across a change of the tree.
const FavorItemDto* tree_item(const FavoritesDropFacts& facts, const std::string& id) {
    if (!facts.tree)
        return nullptr;
    const auto found = facts.tree->items.find(id);
    return found == facts.tree->items.end() ? nullptr : &found->second;
}

// An unknown id counts as no folder, which makes drop_allowed_here refuse a target folder that has
// gone from the tree.
bool is_tree_folder(const FavoritesDropFacts& facts, const std::string& id) {
    const FavorItemDto* item = tree_item(facts, id);
    return item && item->is_folder;
}

bool is_list_layout(std::uint8_t layout) {
    return layout == static_cast<std::uint8_t>(FavoritesLayout::SidebarList) ||
           layout == static_cast<std::uint8_t>(FavoritesLayout::List);
}

bool is_tree_layout(std::uint8_t layout) {
    return layout == static_cast<std::uint8_t>(FavoritesLayout::Tree) ||
           layout == static_cast<std::uint8_t>(FavoritesLayout::SidebarTree);
}

// Dropped and Ended both count as finished. Delayed steps hold a clone of the drag and ask this
// when they run, not when they were scheduled.
bool drag_finished(const ContentDrag& drag) {
    return drag_finish_state(drag) != DragFinish::Live;
}

void discard_clipboard_requests(const View& view) {
    view.host->discard_history_surface_requests();
}

// A deferred step on the view's window: removes the window's drag route.
void defer_route_removal(View& view, App& app) {
    // The step captures the window handle and not the view, so it does not depend on the view
    // still being there, and the result of the update is ignored.
    app.defer([handle = view.window_handle](App& later) {
        (void)handle.update(later, [](Window& w, App&) { remove_window_drag_route(w); });
    });
}

// The navigation case of a move over a folder other than the one on display (a folder row of
// the list layouts or the up row): the pointer resting there opens that folder.
bool list_navigation_case(View& view, const FavoritesDropFacts& facts, const ContentDrag& drag,
                          const FavoriteIdPath& context_path,
                          const std::optional<FavoriteDropTarget>& target, bool sidebar) {
    // A search, a category filter or the name order rules navigation out, as do the sidebar, whose
    // folders expand instead, and the tree layouts.
    if (sidebar || !is_list_layout(view.list.layout) || !view.list.search_text.empty() ||
        view.list.category_filter != 0 || view.list.name_sort)
        return false;
    // The folder on display is open already, so resting over it starts nothing.
    if (context_path == folder_context_path(view))
        return false;
    if (!target || target->placement != DropPlacement::Into)
        return false;
    // An empty path is the top level, reached through the up row. It has no tree item to look up
    // and cannot lie inside a dragged folder, so just the state of the drag and of the view
    // counts.
    if (context_path.empty())
        return !drag_finished(drag) && !view.busy && !view.in_flight;
    const std::string& folder = context_path.back();
    if (!is_tree_folder(facts, folder) || drag_finished(drag) || view.busy || view.in_flight)
        return false;
    // The subtree test below compares favorites ids, so a history drag is answered before it.
    if (drag.source.kind == DragSource::Kind::History)
        return true;
    // With folder A dragged, neither A nor a folder B inside it opens under the pointer, since
    // neither could receive the drop.
    return !target_inside_dragged(facts, drag, folder);
}

// What resting on a folder does: ListNavigation replaces the rows on display and can be taken back
// by settle_drag_navigation, while Sidebar and TreeRow expand a folder in place and leave it
// expanded.
enum class HoverOpenKind : std::uint8_t { ListNavigation, Sidebar, TreeRow };

void open_hovered_folder(View& view, const FavoriteIdPath& path, HoverOpenKind kind,
                         const ContentDrag& drag, Context<View>& cx) {
    switch (kind) {
        case HoverOpenKind::ListNavigation: {
            // Taken at the first navigation of a drag and kept through the later ones. A drag that
            // goes from folder A to B and on to C therefore returns to A when it is abandoned, not
            // to B.
            if (!view.hover_open_snapshot) {
                view.hover_open_snapshot = FavoritesHoverOpenSnapshot{
                    view.list.open_folder_id, view.view_state.active_folder,
                    view.selected_path,       view.selected_id,
                    view.selection_set,       view.list.rows.size(),
                    clone_drag_payload(drag)};
            }
            // The open folder and the active path must both be set before show_folder_from_tree,
            // which reads the folder to list its rows and the path to build the selected path.
            view.list.open_folder_id =
                path.empty() ? std::nullopt : std::optional<std::string>(path.back());
            set_favorites_active_folder(view, path);
            view.selection_set.clear();
            view.selection_anchor.reset();
            show_folder_from_tree(view, kFavoritesTreePageRows);
            // These marks name rows of the folder being left. With the candidate cleared too, the
            // next move decides afresh what the pointer rests on.
            view.indicated_target.reset();
            view.hovered_target.reset();
            view.hover_open_candidate.reset();
            // The accepted drop and the window's route were made for the old rows, so both go; the
            // next move registers new ones.
            view.accepted_drop.reset();
            cancel_favorites_hover(view);
            discard_clipboard_requests(view);
            defer_route_removal(view, cx.app());
            break;
        }
        // The sidebar keeps its own set of expanded paths, apart from the expanded rows of the
        // tree layouts.
        case HoverOpenKind::Sidebar:
            view.sidebar_expanded.insert(path);
            break;
        case HoverOpenKind::TreeRow: {
            // Expanded rows are kept per layout and folder on display, so the path goes into the
            // context of exactly that pair.
            ContextState& context =
                touch_folder_context(view.view_state, view.list.layout, folder_context_path(view));
            context.expanded.insert(path);
            // The rebuild keeps the row that was first in view at the top.
            rebuild_favorites_rows(view);
            break;
        }
    }
    queue_favorites_view_state_save(view, cx);
    cx.notify();
}

// Waits out the delay and opens the folder if the drag is still live and the pointer still rests
// there. The path and the drag are taken by value because the task runs on after the move that
// started it.
uikit::Task<void> run_hover_open_task(uikit::WeakEntity<View> weak, FavoriteIdPath path,
                                      HoverOpenKind kind, ContentDrag drag,
                                      std::chrono::milliseconds delay, uikit::AsyncApp cx) {
    co_await cx.app().foreground().timer(delay);
    (void)weak.update(cx.app(), [&](View& view, Context<View>& vcx) {
        // A cleared candidate differs from every path, including the empty path of the top level,
        // so a pointer that left the folder stops the opening even if this task still runs.
        if (drag_finished(drag) || view.hover_open_candidate != path)
            return;
        open_hovered_folder(view, path, kind, drag, vcx);
    });
}

// The folder sidebar's scroll position moves by `delta` px.
void scroll_favorites_sidebar_by(View& view, float delta) {
    // A positive delta, as used at the bottom edge, lowers the offset: with a delta of 10, an
    // offset of -30 becomes -40.
    uikit::Point offset = view.sidebar_scroll.offset();
    offset.y -= delta;
    view.sidebar_scroll.set_offset(offset);
}

// One scroll step for the recorded pointer position; true when it scrolled, which tells the caller
// to redraw. Both the drag moves and the periodic task call it.
bool auto_scroll_step(View& view) {
    if (!view.auto_scroll)
        return false;
    // The time of the last step is shared by both callers, so a burst of moves between two ticks
    // cannot scroll faster than the minimum interval allows.
    const FavoritesClock::time_point now = FavoritesClock::now();
    if (view.auto_scroll_last_step &&
        now - *view.auto_scroll_last_step < kFavoritesAutoScrollMinInterval)
        return false;
    const FavoritesAutoScroll& record = *view.auto_scroll;
    const float y = record.position.y;
    const float top = record.region.top();
    const float height = record.region.size.height;
    // The last comparison turns away a region of zero or negative height, for which the edge zones
    // below would have no meaning.
    if (!std::isfinite(y) || !std::isfinite(top) || !std::isfinite(height) || !(top < top + height))
        return false;
    // For a region from 100 to 500 and an edge zone of z, a y below 100 + z scrolls up, a y above
    // 500 - z scrolls down and anything between, both limits included, does nothing. A pointer
    // beyond the region still scrolls. In a region too short for two zones the upper edge wins, as
    // it is tested first.
    float delta = 0;
    if (y < top + kFavoritesDragEdgeZone)
        delta = -kFavoritesAutoScrollStep;
    else if (y > top + height - kFavoritesDragEdgeZone)
        delta = kFavoritesAutoScrollStep;
    if (delta == 0)
        return false;
    // Stamped when a step is really made, so calls that end above do not delay the next one.
    view.auto_scroll_last_step = now;
    if (record.sidebar) {
        scroll_favorites_sidebar_by(view, delta);
    } else {
        (void)view.list.list_state.scroll_by(delta);
    }
    return true;
}

// Keeps scrolling while the pointer rests in an edge zone and sends no moves of its own. Each tick
// reads the record that the latest move left in the view.
uikit::Task<void> run_auto_scroll_task(uikit::WeakEntity<View> weak, uikit::AnyWindowHandle window,
                                       uikit::AsyncApp cx) {
    for (;;) {
        co_await cx.app().foreground().timer(kFavoritesAutoScrollPeriod);
        // Both are filled in by the update below. If the view is gone its body does not run, go_on
        // stays false and the loop ends.
        std::optional<uikit::MouseMoveEvent> replay;
        bool go_on = false;
        (void)weak.update(cx.app(), [&](View& view, Context<View>& vcx) {
            // The record goes away with every real or replayed move and comes back when the
            // pointer is still in an edge zone, so a missing record means that the pointer left
            // the zone.
            if (!view.page_active || !view.auto_scroll || drag_finished(view.auto_scroll->drag)) {
                view.auto_scroll.reset();
                return;
            }
            go_on = true;
            if (auto_scroll_step(view))
                vcx.notify();
            // The event is copied out and dispatched after this update has ended, because the
            // handlers it reaches update the same view. It is replayed even when the interval held
            // the step back.
            replay = uikit::MouseMoveEvent{view.auto_scroll->position, view.auto_scroll->button,
                                           view.auto_scroll->modifiers};
        });
        if (!go_on)
            co_return;
        // The handlers under the pointer run again over the content that scrolled.
        (void)window.update(cx.app(), [&](Window& w, App& app) { w.dispatch_input(*replay, app); });
    }
}

}  // namespace

std::string root_drop_refusal_text() {
    return std::string(process_ui_text("顶层只接收收藏夹；普通条目请放入具体收藏夹",
                                       "The root accepts folders only; drop items into a folder"));
}

// ----- Decisions

FavoritesDropFacts favorites_drop_facts(View& view) {
    // The facts point into the view's tree and child index and copy its flags, so a value serves
    // the decision at hand and must not be kept while the view changes.
    return FavoritesDropFacts{&view.tree,       &favorite_tree_index(view).children,
                              view.page_active, view.busy,
                              view.in_flight,   view.dialog.open()};
}

// True when the folder is one of the dragged items or lies anywhere below one. With A holding B
// and B holding C, a drag of A answers true for A, B and C; moving A into any of them would make a
// folder its own descendant.
bool target_inside_dragged(const FavoritesDropFacts& facts, const ContentDrag& drag,
                           const std::string& folder) {
    static const FavoriteChildrenById kNoChildren;
    // Without a child index the subtrees are empty and just the dragged ids themselves are
    // compared.
    const FavoriteChildrenById& children = facts.children ? *facts.children : kNoChildren;
    return std::any_of(drag.item_ids.begin(), drag.item_ids.end(), [&](const std::string& id) {
        return id == folder || collect_favorite_subtree(children, id).contains(folder);
    });
}

// Tells whether the top level must turn the drop down. A target with a folder is not its concern,
// and one unfit item refuses the whole drag: a folder dragged together with a plain entry is not
// accepted in part.
bool root_drop_refused(const FavoritesDropFacts& facts, const ContentDrag& drag,
                       const FavoriteDropTarget& target) {
    if (target.folder)
        return false;
    if (drag.source.kind == DragSource::Kind::History)
        return true;
    for (const std::string& id : drag.item_ids) {
        // An id that the tree does not hold does not refuse here; for favorites drags the revision
        // test in drop_allowed_here covers a changed tree.
        const FavorItemDto* item = tree_item(facts, id);
        if (item && !item->is_folder)
            return true;
    }
    // Placing beside a plain entry at the top level is refused as well, even when all dragged
    // items are folders.
    if (target.placement != DropPlacement::Into && target.anchor) {
        const FavorItemDto* anchor = tree_item(facts, *target.anchor);
        if (anchor && !anchor->is_folder)
            return true;
    }
    return false;
}

// The one test behind both the drop mark and the drop itself. It looks at the drag and the view's
// state first, then at the target, and last at the rules that concern favorites drags alone.
bool drop_allowed_here(const FavoritesDropFacts& facts, const ContentDrag& drag,
                       const FavoriteDropTarget& target, bool copy) {
    if (drag_finished(drag) || !facts.page_active || facts.busy || facts.load_in_flight ||
        facts.dialog_open)
        return false;
    // No folder means the top level, which root_drop_refused judges next.
    if (target.folder && !is_tree_folder(facts, *target.folder))
        return false;
    if (root_drop_refused(facts, drag, target))
        return false;
    // At this point a history drag has a real folder as its target, since the top level has
    // refused it above. The revision and the subtree rules concern items that already live in the
    // tree.
    if (drag.source.kind == DragSource::Kind::History)
        return true;
    // The drag carries the revision of the tree it was built from. Once the tree has another, the
    // dragged ids and their places may no longer hold.
    if (!facts.tree || drag.source.revision != facts.tree->drag_revision)
        return false;
    // Moving an item before or after itself has no result, also when it is one of several dragged:
    // moving X and Y beside Y is refused. A copy beside its original is a real change and passes.
    const bool move_with_anchor = !copy && target.anchor.has_value();
    if (move_with_anchor && std::find(drag.item_ids.begin(), drag.item_ids.end(), *target.anchor) !=
                                drag.item_ids.end())
        return false;
    if (!target.folder)
        return true;
    // This holds for copies too: a folder can be copied beside itself but not into its own
    // subtree.
    return !target_inside_dragged(facts, drag, *target.folder);
}

bool root_drop_refused(View& view, const ContentDrag& drag, const FavoriteDropTarget& target) {
    return root_drop_refused(favorites_drop_facts(view), drag, target);
}

bool drop_allowed_here(View& view, const ContentDrag& drag, const FavoriteDropTarget& target,
                       bool copy) {
    return drop_allowed_here(favorites_drop_facts(view), drag, target, copy);
}

// ----- Handlers

void update_favorites_drop_target(View& view, const ContentDrag& drag,
                                  const FavoriteIdPath& context_path,
                                  std::optional<FavoriteDropTarget> target, bool sidebar, bool copy,
                                  Window& window, Context<View>& cx) {
    (void)window;
    // The facts are gathered once, so that the navigation, the refusal text and the mark below all
    // judge the same state.
    const FavoritesDropFacts facts = favorites_drop_facts(view);
    // The hovered target is recorded even when the drop is not allowed; accept_favorites_drop
    // needs it to find the place and repeats the test itself.
    if (target) {
        view.hovered_target = FavoritesDropHover{context_path, *target};
    } else {
        view.hovered_target.reset();
    }
    // Navigation does not depend on whether the drop would be allowed. A plain entry resting on
    // the up row to the top level opens that level although it cannot be dropped there, so the
    // drag can go on into another folder.
    const bool navigation = list_navigation_case(view, facts, drag, context_path, target, sidebar);
    if (target && root_drop_refused(facts, drag, *target)) {
        view.drop_refusal = root_drop_refusal_text();
    } else {
        view.drop_refusal.reset();
    }
    std::optional<FavoritesDropHover> candidate;
    if (target && drop_allowed_here(facts, drag, *target, copy))
        candidate = FavoritesDropHover{context_path, *target};
    if (candidate != view.indicated_target) {
        view.indicated_target = candidate;
        cx.notify();
    }
    // Expanding a sidebar or tree folder, unlike navigation, needs an allowed drop into that
    // folder. The top level has an empty path and nothing to expand.
    const bool rests_on_folder = candidate && candidate->target.placement == DropPlacement::Into &&
                                 !context_path.empty() &&
                                 (sidebar || is_tree_layout(view.list.layout));
    // Clearing the candidate alone already turns a pending task into a no-op, since the task
    // compares it with its own path.
    if (!navigation && !rests_on_folder) {
        view.hover_open_candidate.reset();
        view.hover_open_timer = {};
        return;
    }
    // Further moves over the same folder leave the running timer alone; a restart at each move
    // would put the opening off for as long as the pointer trembles.
    if (view.hover_open_candidate == context_path)
        return;
    view.hover_open_candidate = context_path;
    const HoverOpenKind kind = navigation ? HoverOpenKind::ListNavigation
                               : sidebar  ? HoverOpenKind::Sidebar
                                          : HoverOpenKind::TreeRow;
    const std::chrono::milliseconds delay =
        navigation ? kFavoritesListNavigationDelay : kFavoritesHoverOpenDelay;
    // The lambda owns copies of the path and the drag, because the references belong to the
    // current move and the delay outlasts it.
    view.hover_open_timer =
        cx.spawn([path = context_path, kind, drag = clone_drag_payload(drag), delay](
                     uikit::WeakEntity<View> self, uikit::AsyncApp& app) mutable {
            return run_hover_open_task(std::move(self), std::move(path), kind, std::move(drag),
                                       delay, app);
        });
}

void set_favorites_drop_folder(View& view, const ContentDrag& drag, const FavoriteIdPath& path,
                               bool copy) {
    // The last id of the path is the receiving folder and an empty path stands for the top level.
    // No anchor is given, since the drop goes into the folder and not beside a row.
    FavoriteDropTarget target{path.empty() ? std::nullopt : std::optional<std::string>(path.back()),
                              std::nullopt, DropPlacement::Into};
    // As in update_favorites_drop_target, the hovered place is kept for the drop handler whether
    // or not the mark may be shown. No opening timer starts from here.
    view.hovered_target = FavoritesDropHover{path, target};
    if (drop_allowed_here(view, drag, target, copy))
        view.indicated_target = view.hovered_target;
}

void register_favorites_drop_route(View& view, const ContentDrag& drag,
                                   uikit::Bounds element_bounds, Window& window) {
    // The route and accepted_drop describe the same drop, so the old pair goes before anything is
    // decided. A move without an indicated target thus leaves neither behind.
    remove_window_drag_route(window);
    view.accepted_drop.reset();
    if (!view.indicated_target)
        return;
    const FavoritesDropHover& indicated = *view.indicated_target;
    view.host->set_window_drag_route(drag, indicated.target, element_bounds, window);
    std::vector<std::string> folder_path =
        drop_target_row_path(indicated.context_path, indicated.target);
    // For a drop before or after a row, the row's own id is taken off to leave the folder around
    // it: A, B, X becomes A, B. The path may be empty, and pop_back on an empty vector is
    // undefined.
    if (indicated.target.placement != DropPlacement::Into && !folder_path.empty())
        folder_path.pop_back();
    // Stored with the gesture and both generations it was made under, which ties the record to
    // this drag and to the rows as they are now.
    view.accepted_drop = FavoritesAcceptedDrop{drag.gesture_id, std::move(folder_path),
                                               view.rows_generation, view.interaction_generation};
}

void auto_scroll_favorites_drag(View& view, const ContentDrag& drag,
                                const uikit::MouseMoveEvent& event, uikit::Bounds region,
                                bool sidebar, Window& window, Context<View>& cx) {
    const float y = event.position.y;
    // The exact complement of the zones in auto_scroll_step: a pointer on either limit counts as
    // outside them and leaves no record.
    if (y >= region.top() + kFavoritesDragEdgeZone &&
        y <= region.top() + region.size.height - kFavoritesDragEdgeZone)
        return;
    // Replaced at each move in a zone, so a task that is already running goes on with the newest
    // position, region and modifiers.
    view.auto_scroll =
        FavoritesAutoScroll{clone_drag_payload(drag), event.position, event.pressed_button,
                            event.modifiers,          region,         sidebar};
    // The first step does not wait for the task's period; the minimum interval still applies.
    if (auto_scroll_step(view))
        cx.notify();
    // One task is enough for a drag. This also holds during the task's own replayed moves, which
    // arrive here while it is not yet done.
    if (view.auto_scroll_task.is_valid() && !view.auto_scroll_task.is_done())
        return;
    view.auto_scroll_task =
        cx.spawn([handle = window.handle()](uikit::WeakEntity<View> self, uikit::AsyncApp& app) {
            return run_auto_scroll_task(std::move(self), handle, app);
        });
}

// Turns a release into a write. The order matters: the checks come first while refusing costs
// nothing, then the gesture is claimed, then the write ticket, and the view's drag state is
// cleared after both are held.
void accept_favorites_drop(View& view, const ContentDrag& drag, const FavoriteIdPath& context_path,
                           bool copy, Window& window, Context<View>& cx) {
    // The drop belongs to the element whose location was hovered last; the handler of any other
    // element returns before it touches the gesture.
    if (!view.hovered_target || view.hovered_target->context_path != context_path)
        return;
    const FavoritesDropHover accepted = *view.hovered_target;
    // Tested again because the view may have become busy or the tree may have changed since the
    // last move, and because copy is read at the release.
    if (!drop_allowed_here(view, drag, accepted.target, copy))
        return;
    // The compare-and-swap decides which window took the drag.
    if (!finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped))
        return;
    // Placed after the gesture is won, so a handler that declines leaves the event to the others.
    window.stop_propagation();
    // Without a ticket no write may start. The error becomes the page's notice, and the request is
    // not even built.
    Expected<AcceptedWriteTicket, std::string> ticket = begin_accepted_drop_write();
    if (!ticket) {
        view.notice = std::move(ticket.error());
        cx.notify();
        return;
    }
    Json request = build_drag_request(drag, accepted.target, copy);
    // Holds the ids being moved while the write runs. Copies and history drags leave it empty,
    // since their sources stay where they are.
    view.moving_items.clear();
    if (drag.source.kind == DragSource::Kind::Favorite && !copy)
        view.moving_items.insert(drag.item_ids.begin(), drag.item_ids.end());

    // With pending_drag gone, the deferred check after a release finds nothing to end and does not
    // undo this drop.
    view.pending_drag.reset();
    // The press that began the drag is over, however its release reaches the page.
    view.row_drag_tracker.cancel();
    view.drag_started = true;
    // The mark stays on the target after the drop, while the hovered place and the other hover
    // state go.
    view.indicated_target = accepted;
    view.hovered_target.reset();
    view.drop_refusal.reset();
    view.hover_open_candidate.reset();
    view.hover_open_timer = {};
    view.click_suppressed_until = FavoritesClock::now() + kFavoritesDropClickSuppression;
    cancel_favorites_hover(view);

    // Last, because the request and the ticket are moved into the worker, which owns them from
    // here on.
    start_drag_worker(view, std::move(request), std::move(*ticket), accepted.target.folder, window,
                      cx);
    cx.notify();
}

// Runs at every mouse move of the window, ahead of the elements. It wipes what the previous move
// marked, so that each element sets its mark anew, and then hands a drag that has left the window
// over to the desktop.
void start_favorites_system_drag(View& view, const uikit::MouseMoveEvent& event,
                                 uikit::DispatchPhase phase, Window& window, Context<View>& cx) {
    App& app = cx.app();
    if (phase != uikit::DispatchPhase::Capture || !app.has_active_drag() ||
        !app.active_drag()->is<ContentDrag>())
        return;
    // Cleared in the capture phase, before the elements handle the move. A pointer that has left
    // all targets would otherwise keep the last mark and route.
    remove_window_drag_route(window);
    view.indicated_target.reset();
    view.hovered_target.reset();
    view.drop_refusal.reset();
    view.accepted_drop.reset();
    // auto_scroll_favorites_drag puts the record back if the pointer is still in an edge zone; if
    // not, the scroll task finds it missing at its next tick and ends.
    view.auto_scroll.reset();
    // After the move's own handlers: the resting folder stays only while the pointer is still
    // over it.
    app.defer([self = cx.weak_entity()](App& later) {
        (void)self.update(later, [](View& v, Context<View>& vcx) {
            // The wipe above spares the candidate and its timer, as dropping them here would
            // restart the delay at every move. They go when the elements have not named the same
            // folder as an Into target again.
            const bool still_over = v.hover_open_candidate && v.hovered_target &&
                                    v.hovered_target->target.placement == DropPlacement::Into &&
                                    v.hovered_target->context_path == *v.hover_open_candidate;
            if (!still_over) {
                v.hover_open_candidate.reset();
                v.hover_open_timer = {};
            }
            vcx.notify();
        });
    });
    if (refresh_drag_target_window(event, window, app))
        return;
    // Set just in the view whose row began the drag. A page that another drag crosses needs the
    // marks alone and stops here.
    if (!view.pending_drag)
        return;
    // A move without the left button held means that the release passed unseen, so the drag is
    // ended here.
    if (drag_finished(*view.pending_drag) || event.pressed_button != uikit::MouseButton::Left) {
        clear_favorites_drag_state(view, cx);
        return;
    }
    const uikit::Size viewport = window.viewport_size();
    const uikit::Point p = event.position;
    // The right and bottom limits are outside: in a window 800 wide, x = 799 is still within and x
    // = 800 has left.
    if (p.x >= 0 && p.x < viewport.width && p.y >= 0 && p.y < viewport.height)
        return;
    view.indicated_target.reset();
    // The flag keeps further moves outside the window from starting a second desktop drag for the
    // same gesture.
    if (!view.drag_out) {
        cancel_favorites_hover(view);
        if (view.interactions && view.interactions->attached()) {
            Expected<SystemDragStart, std::string> started =
                start_native_item_drag(window, *view.pending_drag, app);
            if (started) {
                // Any other successful result leaves the flag unset, so the next move outside
                // tries again. Missing support for such drags is passed over without a notice;
                // other errors are shown.
                if (*started == SystemDragStart::Started)
                    view.drag_out = true;
            } else if (started.error() != kSystemItemDragsUnavailableText) {
                view.drag_out = false;
                view.notice = std::move(started.error());
            }
        }
    }
    cx.notify();
}

// Decides what becomes of the folders opened under the pointer once the drag has finished. After a
// drop the folder reached stays on display; after any other end the view goes back to the
// snapshot. While the drag is live it does nothing.
void settle_drag_navigation(View& view, Context<View>& cx) {
    if (!view.hover_open_snapshot || !drag_finished(view.hover_open_snapshot->drag))
        return;
    // Moved out and cleared first, so one drag is settled once even if this is called again.
    FavoritesHoverOpenSnapshot snapshot = std::move(*view.hover_open_snapshot);
    view.hover_open_snapshot.reset();
    if (drag_finish_state(snapshot.drag) != DragFinish::Dropped) {
        view.list.open_folder_id = snapshot.current_folder;
        set_favorites_active_folder(view, snapshot.active_folder);
        // The restored list has at least one page of rows, and more if more were shown when the
        // drag left. The selection must follow this call, which selects the first row by itself;
        // the rows are then rebuilt with the saved selection.
        show_folder_from_tree(view, std::max(snapshot.row_count, kFavoritesTreePageRows));
        view.selected_id = std::move(snapshot.selected_id);
        view.selected_path = std::move(snapshot.selected_path);
        view.selection_set = std::move(snapshot.selection_set);
        rebuild_favorites_rows(view);
    }
    queue_favorites_view_state_save(view, cx);
    cx.notify();
}

// Fills the list from the tree in memory, starting at the first row. The caller sets the open
// folder and the active path beforehand, as both are read here.
void show_folder_from_tree(View& view, std::size_t row_count) {
    FavoritePage page = build_local_favorites_page(view.tree, view.list.open_folder_id, 0,
                                                   static_cast<std::uint64_t>(row_count));
    view.loaded_rows = std::move(page.items);
    view.has_more = page.has_more;
    view.total = page.total;
    view.next_skip = page.next_skip;
    // An empty folder must not keep a selected id from the folder shown before. Otherwise the
    // first row is selected, and its path is the displayed folder's path plus its own id.
    if (view.loaded_rows.empty()) {
        view.selected_id.clear();
        view.selected_path.clear();
    } else {
        view.selected_id = view.loaded_rows.front().id;
        view.selected_path = folder_context_path(view);
        view.selected_path.push_back(view.selected_id);
    }
    rebuild_favorites_rows(view);
}

// ----- The drag state of the view

bool favorites_drag_live(const View& view) {
    // The snapshot counts as well because a drag from elsewhere can have opened folders here
    // without ever being this view's pending drag.
    return (view.pending_drag && !drag_finished(*view.pending_drag)) ||
           (view.hover_open_snapshot && !drag_finished(view.hover_open_snapshot->drag));
}

// Takes a new drag into the view or ends its gesture at once. start_row_drag reads the outcome
// from pending_drag, so a refusal must not set it.
void begin_favorites_drag(View& view, const ContentDrag& drag, std::uint64_t press_rows_generation,
                          Context<View>& cx) {
    // The generation at the press goes in beside the current one, which shows whether the rows
    // changed between the press and the move that began the drag.
    const bool accepted = favorites_drag_can_begin(FavoritesDragBeginState{
        view.page_active, view.busy, view.in_flight, view.dialog.open(),
        !view.tree.drag_revision.empty(), view.rows_generation, press_rows_generation});
    if (!accepted) {
        (void)finish_drag_gesture(drag.gesture.get(), DragFinish::Ended);
        return;
    }
    cancel_favorites_hover(view);
    view.pending_drag = drag;
    view.drag_started = true;
    // A new gesture: an earlier drag handed to the desktop is over (its button was released),
    // even when the page has not yet seen its end.
    view.drag_out = false;
    view.indicated_target.reset();
    view.click_suppressed_until = FavoritesClock::now() + kFavoritesDragClickSuppression;
    cx.notify();
}

// Ends a drag that no drop took and clears everything it left in the view. It can be called
// without a pending drag.
void clear_favorites_drag_state(View& view, Context<View>& cx) {
    defer_route_removal(view, cx.app());
    view.row_drag_tracker.cancel();
    // Both gestures are finished before settle_drag_navigation runs, because that returns early
    // while the snapshot's drag is live. A gesture that a drop has already claimed stays Dropped,
    // so its folder is kept.
    if (view.pending_drag) {
        (void)finish_drag_gesture(view.pending_drag->gesture.get(), DragFinish::Ended);
        view.pending_drag.reset();
    }
    if (view.hover_open_snapshot)
        (void)finish_drag_gesture(view.hover_open_snapshot->drag.gesture.get(), DragFinish::Ended);
    settle_drag_navigation(view, cx);
    view.indicated_target.reset();
    view.hovered_target.reset();
    view.drop_refusal.reset();
    view.hover_open_candidate.reset();
    view.hover_open_timer = {};
    view.auto_scroll.reset();
    view.auto_scroll_task = {};
    view.click_suppressed_until = FavoritesClock::now() + kFavoritesDragClickSuppression;
    cx.notify();
}

// ----- The page's elements

namespace {

// All four edges count as inside, so a point on the border between two neighbours is within both.
bool within(uikit::Bounds bounds, uikit::Point point) {
    return bounds.left() <= point.x && point.x <= bounds.right() && bounds.top() <= point.y &&
           point.y <= bounds.bottom();
}

// Runs fn(view, window, context) on the view behind a weak handle.
template <class F>
void on_view(const uikit::WeakEntity<View>& weak, App& app, F&& fn) {
    (void)weak.update(app, [&](View& v, Context<View>& vcx) { fn(v, vcx); });
}

// The drag a row press turns into once the pointer has moved far enough: built from the
// pressed row (or the selection it belongs to), taken by the view, then made the UI kit's drag
// and the routing registry's.
void start_row_drag(View& view, const FavoriteDragStart& start, Window& window, Context<View>& cx) {
    FavoriteContentDragInput input;
    // An id missing from the tree gives an empty title instead of stopping the drag.
    const auto title_of = [&](const std::string& id) {
        const auto found = view.tree.items.find(id);
        return found == view.tree.items.end() ? std::string()
                                              : strip_favorites_add_marker(found->second.title);
    };
    input.row = FavoriteDragRow{start.press.id, start.press.path, title_of(start.press.id)};
    input.row_alone = !view.selection_anchor.has_value();
    // Runs just when a selection anchor is set. The selected rows are gathered in the order of the
    // list, not in the order they were selected, and rows that are not in the list are left out.
    for (std::size_t i = 0; i < view.list.rows.size() && view.selection_anchor; ++i) {
        FavoriteIdPath path = row_context_path(view, i);
        if (view.selection_set.contains(path))
            input.selected.push_back(FavoriteDragRow{view.list.rows[i].id, std::move(path),
                                                     title_of(view.list.rows[i].id)});
    }
    input.drag_revision = view.tree.drag_revision;
    // The address of the view serves as a number that tells this page from others; it is not read
    // through here.
    input.page_token = reinterpret_cast<std::uintptr_t>(&view);
    input.interaction_generation = view.interaction_generation;
    input.chinese = process_resolved_ui_language() == UiLanguageCode::Chinese;
    ContentDrag drag = build_favorite_content_drag(input);
    begin_favorites_drag(view, drag, start.press.rows_generation, cx);
    // The view refused the drag and its gesture has been ended, so the UI kit must not get it.
    if (!view.pending_drag)
        return;
    App& app = cx.app();
    // The offset keeps the preview where the row lay under the pointer: a row at (10, 100) pressed
    // at (30, 110) gives (-20, -10). The preview lambda holds its own copy of the drag.
    app.active_drag() = uikit::AnyDrag(
        drag, window.handle().window_id(),
        [drag](Window& w, App&) { return render_drag_preview(drag, w); },
        start.press.bounds.origin - start.pressed_at);
    begin_routed_drag(drag, window, app);
}

// The window-level listeners of the page, registered every frame: the page takes part in the
// routing registry; presses become drags on moves; releases go to the window under the pointer.
uikit::AnyElement page_listeners(View& view, Context<View>& cx) {
    auto weak = cx.weak_entity();
    // A shared copy keeps the host alive for the paint callback, which reaches the view itself
    // through the weak handle.
    std::shared_ptr<const FavoritesHost> host = view.host;
    return uikit::canvas([](uikit::Bounds, Window&, App&) {},
                         [weak, host](uikit::Bounds, Window& window, App& app) {
                             host->register_drag_page(window, "favorites", app);
                             window.on_mouse_event<uikit::MouseUpEvent>(forward_drag_mouse_up);
                             window.on_mouse_event<uikit::MouseMoveEvent>(
                                 [weak](const uikit::MouseMoveEvent& event,
                                        uikit::DispatchPhase phase, Window& w, App& a) {
                                     on_view(weak, a, [&](View& v, Context<View>& vcx) {
                                         // The press turns into a drag in the capture phase, and
                                         // the call after it then treats this same move as the
                                         // first one of the new drag.
                                         if (phase == uikit::DispatchPhase::Capture &&
                                             v.row_drag_tracker.armed()) {
                                             if (auto start = v.row_drag_tracker.move(event))
                                                 start_row_drag(v, *start, w, vcx);
                                         }
                                         start_favorites_system_drag(v, event, phase, w, vcx);
                                     });
                                 });
                             window.on_mouse_event<uikit::MouseUpEvent>(
                                 [weak](const uikit::MouseUpEvent&, uikit::DispatchPhase phase,
                                        Window&, App& a) {
                                     // One pass per release is enough. A drop taken by
                                     // accept_favorites_drop stops the event and cancels the
                                     // tracker itself.
                                     if (phase != uikit::DispatchPhase::Bubble)
                                         return;
                                     on_view(weak, a, [](View& v, Context<View>&) {
                                         (void)v.row_drag_tracker.release();
                                     });
                                     // A release that no drop took ends the drag once the UI
                                     // kit has let go of it.
                                     a.defer([weak](App& later) {
                                         on_view(weak, later, [&](View& v, Context<View>& vcx) {
                                             // A drop that was taken has already reset
                                             // pending_drag, so it is left alone. While the UI kit
                                             // still holds an active drag, nothing is ended.
                                             if (v.pending_drag && favorites_drag_live(v) &&
                                                 !later.has_active_drag())
                                                 clear_favorites_drag_state(v, vcx);
                                         });
                                     });
                                 });
                         })
        .absolute()
        .top(uikit::px(0))
        .left(uikit::px(0))
        .size_full();
}

// The drop handler of every drop-taking element: the drop lands where the element's own
// location was hovered last.
void attach_drop(uikit::Div& element, uikit::WeakEntity<View> weak, FavoriteIdPath path) {
    // Control at the moment of release decides between copy and move, whatever it was during the
    // drag.
    element.on_drop<ContentDrag>([weak, path](const ContentDrag& drag, Window& w, App& a) {
        on_view(weak, a, [&](View& v, Context<View>& vcx) {
            accept_favorites_drop(v, drag, path, w.modifiers().control, w, vcx);
        });
    });
}

}  // namespace

// What the page draws for a drag. The view's own indicated target comes first, and the folder
// under another program's drag is asked for when there is none. An empty folder id there means the
// top level and gives an empty path.
FavoritesPageDropMarks favorites_page_drop_marks(const View& view) {
    FavoritesPageDropMarks marks;
    marks.refusal = view.drop_refusal;
    if (view.indicated_target) {
        const FavoritesDropHover& indicated = *view.indicated_target;
        marks.target = FavoriteIndicatedTarget{indicated.context_path, indicated.target.placement};
        // A drop into the folder on display lights the page up.
        marks.highlight = indicated.target.placement == DropPlacement::Into &&
                          indicated.context_path == folder_context_path(view);
    } else if (view.interactions) {
        // A drag of another program over a folder row or sidebar entry marks that folder as
        // the one its drop goes into.
        if (const std::optional<std::string> folder = view.interactions->external_drag_folder())
            marks.target = FavoriteIndicatedTarget{
                folder->empty() ? FavoriteIdPath{} : favorite_context_path(view, *folder),
                DropPlacement::Into};
    }
    return marks;
}

namespace {

// What the drag-move steps read of the view at this move.
FavoritesDragView favorites_drag_view(const View& view) {
    FavoritesDragView read;
    read.layout = view.list.layout;
    read.active_folder_id = view.list.open_folder_id;
    read.search_text = view.list.search_text;
    read.reorder_allowed = favorites_reorder_allowed(
        view.list.search_text, view.list.category_filter, view.list.name_sort);
    read.folder_path = view.view_state.active_folder;
    // Captures the view by reference, so the value returned must be used up within the same
    // update.
    read.context_path_of = [&view](std::string_view id) { return favorite_context_path(view, id); };
    return read;
}

// Makes the calls the element's steps name for one move, in their order.
void run_favorites_drag_move(View& view, const FavoritesDragMoveSteps& steps,
                             const uikit::DragMoveEvent<ContentDrag>& move, Window& window,
                             Context<View>& cx) {
    // The steps that set the target come before the route, since register_favorites_drop_route
    // reads indicated_target. Run the other way round, the route would describe no target or an
    // older one.
    if (steps.drop_into)
        update_favorites_drop_target(view, move.payload, steps.drop_into->path,
                                     steps.drop_into->target, steps.drop_into->sidebar,
                                     steps.drop_into->copy, window, cx);
    if (steps.hover_folder) {
        set_favorites_drop_folder(view, move.payload, steps.hover_folder->path,
                                  steps.hover_folder->copy);
        cx.notify();
    }
    if (steps.sync_route)
        register_favorites_drop_route(view, move.payload, move.bounds, window);
    // An optional flag: its presence asks for edge scrolling, and its value says whether the
    // sidebar or the list scrolls.
    if (steps.track_hover_sidebar)
        auto_scroll_favorites_drag(view, move.payload, move.event, move.bounds,
                                   *steps.track_hover_sidebar, window, cx);
}

// The element's drag-move listener: on every move of a content drag, the steps of the element
// with what it captured when it was built.
void follow_favorites_drag(uikit::Div& element, uikit::WeakEntity<View> weak,
                           FavoritesDragCapture capture) {
    element.on_drag_move<ContentDrag>(
        [weak = std::move(weak), capture = std::move(capture)](
            const uikit::DragMoveEvent<ContentDrag>& move, Window& w, App& a) {
            // First and cheap: every handler of the page runs on every move of every drag.
            if (!within(move.bounds, move.event.position))
                return;
            on_view(weak, a, [&](View& v, Context<View>& vcx) {
                // The capture dates from when the element was built, while the layout, search and
                // open folder are read from the view at this move. No steps means that the element
                // leaves this move alone.
                if (const auto steps = favorites_drag_move_steps(capture, move.bounds, move.event,
                                                                 favorites_drag_view(v)))
                    run_favorites_drag_move(v, *steps, move, w, vcx);
            });
        });
}

}  // namespace

// Connects one element of the page to the drag by its kind. An element that takes drops gets both
// halves: the move listener, which records the hovered place, and the drop handler with the same
// path, which accepts nothing unless that place was recorded.
void attach_favorites_drop_handlers(uikit::Div& element, const FavoritesDropSite& site, View& view,
                                    Context<View>& cx) {
    auto weak = cx.weak_entity();
    using Kind = FavoritesDropSiteKind;
    switch (site.kind) {
        case Kind::Page:
            element.child(page_listeners(view, cx));
            return;
        // These two layers take no part in content drags.
        case Kind::ReleaseLayer:
        case Kind::PressLayer:
            return;
        case Kind::MainColumn:
        case Kind::ListRegion:
            follow_favorites_drag(
                element, weak,
                FavoritesDragCapture{.element = site.kind == Kind::ListRegion
                                                    ? FavoritesDragElement::ListRegion
                                                    : FavoritesDragElement::Pane});
            attach_drop(element, weak, site.path);
            return;
        // The region follows moves but has no drop handler; drops in the sidebar are taken by its
        // entries.
        case Kind::SidebarRegion:
            follow_favorites_drag(
                element, weak,
                FavoritesDragCapture{.element = FavoritesDragElement::FoldersRegion});
            return;
        case Kind::UpRow:
            follow_favorites_drag(element, weak,
                                  FavoritesDragCapture{.element = FavoritesDragElement::UpRow,
                                                       .context_path = site.path});
            attach_drop(element, weak, site.path);
            return;
        case Kind::SidebarAll:
            follow_favorites_drag(
                element, weak, FavoritesDragCapture{.element = FavoritesDragElement::AllFavorites});
            attach_drop(element, weak, site.path);
            return;
        case Kind::SidebarFolder:
            follow_favorites_drag(element, weak,
                                  FavoritesDragCapture{.element = FavoritesDragElement::FolderRow,
                                                       .context_path = site.path,
                                                       .first_child_id = site.first_child_id});
            attach_drop(element, weak, site.path);
            return;
    }
}

// The whole path is compared, not the last id, so a row is marked for its own place in the tree
// and other rows answer none.
std::optional<DropPlacement> favorite_row_drop_placement(const View& view,
                                                         const FavoriteIdPath& context_path) {
    if (!view.indicated_target || view.indicated_target->context_path != context_path)
        return std::nullopt;
    return view.indicated_target->target.placement;
}

// Copies what it needs from the row now, because the returned function is applied to the element
// later and must not refer to the render data.
std::function<void(uikit::Div& row)> favorite_row_drag_attach(const FavoriteRowRender& row,
                                                              Context<View>& cx) {
    auto weak = cx.weak_entity();
    FavoriteDragPress press;
    press.index = row.index;
    press.id = row.row.id;
    press.path = row.context_path;
    std::optional<std::string> first_child;
    // The next row is inside this folder if its path is longer and begins with this row's path.
    // For row A, B a next row A, B, C gives C, while A, D gives none, as does a collapsed folder
    // or a row outside the tree layouts.
    if (row.tree_row && row.next_tree_row &&
        row.next_tree_row->path.size() > row.context_path.size() &&
        std::equal(row.context_path.begin(), row.context_path.end(),
                   row.next_tree_row->path.begin()))
        first_child = row.next_tree_row->path.back();
    const bool is_folder = row.row.is_folder;
    return [weak, press, first_child, is_folder](uikit::Div& element) {
        element.capture_mouse_down(
            uikit::MouseButton::Left,
            [weak, press](const uikit::MouseDownEvent& event, Window&, App& a) {
                on_view(weak, a, [&](View& v, Context<View>&) {
                    FavoriteDragPress pressed = press;
                    // Read at the press and not when the row was built; begin_favorites_drag later
                    // compares it with the generation at the start of the drag.
                    pressed.rows_generation = v.rows_generation;
                    // The press is reported to the tracker even when no drag may begin, together
                    // with that verdict. Without a tree revision no drag starts, since its drop
                    // could not be checked against the tree.
                    const bool may_drag = v.page_active && !v.busy && !v.in_flight &&
                                          !v.dialog.open() && !v.tree.drag_revision.empty();
                    v.row_drag_tracker.press(event, std::move(pressed), may_drag);
                });
            });
        follow_favorites_drag(element, weak,
                              FavoritesDragCapture{.element = FavoritesDragElement::Row,
                                                   .context_path = press.path,
                                                   .first_child_id = first_child,
                                                   .is_folder = is_folder});
        attach_drop(element, weak, press.path);
    };
}

}  // namespace qm
