#pragma once
// The history window's own operations on rows: which rows an action targets, the four captured
// list operations of its keys and execute-mode clicks (copy, paste, pin, delete), and the
// list's row actions (hover buttons, clicks by the execute mode, path and link clicks, the two
// right-button menus), each turned into a launcher or a menu of the window.
//
// A captured list operation takes on the UI thread what the core checks later (the clipboard
// window's session for a copy, the paste target for a paste), stamps itself like a launcher
// and runs run_captured_list_operation on the background executor; its result is applied as an
// action task applies one (action_tasks.h), with a reload after pin and delete.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/surface/surface_queue.h"
#include "ui/history/action_bodies.h"
#include "ui/history/history_list_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// Focuses row `index` and makes it the only selected row and the selection anchor; an index
// past the end does nothing.
void select_single_row(ClipboardPreview& view, std::size_t index, uikit::App& app);
// The ids an action applies to: the selected ids (in selection order) when any, else the
// focused row's id alone, else none.
std::vector<std::string> target_item_ids(const ClipboardPreview& view, const uikit::App& app);

// One captured list operation, moved into its body.
struct ListOperation {
    std::optional<ClipboardPasteSession> paste_target;          // "paste"
    std::optional<ClipboardSessionSnapshot> clipboard_session;  // "copy"
    std::string item_id;                                        // the focused row's
    std::vector<std::string> item_ids;  // "paste": the focused id alone; else the targets
    std::string operation;              // "pin", "copy", "paste" or "delete"
    std::uint64_t source_handle = 0;    // the history window's native handle
};

// Runs one operation with {"id", "ids", "sourceHandle"}: "pin" and "delete" call the router id
// by id ({"id"} each; the first failure is the result, {"ok": true} otherwise), "copy" copies in
// the captured session, "paste" pastes into the captured target; any other name fails with
// "Unknown operation". Background executor.
ActionResult run_captured_list_operation(const ActionCalls& calls, ListOperation operation);

// The window's command for "pin", "copy", "paste" or "delete" (its keys, the footer's delete,
// the execute-mode clicks). Nothing while the window exits, shows the favorites page, has a
// blocking state or a menu open, composes text, runs without a host, has no loaded focused row
// or a list load under way. Otherwise the action sequence rises, the session (copy) or the
// paste target (paste; `request` is the routed request it answers, when there is one) is
// captured, a failing capture putting its text on the error line, and the operation starts.
void run_list_operation(ClipboardPreview& view, std::string_view operation, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx,
                        const std::optional<SurfaceRequestEnvelope>& request = std::nullopt);

// The list's row actions for the window `view` (hover buttons, execute-mode clicks, path and
// link clicks, the row and list-area menus); each runs one effect cycle later on the window,
// against the window's rows as they are then. The design preview runs no host action.
std::shared_ptr<HistoryListActions> make_history_list_actions(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window, uikit::App& app);

}  // namespace qm
