#pragma once
// The super menu's clipboard hub: in the clipboard category the overlay shows one card with the
// twelve newest history items on its left (the view's clipboard_hub_rows, selected by its
// hub_selection) and, on its right, the actions offered for the selected item, its preview and
// a hint. Hovering a row or the arrow keys select and preview it; a click on a row or Enter
// pastes it into the application the menu was opened over and closes the menu; the buttons
// copy, delete, pin, type or open the selected item (the start and end of an action are the
// core's run_clipboard_hub_action, its work clipboard_hub_actions.h).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/super_menu/clipboard_hub_actions.h"
#include "ui/super_menu/clipboard_preview.h"
#include "ui/super_menu/super_menu_frame.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/task.h"

namespace qm {

class SuperMenuWindowHost;

namespace uikit {
class Window;
}
struct SuperMenuView;

// The most items the hub lists, and the longest row label in Unicode scalar values.
inline constexpr std::size_t kClipboardHubItems = 12;
inline constexpr std::size_t kClipboardHubLabelScalars = 120;

// The clipboard hub's share of the view (its items are the view's clipboard_hub_rows).
struct ClipboardHubState {
    std::optional<uikit::Task<void>> clipboard_load_task;
    // "snipaste" or "pixpin": the pin tool found running at the last successful load.
    std::optional<std::string> pin_provider;
    std::optional<std::string> clipboard_preview_id;
    std::optional<ClipboardHubPreview> clipboard_preview;
    std::optional<uikit::Task<void>> clipboard_preview_task;
};

// One button of the hub: its action key and its label in the UI language.
struct ClipboardHubAction {
    std::string_view key;
    std::string_view label;
    bool operator==(const ClipboardHubAction&) const = default;
};

// ----- Rules over one list row (pure)

// What "open" opens for the row: the first file path of an image or file item; else the row's
// first non-blank label read as a local path (drive, server or home path; closing punctuation
// left out, slashes made backslashes), else its first web link ("www." given "https://").
OpenTarget clip_item_open_target(const Json& item);
// Whether "pin" may pin the row: an image item, or a file item of exactly one picture file.
bool is_clip_item_pinnable(const Json& item);
// Whether "simulate" may type the row: a text-like item whose first non-blank label is no lone
// "…".
bool is_clip_item_typable(const Json& item);
// The buttons for the selected row (none selected: paste, copy and delete only), in order.
std::vector<ClipboardHubAction> offered_clipboard_hub_actions(
    const Json* selected, const std::optional<std::string>& pin_provider);
// A row's label: its number from 1, two spaces, the first 120 scalars of its first label text.
std::string clipboard_hub_row_label(std::size_t index, const Json& item);

// ----- The list load

// The load's background step: "Session not found" when the session is no longer current
// (nothing asked); else the history's first page of 12 for the session and the pin tools'
// status (none without `operations`), or the history query's failure.
struct ClipboardHubLoadResult {
    Json search_reply;
    Json pin_status;
};
Expected<ClipboardHubLoadResult, std::string> clipboard_hub_load_job(
    const SuperMenuSessionRef& session, const SuperMenuWindowHost& host,
    const SuperMenuHostOperations* operations);

// Starts the hub's load of its items (nothing without a session); replaces a running load.
void start_clipboard_hub_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

// The clipboard hub of the clipboard category.
uikit::AnyElement render_clipboard_hub(SuperMenuView& view, uikit::Window& window,
                                       uikit::Context<SuperMenuView>& cx,
                                       const SuperMenuFrame& frame);

// The reset's share: the hub's fields cleared, its tasks dropped.
void reset_clipboard_hub(SuperMenuView& view);

// The request of an action on a hub row: a copy of the row (its "id" names the history item).
Json clipboard_hub_request(const SuperMenuView& view, const Json& row);

// A successful delete: the preview is forgotten and the list loaded again (the selection is
// kept and clamped by the load).
void apply_clipboard_hub_action_reply(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                      std::string_view item_id, const Json& reply);

}  // namespace qm
