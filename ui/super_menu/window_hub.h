#pragma once
// The super menu's window hub: the carousel of the open windows of the window category (the
// window nodes of its first column) with the selected window in the middle and up to three
// smaller cards on each side, each with the window's title and a recent thumbnail, and under it
// the selected window's action buttons and a hint. Each selection change loads the selected
// window's actions and the visible cards' thumbnails in the background; an answer applies only
// while the view still shows the session, the window category and the same selected node, and
// no reset happened since.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/super_menu_frame.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/image.h"
#include "uikit/task.h"

namespace qm {

class SuperMenuWindowHost;

namespace uikit {
class Window;
}
struct SuperMenuView;

// The window hub's share of the view (the selection is the view's core hub_selection).
struct WindowHubState {
    std::vector<Json> hub_actions;  // children of the selected window node, as last loaded
    // The cards' pictures at the last completed load, by node id.
    std::map<std::string, uikit::Image, std::less<>> hub_thumbnails;
    std::optional<uikit::Task<void>> hub_load_task;
};

// The width the hub asks the menu service's thumbnails for.
inline constexpr std::int32_t kWindowHubThumbnailWidth = 420;

// Whether a node is a window: its "role" is "window", or its "payload"."windowHandle" is a
// non-zero integer (a float does not count).
bool is_window_hub_entry(const Json& node);

// A node the hub's action panel draws, with the row number it is drawn under.
struct WindowHubActionRow {
    std::size_t row = 0;
    const Json* node = nullptr;
};

// The action panel's rows of `actions`: the minimise, maximise, close, kill, always-on-top and
// opacity nodes in list order.
std::vector<WindowHubActionRow> window_hub_action_rows(const std::vector<Json>& actions);

// Copies of the window nodes of the first open column, in column order (none without a column).
std::vector<Json> collect_window_hub_entries(const std::vector<MenuColumn>& columns);

// One visible card: the index of its entry and its offset from the selected card.
struct HubSlot {
    std::size_t entry = 0;
    int offset = 0;

    bool operator==(const HubSlot&) const = default;
};

// The visible cards of `count` entries with `selection` selected, in slot order: n = min(count,
// 7) cards at offsets -half ... n - 1 - half (half = (n - 1) / 2), so an even n shows one more
// card on the right.
std::vector<HubSlot> window_hub_slots(std::size_t count, std::size_t selection);

// What a hub load answers: the selected window's children and the pictures (JPEG bytes) of the
// visible entries that had one, by node id.
struct WindowHubLoad {
    std::vector<Json> items;
    std::map<std::string, std::string, std::less<>> thumbnails;
};

// The background body of the hub load: "Session not found" when the session is no longer the
// visible one; else the selected node's children page (the core's error text when it fails, and
// then no picture is taken) and, while the session stays current, each entry's picture at
// kWindowHubThumbnailWidth.
Expected<WindowHubLoad, std::string> window_hub_load_job(const SuperMenuWindowHost& host,
                                                         const SuperMenuSessionRef& session,
                                                         const std::string& node_id,
                                                         const std::vector<Json>& entries);

// Starts the hub load for the entry at hub_selection (nothing without a session or such an
// entry): the edit of a value node ends, the actions are emptied and the previous load is
// dropped.
void select_window_hub_entry(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

// Moves the active hub's selection by `step` (the window hub's or the clipboard hub's), wrapping
// round; nothing without a current session or entries, or in another category.
void step_hub_selection(SuperMenuView& view, int step, uikit::Context<SuperMenuView>& cx);

// The step of a wheel's vertical pixel delta: -1 for a positive one, +1 otherwise.
int window_hub_wheel_step(float delta_y);

// The window hub of the window category: the carousel with the action panel, or the card that
// says there is no window.
uikit::AnyElement render_window_hub(SuperMenuView& view, uikit::Window& window,
                                    uikit::Context<SuperMenuView>& cx, const SuperMenuFrame& frame);

}  // namespace qm
