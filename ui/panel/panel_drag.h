#pragma once
// The panel's drag handling and its drops: a drag that starts on a tile or a folder row, the
// state the panel keeps while a content drag (its own, or one of history rows or favorites from
// another window) moves over it, the end of that handling (which keeps what a drop did and puts
// back what a cancelled drag changed), the hand-over of the panel's own drag to the system drag
// when it leaves the window, the commit of a drop as one atomic favorites drag transaction run
// in the background, its reply (the receiving folder shown with the items selected) and the undo
// of the last organisation.
//
// A gesture ends exactly once: the commit wins it with the compare-and-swap to Dropped, every
// other end (a cancel, Escape, a refused drop) with the one to Ended. A drop write and an undo
// hold an accepted-write ticket from before the write starts until its outcome is stored, so
// that the program's exit waits for them.
//
// What calls what, and when:
// - the drag start of tiles and folder rows (after start_drag_gesture with
//   panel_drag_source_keys, and the UI framework's drag begun): begin_panel_item_drag;
// - every drag-move handler of panel_drop_targets.h: begin_panel_drag (through
//   update_panel_drop_target);
// - the drag-move listener of the panel's root element (content drags only): hand_off_panel_drag;
// - the drop listeners of tiles, the item area and the back button: commit_panel_drop with the
//   target panel_tile_drop_target / panel_background_drop_target / panel_back_drop_target picks;
// - Escape: cancel_panel_drag_on_escape; the frame step and the reset: end_panel_drag and
//   reset_panel_drag_state;
// - the frame step: take_due_panel_hover_open (after save_panel_drag_origin and
//   save_panel_drag_expansion) and step_panel_auto_scroll;
// - the undo command (Ctrl+Z, the footer's undo, the add menu's "undo-drag"): start_panel_undo,
//   then run_panel_undo_write as a panel command (which reloads the page after a success and
//   shows a failure's text).
//
// UI thread only, except the two run_*_write functions.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/drop/accepted_drop_writes.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content_drag/content_drag.h"
#include "ui/panel/panel_drag_state.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/drag_drop.h"
#include "uikit/window.h"

namespace qm {

struct FavoritesContext;

// Item clicks wait this long after a drag ended.
inline constexpr std::chrono::milliseconds kPanelDragClickSuppression{300};
// A spring-loaded folder opens once the pointer rested on it this long.
inline constexpr std::chrono::milliseconds kPanelHoverOpenDelay{650};

// A step run on the panel later, from a task: the panel's window and App with it.
using PanelStep = std::function<void(PanelWindow&, uikit::Window&, uikit::App&)>;

// What the drag code asks of the rest of the panel. A missing handler is skipped (a query
// answers false or none).
struct PanelDragHandlers {
    // Reloads the shown page (reload_panel_page).
    std::function<void(PanelWindow&, uikit::Window&, uikit::App&)> reload_page;
    // Keeps the view of a cancelled drag's origin as the saved view context, replacing any held
    // there: the next applied page restores its selection, cursor, anchor and scroll position.
    std::function<void(PanelWindow&, PanelDragOrigin)> keep_view_context;
    // The path of folder ids from the root to the folder in the favorites tree
    // (find_folder_path); none when the folder cannot be reached.
    std::function<std::optional<std::vector<std::string>>(const Json& tree, const std::string& root,
                                                          const std::string& folder)>
        find_folder_path;
    // The folder "back" goes to (panel_back_target).
    std::function<std::optional<std::string>(const PanelWindow&)> back_target;
    // The top-level favorite that owns the folder in the panel layout (owning_root_favor_id).
    std::function<std::optional<std::string>(const Json& layout, const std::string& folder)>
        owning_root;
    // Whether a panel dialog is open, and whether the embedded settings page is shown.
    std::function<bool(const PanelWindow&)> dialog_open;
    std::function<bool(const PanelWindow&)> settings_shown;
    // Tells the host whether an overlay of the panel is open ("setSpaOverlayOpen" for "panel"
    // through handle_window_state_command; the reply is ignored).
    std::function<void(PanelWindow&, bool open)> report_overlay_open;
    // Runs the step on the panel while the panel (and its window) still exists; else drops it.
    std::function<void(uikit::App&, PanelStep)> reach;
};

// ----- The drag start and the handling

// The two keys a drag payload of the panel carries (start_drag_gesture's page token and
// generation): the load generation and the drop route generation of the page shown.
std::pair<std::uintptr_t, std::uint64_t> panel_drag_source_keys(const PanelWindow& panel);

// A drag began on a tile or a folder row: taken while the presentation is current, no page
// load runs and the payload was built from the page shown now (panel_drag_source_keys); then
// the handling begins, the gesture becomes the panel's own and the drag the program's current
// one. Otherwise the gesture is ended at once. Whether it was taken.
bool begin_panel_item_drag(PanelWindow& panel, const ContentDrag& drag, uikit::Window& window,
                           uikit::App& app, const PanelDragHandlers& handlers);

// Begins (or refreshes) the handling of the drag: only while the presentation is current, no
// command is in flight, no dialog is open, the settings page is not shown and the gesture is
// live. Hover previews go, the handling flag is set, the active copy replaced and the host told
// that an overlay is open. The view is redrawn when the handling began now.
void begin_panel_drag(PanelWindow& panel, const ContentDrag& drag, uikit::Window& window,
                      const PanelDragHandlers& handlers);

// Ends the handling: the window's route goes; a gesture not dropped is ended (Ended) and its
// host marks released; the targets, the target path, the armed route, the edge scroll and the
// spring-loaded folder are cleared; clicks wait 300 ms from `now`; after a cancel the folder
// column's expansion and the view before the drag are put back and the page reloads, after a
// drop both are discarded. Without a handled drag only the route goes.
void end_panel_drag(PanelWindow& panel, uikit::Window& window, uikit::App& app,
                    const PanelDragHandlers& handlers,
                    PanelClock::time_point now = PanelClock::now());

// Escape while a drag handled by the panel is live and not handed to a system drag: the drag is
// cancelled and the handling ends. Whether Escape was used.
bool cancel_panel_drag_on_escape(PanelWindow& panel, uikit::Window& window, uikit::App& app,
                                 const PanelDragHandlers& handlers);

// The drag-move listener of the panel's root element (its bounds): the window's route goes and
// another window of the program under the pointer gets the drag; outside the root element the
// targets and the spring-loaded folder are cleared; when the panel's own drag leaves the window
// it is handed to the system drag (its failure's text becomes the notice; a desktop without one
// keeps the drag inside the program quietly).
void hand_off_panel_drag(PanelWindow& panel, const uikit::DragMoveEvent<ContentDrag>& move,
                         uikit::Window& window, uikit::App& app);

// Clears the drag state for the panel's reset: the route, the armed drop, the active copy (a
// live gesture's host marks released), the spring-loaded folder, the edge scroll, the origin and
// the saved expansion (not put back), the own gesture id, the handling flag and the targets.
void reset_panel_drag_state(PanelWindow& panel, uikit::Window& window);

// ----- Spring-loaded folders, edge scrolling, the drag origin

// Arms the spring-loaded folder: the same folder in the same mode keeps its start (only the
// bounds follow); anything else starts anew at `now`.
void set_panel_hover_open(PanelWindow& panel, std::string folder_id, std::string favorite_id,
                          std::string further_folder_id, PanelHoverOpenMode mode,
                          uikit::Bounds bounds, PanelClock::time_point now);
// The spring-loaded folder to open now (the pointer, in window coordinates, rested on it for
// kPanelHoverOpenDelay), taken out of the state; none before. A pointer outside the hovered
// element's bounds (an edge counts as inside) cancels the pending open.
std::optional<PanelHoverOpen> take_due_panel_hover_open(PanelWindow& panel, uikit::Point pointer,
                                                        PanelClock::time_point now);
// Before a drag opens a folder or expands one: keeps the view, and the expanded folders, as they
// were before the first such change of this drag.
void save_panel_drag_origin(PanelWindow& panel, PanelListScroll scroll);
void save_panel_drag_expansion(PanelWindow& panel);

// One frame of the edge scroll: the distance the list moves (speed x the seconds since the last
// step, at most 0.1 s), the step taken at `now`; none (and the scroll stopped) once the pointer
// left the stored bounds.
std::optional<float> step_panel_auto_scroll(PanelWindow& panel, uikit::Point pointer,
                                            PanelClock::time_point now);

// ----- Drops

// What the drop listeners hand over: the last proposed target when it belongs to the element.
// A tile: anchored at the tile (any placement), or into the tile's folder.
std::optional<PanelDropTarget> panel_tile_drop_target(const std::optional<PanelDropTarget>& last,
                                                      const std::string& tile_id);
// The item area: into the folder shown (currentFavorId).
std::optional<PanelDropTarget> panel_background_drop_target(
    const std::optional<PanelDropTarget>& last, const std::string& current_folder_id);
// The back button: into the back target (both absent match).
std::optional<PanelDropTarget> panel_back_drop_target(const std::optional<PanelDropTarget>& last,
                                                      const std::optional<std::string>& back);

// What the reply step of a drop needs: the command generation the write started under, the
// presentation key then, and what to show afterwards.
struct PanelDropCapture {
    std::uint64_t command_generation = 0;
    std::uint64_t reset_generation = 0;
    std::uint64_t presentation_generation = 0;
    std::optional<std::string> folder_id;
    std::string favorite_id;
    std::optional<std::vector<std::string>> target_path;
};

// The outcome of a drop write or an undo: the core's reply, or its error text.
using PanelWriteReply = Expected<Json, std::string>;

// Commits a drop with the window's Control key as `copy`: nothing but the end of the handling
// when the presentation is not current, a command is in flight, the page loads, the gesture
// already ended, no target was handed over or the drop is not allowed; else the gesture is won
// (Dropped), a ticket taken (a refusal becomes the notice), the handling ended as a drop, the
// command reserved (in flight, notice cleared, generation raised) and the write spawned into
// `panel.drag.drop_task` (run_panel_drop_write, then finish_panel_drop through
// `handlers.reach`).
void commit_panel_drop(PanelWindow& panel, const ContentDrag& drag,
                       std::optional<PanelDropTarget> target, bool copy, uikit::Window& window,
                       uikit::App& app, const PanelDragHandlers& handlers);

// The background half of a drop: apply_favorite_drag with the request, its outcome stored in
// the ticket before it is returned.
PanelWriteReply run_panel_drop_write(const FavoritesContext& favorites, const Json& request,
                                     AcceptedWriteTicket ticket);

// The reply step of a drop (UI thread): dropped when a newer command started; the command ends;
// applied only while the presentation is the one of the commit. A failure reloads the page and
// becomes the notice; a success selects the reply's selectedIds on the next page, keeps the
// undo record, shows the receiving folder in its favorite with the search cleared and reloads.
void finish_panel_drop(PanelWindow& panel, const PanelDropCapture& capture, PanelWriteReply reply,
                       uikit::Window& window, uikit::App& app, const PanelDragHandlers& handlers);

// The undo record of a drag reply: the undo id and the reply's `revision` (empty when it is
// missing or no text).
PanelUndoRecord make_undo_record(std::string undo_id, const Json& reply);

// ----- The undo of the last drag (the undo-drag command)

// What the undo command runs: {undoId, expectedRevision} and its ticket.
struct PanelUndoWrite {
    Json request;
    AcceptedWriteTicket ticket;
};

// The start step of the undo: none without an undo record, while the presentation is not
// current, a command is in flight or the page loads; a refused ticket becomes the notice and
// leaves the record. Otherwise the record is taken.
std::optional<PanelUndoWrite> start_panel_undo(PanelWindow& panel, uikit::Window& window);
// The background half: undo_favorite_drag, its outcome stored in the ticket before it returns.
PanelWriteReply run_panel_undo_write(const FavoritesContext& favorites, PanelUndoWrite write);

}  // namespace qm
