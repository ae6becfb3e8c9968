#pragma once
// The super menu's window hub: the carousel of the open windows of the window category (the
// window nodes of its first column), the selected window's actions and the cards' thumbnails,
// loaded in the background each time the selection moves.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/super_menu_frame.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/image.h"
#include "uikit/task.h"

namespace qm {

namespace uikit {
class Window;
}
struct SuperMenuView;

// The window hub's share of the view (the selection is the view's hub_selection).
struct WindowHubState {
    std::vector<Json> hub_actions;  // children of the selected window node, as last loaded
    std::map<std::string, uikit::Image, std::less<>> hub_thumbnails;  // by node id
    std::optional<uikit::Task<void>> hub_load_task;
};

// Copies of the window nodes of the first column, in column order.
std::vector<Json> collect_window_hub_entries(const std::vector<MenuColumn>& columns);

// Starts the hub load for the entry at hub_selection (nothing without a session or entry).
void select_window_hub_entry(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

// Moves the active hub's selection by `step` (the window hub's or the clipboard hub's).
void step_hub_selection(SuperMenuView& view, int step, uikit::Context<SuperMenuView>& cx);

// The window hub of the window category.
uikit::AnyElement render_window_hub(SuperMenuView& view, uikit::Window& window,
                                    uikit::Context<SuperMenuView>& cx, const SuperMenuFrame& frame);

}  // namespace qm
