#pragma once
// The super menu's clipboard hub: the recent history items of the clipboard category (the
// view's clipboard_hub_rows, selected by its hub_selection), their actions and the preview of
// the selected item.

#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/super_menu_window_requests.h"
#include "core/util/json.h"
#include "ui/super_menu/super_menu_frame.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/task.h"

namespace qm {

namespace uikit {
class Window;
}
struct SuperMenuView;

// The clipboard hub's share of the view (its items are the view's clipboard_hub_rows).
struct ClipboardHubState {
    std::optional<uikit::Task<void>> clipboard_load_task;
    std::optional<std::string> previewed_id;
    Json preview;  // null when none
    std::optional<uikit::Task<void>> preview_task;
    std::string pin_provider;
};

// Starts the hub's load of its items (nothing without a session); replaces a running load.
void start_clipboard_hub_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

// The clipboard hub of the clipboard category.
uikit::AnyElement render_clipboard_hub(SuperMenuView& view, uikit::Window& window,
                                       uikit::Context<SuperMenuView>& cx,
                                       const SuperMenuFrame& frame);

// The reset's share: items, preview and pin provider cleared, tasks dropped.
void reset_clipboard_hub(SuperMenuView& view);

// The request of an action on a hub row; its "id" names the history item.
Json clipboard_hub_request(const SuperMenuView& view, const Json& row);

// The work of an action other than "paste" and "simulate" (copy, delete, pin, open).
SuperMenuTaskWork clipboard_hub_action_work(const SuperMenuView& view, const HostCore& host,
                                            MenuSession session, std::string action, Json request);

// A finished hub action's reply (the session, reset generation and window are still the ones
// it started for).
void apply_clipboard_hub_action_reply(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                      std::string_view item_id, const Json& reply);

}  // namespace qm
