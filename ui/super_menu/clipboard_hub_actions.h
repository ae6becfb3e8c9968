#pragma once
// The clipboard hub's background work: the executor that runs one action (pin, copy, open,
// paste, delete, simulated typing) on one history item after proving the menu session is still
// the shown, live one, and the task that builds the selected item's preview and stores it while
// the same item is still the previewed one of the same session and reset.
//
// The host operations beyond the menu's own (copy, pin, the pin tools' status, the shell opens)
// are reached through the view's SuperMenuHostOperations, which the composition hands to the
// overlay; a view without them refuses them with a clear text.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/menu/menu_session.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/content/image_holders.h"
#include "ui/super_menu/super_menu_host_operations.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {

class SuperMenuWindowHost;

struct SuperMenuView;

// ----- The host's operations

// The refusal of a view without the host's operations.
std::string super_menu_operations_unavailable_text();

// ----- Actions

// What "open" opens: a local path, a web address, or nothing known.
enum class OpenTargetKind : std::uint8_t { None, LocalPath, Url };
struct OpenTarget {
    OpenTargetKind kind = OpenTargetKind::None;
    std::string value;  // the path or the address; empty for None
    bool operator==(const OpenTarget&) const = default;
};

// The input of one action, filled when it starts (copies only).
struct ClipboardHubActionJob {
    SuperMenuSessionRef session;
    std::shared_ptr<const SuperMenuWindowHost> host;
    MenuSession request;                      // checked before any action
    std::optional<MenuSession> paste_target;  // present for "paste" and "simulate"
    std::string action;                       // compared exactly
    std::string item_id;
    Json item;                            // the item's list row ("kind" is read)
    OpenTarget open_target;               // for "open"
    std::optional<std::string> provider;  // the pin tool for "pin"
    // None: the copy, the pin and the opens are refused.
    std::shared_ptr<const SuperMenuHostOperations> operations;
};

// Runs the job's action on a background thread: "Session not found" when the session is no
// longer the current one or the request fails validate_menu_session (nothing runs); else the
// host operation's reply or failure, unchanged; "操作不可用" / "Action unavailable" for an
// unknown action name.
Expected<Json, std::string> run_clipboard_hub_action(const ClipboardHubActionJob& job);

// The window's work for an action on the selected row (the row's copy is `item`): fills the job
// from the view (open target, pin provider, host operations) and runs it.
SuperMenuTaskWork clipboard_hub_action_work(const SuperMenuView& view, MenuSession session,
                                            std::optional<MenuSession> paste_target,
                                            std::string action, Json item);

// ----- The preview load

struct ClipboardPreviewLoad {
    SuperMenuSessionRef session;
    std::uint64_t reset_generation = 0;
    Json item;  // a copy of the selected list row
    std::string item_id;
    std::shared_ptr<const SuperMenuWindowHost> host;
    std::shared_ptr<HolderRegistry> registry;
};

// Builds the preview in the background; back on the UI thread, while the view shows the same
// current session under the same reset and still previews this item: leaves the preview slot,
// shows a failure in the status line or stores the preview, and redraws. Otherwise the outcome
// is dropped.
uikit::Task<void> clipboard_preview_load_task(uikit::WeakEntity<SuperMenuView> view,
                                              ClipboardPreviewLoad load, uikit::AsyncApp cx);

}  // namespace qm
