#pragma once
// The bodies of the history actions: the piece that calls the host, on the UI framework's
// background executor, never on the UI thread. Each builds the parameter object its operation
// expects, calls it once (the favorite body once per id, stopping at the first failure) and
// yields its outcome unchanged: the JSON value, or the error text the window shows as it
// stands. A body owns its inputs and never touches the view.
//
// The item edits of one item (delete, pin, favorite, split, remove duplicates, the favorite
// panel) and the favorite of several reach the host through HistoryHostOperations;
// the delete and the pin of a selection call one core operation for all of its ids (one store
// transaction), which answers as the router's calls one per id would; the clipboard and shell
// bodies call the session-bound core operations with the session state the click captured,
// which the core checks again before it writes, types or opens anything.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/clipboard/clipboard_sessions.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/history/history_actions.h"
#include "ui/history/history_host_operations.h"

namespace qm {

// What a body yields: a JSON value, or the error text shown to the user unchanged.
using ActionResult = Expected<Json, std::string>;

// A path or a link recognised in a row's content.
struct LinkPath {
    std::string path;
    bool operator==(const LinkPath&) const = default;
};
struct LinkUri {
    std::string uri;
    bool operator==(const LinkUri&) const = default;
};
using LinkTarget = std::variant<LinkPath, LinkUri>;

// The core operations the selection edits and the clipboard and shell bodies call, bound to the
// host. The process hands in core_history_item_operations (ui/app/window_hosts: over
// history_item_removal.h, history_item_pins.h, history_item_actions.h and
// clipboard_row_requests.h); tests put recording ones in their place.
struct HistoryItemOperations {
    // The ids in selection order: one operation for all of them.
    using IdsCall = std::function<ActionResult(const std::vector<std::string>&)>;
    IdsCall delete_items;  // delete_clip_items_in_order
    IdsCall toggle_pins;   // toggle_clip_pins_in_order
    using SessionCall = std::function<ActionResult(const Json&, const ClipboardSessionSnapshot&)>;
    SessionCall copy_items;
    SessionCall copy_as_gif;
    SessionCall pin_items;
    std::function<ActionResult(const Json&, const ClipboardPasteSession&)> paste_item;
    std::function<ActionResult(const Json&, const ClipboardPasteSession&, bool)> paste_items;
    std::function<ActionResult(const Json&, const SurfacePasteContext&)> reveal_item;
    SessionCall open_item_path;
    SessionCall open_path;
    SessionCall open_uri;
};
// The operations of a window built without the host's: every one fails with "The history
// operation router is not available in this process.".
std::shared_ptr<const HistoryItemOperations> unavailable_history_item_operations();

// Everything a body may call: the host's operations and the core operations.
struct ActionCalls {
    std::shared_ptr<const HistoryHostOperations> host;
    std::shared_ptr<const HistoryItemOperations> items;
};

// ----- Item edits of a selection: what one call per id ({"id": id}) would give; the first
// failure is the result and the ids after it are not tried; {"ok": true} when every call
// succeeded (also for none).

// delete_item of each id, as one core call: delete_items.
ActionResult delete_items_body(const ActionCalls& calls, const std::vector<std::string>& ids);
// toggle_pin of each id, as one core call: toggle_pins.
ActionResult toggle_pins_body(const ActionCalls& calls, const std::vector<std::string>& ids);
// One favorite_item call per id.
ActionResult favorite_items_body(const ActionCalls& calls, const std::vector<std::string>& ids);

// ----- Item edits with one call: the operation's own value.

ActionResult delete_item_body(const ActionCalls& calls,
                              const std::string& id);  // delete_item
ActionResult toggle_pin_body(const ActionCalls& calls,
                             const std::string& id);  // toggle_pin
ActionResult favorite_item_body(const ActionCalls& calls,
                                const std::string& id);  // favorite_item
ActionResult split_lines_body(const ActionCalls& calls,
                              const std::string& id);  // split_lines
ActionResult split_files_body(const ActionCalls& calls,
                              const std::string& id);  // split_files
// The whole history, whatever is selected: remove_duplicates.
ActionResult remove_duplicates_body(const ActionCalls& calls);
// show_favor_panel.
ActionResult show_favor_panel_body(const ActionCalls& calls, const std::string& favorite_id);

// ----- Clipboard and shell: one core call with the captured session state.

// {"ids": [ids]}: copy_items_in_session.
ActionResult copy_items_body(const ActionCalls& calls, const std::vector<std::string>& ids,
                             const ClipboardSessionSnapshot& session);
// A row's copy button: {"ids": [id]}, a list of one, through the same operation.
ActionResult copy_item_body(const ActionCalls& calls, const std::string& id,
                            const ClipboardSessionSnapshot& session);
// {"id"}: copy_item_as_gif.
ActionResult copy_as_gif_body(const ActionCalls& calls, const std::string& id,
                              const ClipboardSessionSnapshot& session);
// {"ids", "provider": "snipaste" | "pixpin"}: pin_items_in_session.
ActionResult pin_images_body(const ActionCalls& calls, const std::vector<std::string>& ids,
                             const std::string& provider, const ClipboardSessionSnapshot& session);
// A row's paste button: {"id"}: paste_item_to_target.
ActionResult paste_item_body(const ActionCalls& calls, const std::string& id,
                             const ClipboardPasteSession& target);
// {"ids", "mode": "selection" | "descending"} and the plain flag: paste_items_to_target.
ActionResult paste_items_body(const ActionCalls& calls, const std::vector<std::string>& ids,
                              const std::string& mode, const ClipboardPasteSession& target,
                              bool plain);
// {"id", "target": "file" | "folder"}: reveal_item_in_session.
ActionResult reveal_item_body(const ActionCalls& calls, const std::string& id,
                              const std::string& reveal_target,
                              const SurfacePasteContext& remembered);
// {"id", "path"}: open_item_path_in_session.
ActionResult open_item_path_body(const ActionCalls& calls, const std::string& id,
                                 const std::string& path, const ClipboardSessionSnapshot& session);
// A path: {"path"} to open_path_request; a link: {"uri"} to open_uri_request.
ActionResult open_link_body(const ActionCalls& calls, const LinkTarget& target,
                            const ClipboardSessionSnapshot& session);

}  // namespace qm
