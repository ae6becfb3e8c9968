#pragma once
// What the favorites view does at the two ends of a command: the starters' checks (may the
// command run now, and which way: a folder row is opened instead of pasted, a folder with
// favorites inside asks first) and the outcome of the command's background step once it is
// back on the UI thread (the notice, the reload, the dialog closed or opened, the inputs made
// editable again). Pure decisions over small input records; the view applies them.
//
// What the favorites view calls, and when:
// - paste_favorite: decide_favorite_paste; for Paste it resolves the paste request with the
//   host (a refusal becomes the notice, the busy flag stays clear), then sets the busy flag,
//   clears the notice and starts paste_favorite_job (favorites_command_jobs.h);
// - copy_favorite_only: favorite_copy_may_start; then the host's session check likewise and
//   copy_favorite_only_job;
// - a link click inside a row's content: favorite_link_click_may_start, then the session check
//   and open_favorite_link_job;
// - delete_favorite: decide_favorite_delete (a Confirm opens its dialog through
//   open_favorites_dialog);
// - every other command (open or reveal a path, add link, add paths, add from the clipboard,
//   remove a missing reference): favorites_command_may_start(busy);
// - when any command's job has finished and the view still exists:
//   favorites_command_outcome with the generation captured at the start (the rows generation,
//   or for the dialog operations, the move and the two preparations the dialog generation) and
//   the view's current one, then it applies the outcome in the order of its fields.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_item_views.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/favorites/favorites_dialogs.h"

namespace qm {

// The delay of the reload that follows a successful change.
inline constexpr std::chrono::milliseconds kFavoritesCommandReloadDelay{70};

// The commands whose outcome comes back to the view.
enum class FavoritesCommandKind : std::uint8_t {
    Paste,                   // no reload
    CopyOnly,                // no reload
    OpenLink,                // no reload
    OpenPath,                // open, reveal a file or its folder; no reload
    AddLink,                 // reload
    AddPaths,                // reload, also after a cancelled pick
    AddFromClipboard,        // reload
    Delete,                  // reload
    RemoveMissingReference,  // reload
    DialogSubmit,            // a dialog's save: closes the dialog and reloads
    Move,                    // the move dialog's choice: closes the dialog and reloads
    RenamePreparation,       // opens the rename dialog; no busy flag
    CollectPreparation,      // opens the collect dialog; no busy flag
};

// Whether a success of the command reloads the page.
bool favorites_command_reloads(FavoritesCommandKind kind);
// Whether the command's result is compared with the dialog generation (else the rows
// generation).
bool favorites_command_uses_dialog_generation(FavoritesCommandKind kind);
// Whether the command set the busy flag when it started (all but the two preparations).
bool favorites_command_sets_busy(FavoritesCommandKind kind);

// A dialog to open with the texts its inputs start with.
struct FavoritesDialogOpening {
    FavoritesDialog dialog;
    std::string name_text;  // into the name input
    std::string body_text;  // into the text input (empty: the input is emptied)

    bool operator==(const FavoritesDialogOpening&) const = default;
};

// The view's state that an outcome is decided on.
struct FavoritesCommandFinish {
    FavoritesCommandKind kind = FavoritesCommandKind::Paste;
    std::uint64_t captured_generation = 0;
    std::uint64_t current_generation = 0;
    bool page_active = false;
    std::string draft_id;  // CollectPreparation: the draft that was read
};

// What the view does with a finished command, in this order.
struct FavoritesCommandOutcome {
    bool clear_busy = false;            // the busy flag goes (even for a dropped result)
    bool enable_dialog_inputs = false;  // both dialog inputs editable again
    std::optional<std::string> notice;  // replaces the notice
    bool close_dialog = false;          // close_favorites_dialog
    std::optional<FavoritesDialogOpening> open_dialog;  // open_favorites_dialog
    bool reload = false;  // reload_favorites_view with kFavoritesCommandReloadDelay
    bool redraw = false;  // false: the result was dropped, nothing else happens

    bool operator==(const FavoritesCommandOutcome&) const = default;
};

// The outcome rules. The busy flag goes whenever the command set it. A page that is no longer
// active drops the result. The plain commands: an error becomes the notice only while the rows
// generation is the captured one; a success reloads when the command reloads. The dialog
// operations and the move: a moved dialog generation drops the result; otherwise the dialog
// inputs become editable, an error becomes the notice and the dialog stays, a dialog reply whose
// "ok" is the boolean false gives "未能添加文本" / "Could not add text" and the dialog stays,
// anything else closes the dialog and reloads. The preparations: a moved dialog generation
// drops the result; an error becomes the notice; a reply opens the rename dialog
// (read_rename_dialog) or the collect dialog (read_collect_dialog).
FavoritesCommandOutcome favorites_command_outcome(const FavoritesCommandFinish& finish,
                                                  const Expected<Json, std::string>& result);

// The rename dialog of a get_favor_item reply: its "id" and "revision" as the dialog, its
// "title" as the name text (a missing or non-string member gives an empty text).
FavoritesDialogOpening read_rename_dialog(const Json& reply);

// The collect dialog of a get_collect_draft reply for `draft_id`: the choices of
// "folderChoices" in reply order (elements that are not objects or lack a string "id" are
// skipped; a missing "title" gives an empty label); the chosen folder is the choice whose id
// equals the detail's "parentId", else the first, else none. The name text is the detail's
// "title"; the body text its "bodyText" when that is a string, else its "summary" when that is
// a string, else empty.
FavoritesDialogOpening read_collect_dialog(const Json& reply, std::string draft_id);

// ----- Starters

// The first step of every command that reaches the core: refused while another runs.
bool favorites_command_may_start(bool busy);

// What paste_favorite reads of the view.
struct FavoritePasteInput {
    bool page_active = false;
    bool busy = false;
    std::string_view id;
    std::span<const FavorItemDto> rows;  // the list rows, in order
    bool in_tree_items = false;          // the id is a key of the tree's items map
    bool list_layout = false;            // the layout is SidebarList or List (not a tree)
    // In a tree layout: the selected path when the tree row with that path has children.
    std::optional<std::vector<std::string>> expandable_selected_path;
};

// What paste_favorite does.
struct FavoritePasteDecision {
    enum class Kind : std::uint8_t {
        Ignore,          // inactive, busy, no such row, not in the tree, or nothing to toggle
        OpenPanel,       // emit FavoritesViewEvent::OpenPanel with `folder_id`
        ToggleExpanded,  // toggle_favorite_expanded on `path`
        Paste,           // resolve the paste request, then run the paste
    };
    Kind kind = Kind::Ignore;
    std::string folder_id;
    std::vector<std::string> path;

    bool operator==(const FavoritePasteDecision&) const = default;
};

// The first row whose id equals the given one (bytewise) decides: a folder opens its panel in
// the list layouts and toggles the selected tree row in the tree layouts; an item pastes.
FavoritePasteDecision decide_favorite_paste(const FavoritePasteInput& input);

// copy_favorite_only: the page is active, no command runs and a row with the id is not a
// folder.
bool favorite_copy_may_start(bool page_active, bool busy, std::string_view id,
                             std::span<const FavorItemDto> rows);

// What a click on a link inside a row's content reads of the view.
struct FavoriteLinkClickState {
    bool page_active = false;
    bool interactive = false;
    bool load_in_flight = false;
    bool busy = false;
    bool dialog_open = false;
    bool menu_open = false;
    bool drag_out = false;
    bool drag_started = false;
    bool drag_live = false;
    bool click_suppressed = false;          // the click-suppression deadline has not passed
    std::uint64_t row_rows_generation = 0;  // captured when the row was drawn
    std::uint64_t rows_generation = 0;
    std::uint64_t row_interaction_generation = 0;  // captured when the row was drawn
    std::uint64_t interaction_generation = 0;
    bool link_in_content = false;  // the link is found in the row's content
};
// Whether the click opens the link (the host's session check follows).
bool favorite_link_click_may_start(const FavoriteLinkClickState& state);

// What delete_favorite reads of the view.
struct FavoriteDeleteInput {
    bool busy = false;
    // The favorite in the tree's items map; null when it is not there.
    const FavorItemDto* item = nullptr;
    std::string display_title;                       // its title with the add marker removed
    const FavoriteChildrenById* children = nullptr;  // the tree's child index
};

// What delete_favorite does.
struct FavoriteDeleteDecision {
    enum class Kind : std::uint8_t {
        Ignore,   // not in the tree, or busy
        Confirm,  // open `dialog` (a folder with favorites inside)
        Delete,   // run delete_favorite_job
    };
    Kind kind = Kind::Ignore;
    FavoritesDialog dialog;

    bool operator==(const FavoriteDeleteDecision&) const = default;
};

// A folder with at least one favorite inside asks first with the delete dialog (its title and
// the count inside), whatever the busy flag; anything else is deleted at once unless a command
// runs.
FavoriteDeleteDecision decide_favorite_delete(const FavoriteDeleteInput& input);

}  // namespace qm
