/*
 * Follows a content drag through one panel, from its first move to a cancel or a committed drop,
 * and then applies the reply to the drop. The functions share `panel.drag`, and the gesture's
 * finish state decides how the handling ends: `end_panel_drag` reads Dropped as keep and anything
 * else as put back. A commit therefore wins the gesture first, ends the handling second and starts
 * the write last. The write runs in the background and touches no panel state; its reply returns
 * through `handlers.reach` to `finish_panel_drop`, which compares generation counters before
 * changing the page. An undo uses the record which that step left behind.
 */
#include "ui/panel/panel_drag.h"

#include <algorithm>
#include <utility>

#include "core/favorites/service/favorite_drag.h"
#include "core/util/operation_error.h"
#include "core/util/operation_error_text.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/hover/hover_binding.h"
#include "ui/panel/panel_drop_targets.h"
#include "ui/panel/panel_presentation.h"
#include "uikit/executor.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Window;

// Calling an empty std::function throws, so a query that was not set is answered with false here.
bool ask_drag(const std::function<bool(const PanelWindow&)>& query, const PanelWindow& panel) {
    return query && query(panel);
}

void report_overlay(const PanelDragHandlers& handlers, PanelWindow& panel, bool open) {
    if (handlers.report_overlay_open)
        handlers.report_overlay_open(panel, open);
}

void reload(const PanelDragHandlers& handlers, PanelWindow& panel, Window& window, App& app) {
    if (handlers.reload_page)
        handlers.reload_page(panel, window, app);
}

// Ended and Dropped both count as over, so a drag that another window already took is refused like
// a cancelled one.
bool drag_gesture_over(const ContentDrag& drag) {
    return drag_finish_state(drag) != DragFinish::Live;
}

// Hover previews of the panel go (a drag covers them) and their bindings with them.
void drop_hover_previews(PanelWindow& panel) {
    if (panel.interactions && panel.interactions->attached())
        panel.interactions->cancel_owner_hover();
    clear_hover_bindings(panel.hover_bindings);
}

// Clears only what depends on the pointer's position. The handling flag, the active copy and the
// target path stay, so `hand_off_panel_drag` can call this in mid-drag and the handling goes on.
void clear_targets(PanelDragState& drag) {
    drag.shown_target.reset();
    drag.last_hover_target.reset();
    drag.hover_open.reset();
}

// All four edges count as inside: with left 0 and right 200, x = 200 is still in. The window test
// in `hand_off_panel_drag` differs, as there a point at the full width is already out.
bool inside_with_edges(uikit::Bounds bounds, uikit::Point point) {
    return bounds.left() <= point.x && point.x <= bounds.right() && bounds.top() <= point.y &&
           point.y <= bounds.bottom();
}

// Whether the system drag already carries the gesture.
bool carried_by_system_drag(const ContentDrag& drag, App& app) {
    const std::optional<ContentDrag> carried = drag_exchange(app).carried();
    return carried && carried->gesture_id == drag.gesture_id;
}

// Elements that are not strings are skipped, while order and duplicates are kept: ["a", 3, "b"]
// gives "a", "b". A missing key and an empty array both give an empty list, so a caller that must
// tell them apart has to look for the key itself.
std::vector<std::string> reply_texts(const Json& reply, const char* key) {
    std::vector<std::string> texts;
    if (!reply.is_object())
        return texts;
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_array())
        return texts;
    for (const Json& element : *found) {
        if (element.is_string())
            texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Reduces the reply to success or its error text. The error is copied, not moved, because the
// caller still returns the same reply afterwards.
Expected<void, std::string> ticket_outcome(const PanelWriteReply& reply) {
    if (reply)
        return {};
    return std::unexpected(reply.error());
}

// The capture and the handlers are taken by value so that the coroutine frame owns them across the
// `co_await`; references could dangle by the time the write is done.
uikit::Task<void> await_panel_drop(uikit::BackgroundTask<PanelWriteReply> body,
                                   PanelDropCapture capture, PanelDragHandlers handlers,
                                   uikit::AsyncApp cx) {
    PanelWriteReply reply = co_await body;
    if (!handlers.reach)
        co_return;
    // The step borrows the reply, the capture and the handlers from this frame, so it is valid
    // only until the coroutine returns. It also moves the reply out, so it can be run once at
    // most.
    PanelStep step = [&](PanelWindow& panel, Window& window, App& app) {
        finish_panel_drop(panel, capture, std::move(reply), window, app, handlers);
    };
    handlers.reach(cx.app(), std::move(step));
}

}  // namespace

// ----- The drag start and the handling

std::pair<std::uintptr_t, std::uint64_t> panel_drag_source_keys(const PanelWindow& panel) {
    // The first key is a counter in a pointer-sized slot, not an address. Payloads and the check
    // in `begin_panel_item_drag` must both take their keys from here, or they would not compare
    // equal.
    return {static_cast<std::uintptr_t>(panel.presentation.load_generation),
            panel.drop_route_generation};
}

bool begin_panel_item_drag(PanelWindow& panel, const ContentDrag& drag, Window& window, App& app,
                           const PanelDragHandlers& handlers) {
    const auto [page_token, generation] = panel_drag_source_keys(panel);
    // A payload built at load generation 7 is refused once the page is at 8, because its items may
    // no longer be those shown. Ending the gesture makes later begin and commit calls refuse it
    // too.
    if (!is_panel_presentation_current(panel) || panel.page.page_loading ||
        drag.source_page_token != page_token || drag.source_generation != generation) {
        (void)finish_drag_gesture(drag.gesture.get(), DragFinish::Ended);
        return false;
    }
    // This call may decline, for example while a command is in flight. The gesture is still marked
    // as the panel's own and routed, so a later move can begin the handling.
    begin_panel_drag(panel, drag, window, handlers);
    panel.drag.own_gesture_id = drag.gesture_id;
    // A new gesture: an earlier drag handed to the desktop is over (its button was released),
    // even when the panel has not yet seen its end.
    panel.drag.system_drag_out = false;
    begin_routed_drag(drag, window, app);
    return true;
}

void begin_panel_drag(PanelWindow& panel, const ContentDrag& drag, Window& window,
                      const PanelDragHandlers& handlers) {
    // A refusal leaves the state as it is, so handling that began earlier is not ended here.
    if (!is_panel_presentation_current(panel) || panel.command.in_flight ||
        ask_drag(handlers.dialog_open, panel) || ask_drag(handlers.settings_shown, panel) ||
        drag_gesture_over(drag))
        return;
    drop_hover_previews(panel);
    // Read before the flag is set, since afterwards the first move could not be told from the
    // later ones.
    const bool began = !panel.drag.handling;
    panel.drag.handling = true;
    panel.drag.active_drag = clone_drag_payload(drag);
    // The host must not hide the panel while the drag runs over it.
    report_overlay(handlers, panel, true);
    // Every pointer move comes here; only the start of the handling changes what is drawn.
    if (began)
        window.refresh();
}

// A second call finds neither the flag nor an active copy and returns early, so the view is put
// back only once. `system_drag_out`, the undo record and the drop task are left alone.
void end_panel_drag(PanelWindow& panel, Window& window, App& app, const PanelDragHandlers& handlers,
                    PanelClock::time_point now) {
    remove_window_drag_route(window);
    PanelDragState& state = panel.drag;
    if (!state.handling && !state.active_drag)
        return;
    bool dropped = false;
    // Handling without an active copy leaves `dropped` false and so counts as a cancel.
    if (std::optional<ContentDrag> drag = std::exchange(state.active_drag, std::nullopt)) {
        dropped = drag_finish_state(*drag) == DragFinish::Dropped;
        if (!dropped)
            (void)finish_drag_gesture(drag->gesture.get(), DragFinish::Ended);
    }
    state.handling = false;
    state.own_gesture_id.reset();
    clear_targets(state);
    state.target_path.reset();
    state.armed_drop.reset();
    state.auto_scroll.reset();

    std::optional<std::set<std::string>> expansion =
        std::exchange(state.saved_expansion, std::nullopt);
    // Folders that were expanded during the drag stay open after a drop; the saved set is then
    // discarded with the local variable.
    if (!dropped && expansion)
        panel.page.expanded_folders = std::move(*expansion);

    panel.click_suppression_deadline = now + kPanelDragClickSuppression;
    // The drag was only one reason to report an overlay. A dialog or the settings page that is
    // still open keeps the report at true.
    report_overlay(
        handlers, panel,
        ask_drag(handlers.dialog_open, panel) || ask_drag(handlers.settings_shown, panel));

    std::optional<PanelDragOrigin> origin = std::exchange(state.origin, std::nullopt);
    // An origin exists only if the drag saved one before changing the view, so a cancel without
    // such a change does not reload. The fields are copied first because the origin is then moved
    // into `keep_view_context`, and the reload comes last so that it works on the restored page
    // fields.
    if (!dropped && origin) {
        panel.page.favorite_id = origin->favorite_id;
        panel.page.folder_id = origin->folder_id;
        panel.page.navigation_path = origin->navigation_path;
        panel.page.search_text = origin->search_text;
        panel.pending_search_text = origin->search_text;
        if (handlers.keep_view_context)
            handlers.keep_view_context(panel, std::move(*origin));
        reload(handlers, panel, window, app);
    }
    window.refresh();
}

bool cancel_panel_drag_on_escape(PanelWindow& panel, Window& window, App& app,
                                 const PanelDragHandlers& handlers) {
    const PanelDragState& state = panel.drag;
    // A false result leaves Escape to other uses. After the hand-over to the system drag this
    // function leaves the gesture alone.
    if (!state.handling || !state.active_drag || drag_gesture_over(*state.active_drag) ||
        state.system_drag_out)
        return false;
    cancel_content_drag(window, app);
    end_panel_drag(panel, window, app, handlers);
    return true;
}

void hand_off_panel_drag(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                         Window& window, App& app) {
    remove_window_drag_route(window);
    // When another window of the program takes the drag, nothing below runs: the targets stay and
    // no system drag starts.
    if (refresh_drag_target_window(move.event, window, app))
        return;
    PanelDragState& state = panel.drag;
    const uikit::Point p = move.event.position;
    bool changed = false;
    if (!inside_with_edges(move.bounds, p)) {
        changed = state.shown_target.has_value();
        clear_targets(state);
    }
    const uikit::Size viewport = window.viewport_size();
    const bool outside_window =
        p.x < 0 || p.y < 0 || p.x >= viewport.width || p.y >= viewport.height;
    // Moves keep arriving while the pointer is outside, so the last two checks prevent a second
    // system drag for the same gesture. The id check keeps the panel from handing over a drag that
    // began elsewhere. With a viewport 400 wide, x = 399 is inside and x = 400 is outside.
    if (outside_window && state.own_gesture_id == move.payload.gesture_id &&
        !carried_by_system_drag(move.payload, app) && !state.system_drag_out) {
        drop_hover_previews(panel);
        clear_targets(state);
        Expected<SystemDragStart, std::string> started =
            start_native_item_drag(window, clone_drag_payload(move.payload), app);
        if (started) {
            // Any other result leaves the flag down, so Escape still cancels the drag here and a
            // later move may try again.
            if (*started == SystemDragStart::Started)
                state.system_drag_out = true;
        } else if (started.error() != kSystemItemDragsUnavailableText) {
            // A desktop without drags to other applications keeps the drag inside the
            // program: no failure worth a notice.
            panel.notice = std::move(started.error());
        }
        changed = true;
    }
    if (changed)
        window.refresh();
}

// Unlike `end_panel_drag`, this neither finishes the gesture nor restores the view, reloads the
// page, suppresses clicks or reports the overlay. A live gesture stays live, and only its host
// marks are released.
void reset_panel_drag_state(PanelWindow& panel, Window& window) {
    remove_window_drag_route(window);
    PanelDragState& state = panel.drag;
    state.armed_drop.reset();
    if (std::optional<ContentDrag> drag = std::exchange(state.active_drag, std::nullopt)) {
        if (!drag_gesture_over(*drag))
            release_drag_host_marks(drag->gesture.get());
    }
    state.hover_open.reset();
    state.auto_scroll.reset();
    state.origin.reset();
    state.saved_expansion.reset();
    state.own_gesture_id.reset();
    state.handling = false;
    state.shown_target.reset();
    state.last_hover_target.reset();
    state.target_path.reset();
}

// ----- Spring-loaded folders, edge scrolling, the drag origin

void set_panel_hover_open(PanelWindow& panel, std::string folder_id, std::string favorite_id,
                          std::string further_folder_id, PanelHoverOpenMode mode,
                          uikit::Bounds bounds, PanelClock::time_point now) {
    std::optional<PanelHoverOpen>& open = panel.drag.hover_open;
    // Repeated moves over one folder must not restart the delay. Armed at 0 ms and called again at
    // 400 ms, it is still due at 650 ms; with another mode at 400 ms it is due at 1050 ms. The
    // favorite and the further folder are not compared, and the first values are kept.
    if (open && open->folder_id == folder_id && open->mode == mode) {
        open->bounds = bounds;
        return;
    }
    open = PanelHoverOpen{std::move(folder_id),
                          std::move(favorite_id),
                          std::move(further_folder_id),
                          mode,
                          bounds,
                          now};
}

std::optional<PanelHoverOpen> take_due_panel_hover_open(PanelWindow& panel, uikit::Point pointer,
                                                        PanelClock::time_point now) {
    std::optional<PanelHoverOpen>& open = panel.drag.hover_open;
    // Only the element's own drag-move handler re-arms or clears it, and none runs once the
    // pointer is over space that arms nothing.
    if (open && !inside_with_edges(open->bounds, pointer))
        open.reset();
    // At exactly 650 ms the folder is due. The bounds were tested first, so a pointer that has
    // left opens nothing however long it had rested.
    if (!open || now - open->started < kPanelHoverOpenDelay)
        return std::nullopt;
    return std::exchange(open, std::nullopt);
}

void save_panel_drag_origin(PanelWindow& panel, PanelListScroll scroll) {
    // The first save wins. A drag that opens B from A and then C from B goes back to A when it is
    // cancelled.
    if (panel.drag.origin)
        return;
    panel.drag.origin = PanelDragOrigin{panel.page.favorite_id,     panel.page.folder_id,
                                        panel.page.navigation_path, panel.page.search_text,
                                        panel.selection.selected,   panel.selection.cursor,
                                        panel.selection.anchor,     scroll};
}

void save_panel_drag_expansion(PanelWindow& panel) {
    if (!panel.drag.saved_expansion)
        panel.drag.saved_expansion = panel.page.expanded_folders;
}

std::optional<float> step_panel_auto_scroll(PanelWindow& panel, uikit::Point pointer,
                                            PanelClock::time_point now) {
    std::optional<PanelAutoScroll>& scroll = panel.drag.auto_scroll;
    if (!scroll)
        return std::nullopt;
    if (!inside_with_edges(scroll->bounds, pointer)) {
        scroll.reset();
        return std::nullopt;
    }
    // The upper limit stops a jump after a slow frame: at speed 600 a 16 ms frame moves 9.6, and a
    // pause of 2 s moves 60 instead of 1200. The lower limit gives 0 if `now` lies before the last
    // step. The time cut off is not made up later, as `last_step` becomes `now`.
    const double elapsed =
        std::clamp(std::chrono::duration<double>(now - scroll->last_step).count(), 0.0, 0.1);
    scroll->last_step = now;
    return static_cast<float>(scroll->speed * elapsed);
}

// ----- Drops

std::optional<PanelDropTarget> panel_tile_drop_target(const std::optional<PanelDropTarget>& last,
                                                      const std::string& tile_id) {
    // A target that belongs to another tile gives none, which `commit_panel_drop` treats as a
    // refused drop.
    if (last && (last->anchor == tile_id ||
                 (last->placement == DropPlacement::Into && last->folder == tile_id)))
        return last;
    return std::nullopt;
}

std::optional<PanelDropTarget> panel_background_drop_target(
    const std::optional<PanelDropTarget>& last, const std::string& current_folder_id) {
    // The placement must be Into: a target with the same folder but another placement is not taken
    // for the background.
    if (last && last->placement == DropPlacement::Into && last->folder == current_folder_id)
        return last;
    return std::nullopt;
}

std::optional<PanelDropTarget> panel_back_drop_target(const std::optional<PanelDropTarget>& last,
                                                      const std::optional<std::string>& back) {
    if (last && last->placement == DropPlacement::Into && last->folder == back)
        return last;
    return std::nullopt;
}

void commit_panel_drop(PanelWindow& panel, const ContentDrag& drag,
                       std::optional<PanelDropTarget> target, bool copy, Window& window, App& app,
                       const PanelDragHandlers& handlers) {
    // `target` is tested before it is dereferenced in the last condition. A refusal with the
    // gesture still live ends as a cancel, so the view from before the drag comes back.
    if (!is_panel_presentation_current(panel) || panel.command.in_flight ||
        panel.page.page_loading || drag_gesture_over(drag) || !target ||
        !panel_drop_allowed(panel.page.tree, drag, *target, copy)) {
        end_panel_drag(panel, window, app, handlers);
        return;
    }
    // The compare-and-swap decides which window took the drag.
    if (!finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped))
        return;
    window.stop_propagation();
    // The ticket is requested only after the gesture is won, so a window that loses the race takes
    // none.
    Expected<AcceptedWriteTicket, std::string> ticket = begin_accepted_drop_write();
    if (!ticket) {
        end_panel_drag(panel, window, app, handlers);
        panel.notice = std::move(ticket.error());
        window.refresh();
        return;
    }
    // Copied now because `end_panel_drag` clears the path in the state.
    std::optional<std::vector<std::string>> target_path = panel.drag.target_path;
    // The end counts the drop: the handling holds this (dropped) gesture, and nothing the drag
    // opened is put back.
    panel.drag.handling = true;
    panel.drag.active_drag = clone_drag_payload(drag);
    panel.drag.origin.reset();
    end_panel_drag(panel, window, app, handlers);

    panel.command.in_flight = true;
    panel.notice.reset();
    // Raised before it is captured, so that the reply recognises its own command: 4 becomes 5 and
    // 5 is captured. If a newer command raises it to 6, the reply for 5 is ignored.
    ++panel.presentation.command_generation;
    Json request = build_drag_request(drag, *target, copy);

    PanelDropCapture capture;
    capture.command_generation = panel.presentation.command_generation;
    capture.reset_generation = panel.presentation.reset_generation;
    capture.presentation_generation = panel.presentation.presentation_generation;
    capture.folder_id = target->folder;
    // The path starts at the root, so its first id is the favorite: ["f1", "a", "b"] gives "f1".
    // Without a path the layout's owner of the folder is used, and failing that the favorite shown
    // now.
    if (target_path && !target_path->empty()) {
        capture.favorite_id = target_path->front();
    } else {
        std::optional<std::string> owner;
        if (target->folder && handlers.owning_root)
            owner = handlers.owning_root(panel.page.layout, *target->folder);
        capture.favorite_id = owner ? std::move(*owner) : panel.page.favorite_id;
    }
    capture.target_path = std::move(target_path);

    // The ticket travels with the body: finished there, or failed as interrupted when the body
    // goes without running, so that the exit waiting for it always ends.
    auto body = app.background().spawn(
        [host = panel.host, request = std::move(request), ticket = std::move(*ticket)]() mutable {
            return run_panel_drop_write(host->favorites(), request, std::move(ticket));
        });
    panel.drag.drop_task =
        app.foreground().spawn([body = std::move(body), capture = std::move(capture),
                                handlers](uikit::AsyncApp& cx) mutable {
            return await_panel_drop(std::move(body), std::move(capture), std::move(handlers), cx);
        });
    window.refresh();
}

PanelWriteReply run_panel_drop_write(const FavoritesContext& favorites, const Json& request,
                                     AcceptedWriteTicket ticket) {
    PanelWriteReply reply = with_error_text(apply_favorite_drag(favorites, request));
    finish_accepted_drop_write(std::move(ticket), ticket_outcome(reply));
    return reply;
}

void finish_panel_drop(PanelWindow& panel, const PanelDropCapture& capture, PanelWriteReply reply,
                       Window& window, App& app, const PanelDragHandlers& handlers) {
    // With a newer command running, `in_flight` belongs to that command, so this return must come
    // before the flag is cleared.
    if (capture.command_generation != panel.presentation.command_generation)
        return;
    panel.command.in_flight = false;
    // The command was this one but the panel has moved on. The flag is released and the reply is
    // not applied, although the write itself has already run.
    if (!is_panel_presentation_current(panel) ||
        capture.reset_generation != panel.presentation.reset_generation ||
        capture.presentation_generation != panel.presentation.presentation_generation) {
        window.refresh();
        return;
    }
    if (!reply) {
        // The reload comes before the notice, so the error text is the last thing this step writes
        // to the panel.
        reload(handlers, panel, window, app);
        panel.notice = std::string(operation_error_message(reply.error()));
        window.refresh();
        return;
    }
    const Json& result = *reply;
    if (result.is_object()) {
        // Without an array here the pending selection stays as it was; an empty array replaces it
        // with an empty list.
        if (const auto ids = result.find("selectedIds"); ids != result.end() && ids->is_array())
            panel.page.pending_selection = reply_texts(result, "selectedIds");
    }
    const auto undo_id = result.is_object() ? result.find("undoId") : result.end();
    if (result.is_object() && undo_id != result.end() && undo_id->is_string())
        panel.drag.undo = make_undo_record(undo_id->get<std::string>(), result);
    else
        panel.drag.undo.reset();
    panel.page.favorite_id = capture.favorite_id;
    if (capture.target_path && !capture.target_path->empty())
        panel.page.navigation_path = *capture.target_path;
    // A drop into the favorite itself is shown as the favorite without a folder: folder "f1" in
    // favorite "f1" gives none, while folder "b" stays "b".
    panel.page.folder_id =
        capture.folder_id == capture.favorite_id ? std::nullopt : capture.folder_id;
    panel.page.search_text.clear();
    panel.pending_search_text = std::string();
    reload(handlers, panel, window, app);
    window.refresh();
}

PanelUndoRecord make_undo_record(std::string undo_id, const Json& reply) {
    std::string revision;
    if (reply.is_object()) {
        if (const auto found = reply.find("revision"); found != reply.end() && found->is_string())
            revision = found->get<std::string>();
    }
    return PanelUndoRecord{std::move(undo_id), std::move(revision)};
}

// ----- The undo of the last drag

std::optional<PanelUndoWrite> start_panel_undo(PanelWindow& panel, Window& window) {
    if (!panel.drag.undo || !is_panel_presentation_current(panel) || panel.command.in_flight ||
        panel.page.page_loading)
        return std::nullopt;
    // The ticket comes before the record is taken, so a refusal leaves the undo available for
    // another try.
    Expected<AcceptedWriteTicket, std::string> ticket = begin_accepted_drop_write();
    if (!ticket) {
        panel.notice = std::move(ticket.error());
        window.refresh();
        return std::nullopt;
    }
    // Taking the record makes the undo one-shot: a second call finds none, even if the write later
    // fails.
    const PanelUndoRecord record = *std::exchange(panel.drag.undo, std::nullopt);
    Json request = Json::object();
    request["undoId"] = record.undo_id;
    // The revision from the drag's reply is passed on unchanged, including the empty text that
    // `make_undo_record` uses when there was none.
    request["expectedRevision"] = record.revision;
    return PanelUndoWrite{std::move(request), std::move(*ticket)};
}

PanelWriteReply run_panel_undo_write(const FavoritesContext& favorites, PanelUndoWrite write) {
    PanelWriteReply reply = with_error_text(undo_favorite_drag(favorites, write.request));
    // The request has been used by now, so the ticket can be moved out of `write`. A failed undo
    // finishes its ticket as well, with the error text.
    finish_accepted_drop_write(std::move(write.ticket), ticket_outcome(reply));
    return reply;
}

}  // namespace qm
