#pragma once
// The favorites page's keyboard shortcuts and pointer handlers as decisions: each takes the
// event as uikit gives it and the few view values it reads, and says what the view does. A key
// the page does not handle comes back as NotHandled: the view then lets the event go on (to
// the focused input, the window's other handlers, the window's default handling), and stops
// its propagation only for an action.
//
// What the favorites view calls, and when:
// - every key-down routed to the page (bubble phase): end the hover previews, then
//   decide_favorites_key; for any result but NotHandled run the action and stop propagation;
// - a click on a row (its click listener captured the row as drawn): decide_favorite_row_click,
//   then end the hover previews when it says so, select the row, and run its follow-up;
// - every mouse press on the window's root element (capture phase):
//   decide_favorites_mouse_down;
// - a wheel event over a scrolling area of the page (bubble phase): end the hover previews;
// - the Remove button of a missing tree reference: decide_missing_reference_removal, and start
//   the removal command with the request it gives (notice cleared, busy flag set, reload after
//   success).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uikit/input_events.h"

namespace qm {

// What the key handler reads of the view.
struct FavoritesKeyState {
    // The pending drag of this view, or the one kept while hover-opening folders, is live (its
    // gesture has not ended).
    bool drag_active = false;
    bool dialog_open = false;
    bool list_settings_open = false;
    bool search_focused = false;    // the search input holds the keyboard focus
    bool view_focused = false;      // the view's own focus handle holds it
    bool search_composing = false;  // the search input holds uncommitted composition text
    bool undo_available = false;    // the last drag result holds a string "undoId"
    bool search_has_text = false;   // the search holds text
};

// What a key press makes the view do.
enum class FavoritesKeyAction : std::uint8_t {
    NotHandled,         // let the event go on
    CancelDrag,         // cancel_content_drag, then clear_favorites_drag_state
    CloseListSettings,  // clear the list-settings flag, redraw
    EmitTab,            // FavoritesViewEvent::Tab
    UndoDrag,           // start_drag_undo with the last drag result's undo id
    CopyCurrent,        // copy_favorite_only on the current item
    FocusSearch,        // focus_favorites_search (on the next frame)
    SelectSearchText,   // select the whole search text (the next typed key replaces it)
    CursorUp,           // move_favorites_cursor by -1
    CursorDown,         // move_favorites_cursor by +1
    CursorFirst,        // move_favorites_cursor to the first row
    CursorLast,         // move_favorites_cursor to the last row
    StepLeft,           // step_favorites_left_right with -1
    StepRight,          // step_favorites_left_right with +1
    PasteCurrent,       // paste_current_favorite with the local paste request
    DeleteCurrent,      // delete_current_favorite
    HideWindow,         // hide the clipboard window through the host
};

// The page's key handling, first match wins:
// 1. Escape while a drag is live cancels it (also under a dialog).
// 2. A dialog is open: its inputs handle their keys.
// 3. The list-settings popover is open: Escape (not a repeat) closes it; other keys go on.
// 4. Tab (not a repeat, no modifier but Shift) on the search input or the view, without
//    composition text: the Tab event. Then, while the search input has the focus, the input
//    handles the key. Control with "z" (with an undo), "c" or "f" (not repeats): undo, copy,
//    focus the search; with "a" (not a repeat, the search holding text): select the search text.
//    Repeats of Enter and Delete go on; so does any key with a modifier. Without modifiers: Up,
//    Down, Home, End, Left, Right, Enter, Delete and Escape.
FavoritesKeyAction decide_favorites_key(const uikit::KeyDownEvent& event,
                                        const FavoritesKeyState& state);

using FavoritesClock = std::chrono::steady_clock;

// A row's click as its listener captured it when the row was drawn.
struct FavoriteRowClick {
    std::size_t index = 0;
    std::optional<std::string> favorite_id;  // none for a row drawn without one
    std::vector<std::string> path;           // tree layouts: the tree row's path; else empty
    bool is_folder = false;
    bool expandable = false;  // tree layouts: the tree row has children
    std::uint64_t rows_generation = 0;
};

// The click event and what the decision reads of the view when it arrives.
struct FavoriteRowClickState {
    bool keyboard = false;  // an activation from the keyboard (counts as one click)
    std::size_t click_count = 1;
    uikit::Modifiers modifiers;
    FavoritesClock::time_point now;
    std::optional<FavoritesClock::time_point> click_blocked_until;
    // A drag of the view is being prepared or in progress, the drag-started flag is set, or the
    // drag was handed to the system drag from here.
    bool drag_active = false;
    bool page_active = false;
    bool busy = false;
    bool dialog_open = false;
    bool menu_open = false;
    std::uint64_t rows_generation = 0;
    // The row now at the captured index: its favorite id and, in tree layouts, its path (none
    // when the index is past the rows).
    std::optional<std::string> current_id;
    std::vector<std::string> current_path;
    std::uint8_t layout = 0;        // 0 list with sidebar, 1 tree, 2 sidebar tree, 3 pure list
    std::int32_t execute_mode = 1;  // 1 click pastes, 2 click copies and double click pastes,
                                    // 3 double click pastes
};

// What a row click makes the view do.
struct FavoriteRowClickDecision {
    enum class Then : std::uint8_t {
        Nothing,
        OpenFolder,       // open_favorites_folder with the row's id (list layouts)
        ToggleExpansion,  // toggle_favorite_expanded for the row's path (tree layouts)
        Paste,            // paste_favorite with the row's id and the local paste request
        Copy,             // copy_favorite_only with the row's id and the local paste request
    };
    bool end_hover = false;  // end the view's hover previews
    bool select = false;     // make the row the only selected row, redraw
    Then then = Then::Nothing;

    bool operator==(const FavoriteRowClickDecision&) const = default;
};

// A click is dropped whole while a drag is live or before the click-suppression deadline, when
// the page is inactive, busy, shows a dialog or a menu, the rows were reloaded since the row was
// drawn, or another row now stands at its index. Otherwise the hover previews end; a mouse
// click with any modifier held (the press handled Control and Shift as selection edits) stops
// there; else the row is selected and a folder opens (list layouts) or toggles (tree layouts,
// with children), and an item follows the execute mode and the click count.
FavoriteRowClickDecision decide_favorite_row_click(const FavoriteRowClick& click,
                                                   const FavoriteRowClickState& state);

// What a mouse press anywhere in the page makes the view do, before the pressed element's own
// handlers.
struct FavoritesMouseDownDecision {
    bool end_hover = false;
    bool close_list_settings = false;  // clear the flag and redraw; the press does nothing else
    bool focus_view = false;           // focus_favorites_view after the current event

    bool operator==(const FavoritesMouseDownDecision&) const = default;
};
FavoritesMouseDownDecision decide_favorites_mouse_down(bool pointer_over_root, bool dialog_open,
                                                       bool list_settings_open);

// The removal of a missing child id from its parent folder's child list.
struct MissingReferenceRemoval {
    std::string parent_id;
    std::string child_id;

    bool operator==(const MissingReferenceRemoval&) const = default;
};
// The removal to start: none while a command runs or without a parent folder id.
std::optional<MissingReferenceRemoval> decide_missing_reference_removal(bool busy,
                                                                        std::string parent_id,
                                                                        std::string child_id);

}  // namespace qm
