#pragma once
// What the pointer does with the super menu's nodes and columns: resting on a node that opens a
// column opens it (any other node closes the deeper columns), a click invokes a node or opens
// its column, a right click opens the node's context menu as the next column, and the wheel
// moving down over a column asks for its next page. Also the loads behind them: opening a
// node's column, starting a column's load, and the file category's custom-directories document.
//
// Every handler is built with its row or column and keeps the session and reset generation of
// that frame; it does nothing unless the view still shows that session, the host still shows
// it (SuperMenuWindowHost::session_current) and the view was not reset since. Columns are
// indexed 0 to 15: a node of column 15, or of the window hub's action panel (16), opens nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/json.h"
#include "uikit/entity.h"
#include "uikit/geometry.h"
#include "uikit/task.h"

namespace qm {

struct SuperMenuView;

// The most columns open at once (indices 0 to 15).
inline constexpr std::size_t kMaxMenuColumns = 16;

// What a row's or a column's handlers were built with.
struct MenuGestureOrigin {
    std::optional<SuperMenuSessionRef> session;  // the view's session at build time
    std::uint64_t reset_generation = 0;
};

// The origin of handlers built now.
MenuGestureOrigin menu_gesture_origin(const SuperMenuView& view);

// Whether handlers of `origin` may act: the view still shows that session, it is current and
// the view's reset generation is unchanged.
bool menu_gesture_applies(const SuperMenuView& view, const MenuGestureOrigin& origin);

// A node row's handlers' copy of their row.
struct NodeRowGesture {
    MenuGestureOrigin origin;
    Json node;
    std::size_t column = 0;
    float anchor_y = 0;
};

// Opens the column of `node`'s children (or context menu, `mode`) at index `column` + 1,
// closing the columns from that index on, and starts its first load; `anchor_y` places it. A
// column already there for the same node and mode stays as it is.
void open_node_column(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t column,
                      const Json& node, std::string_view mode, float anchor_y);

// Starts the load of column `index` (its first page, or the page after its cursor), stored in
// column_tasks under the index; `load_seq` is the column's load sequence given to the load.
void start_column_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t index,
                       bool after_cursor, const SuperMenuSessionRef& session,
                       std::uint64_t load_seq);

// The pointer entered (true) or left a node row. Only the pointer's own moves count: until it
// moved 4 px or more from where the wheel last turned a column, a row that came under it opens
// and closes nothing (it opens by a click, or when the pointer comes onto it again).
void on_node_row_hover(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                       const NodeRowGesture& row, bool hovered);

// The wheel turned a column with the pointer at `position` (window coordinates).
void note_menu_wheel(SuperMenuView& view, uikit::Point position);
// The pointer moved to `position`, before any row hears of it (capture runs parents first).
void note_menu_pointer_move(SuperMenuView& view, uikit::Point position);
// A left click on a node row: invokes the node or opens its column.
void on_node_row_click(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                       const NodeRowGesture& row);
// A left press on a node row; true when it was taken (the event goes no further).
bool on_node_row_left_mouse_down(SuperMenuView& view, const NodeRowGesture& row);
// A right press on a node row: the node's context menu as the next column; true when taken.
bool on_node_row_right_mouse_down(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  const NodeRowGesture& row);
// A click on a row's expand arrow: opens (or keeps) the node's child column; true when taken.
bool on_expand_arrow_click(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                           const NodeRowGesture& row);

// A wheel movement of `delta_y_px` pixels (negative: down) over column `index`, whose handler
// was built for the column of `identity`: the next page when the column has a cursor and is
// not loading.
void on_column_wheel(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                     const MenuGestureOrigin& origin, std::size_t index, std::uint64_t identity,
                     float delta_y_px);

// Whether a click on the node invokes it (rather than opening its column): an "invokeMode" of
// "invoke" or "InvokeAndExpand" (ASCII case-blind) or the unsigned 1 or 2, a node that opens no
// column, or a node whose "payload"."path" (else "description"), trimmed, is an absolute path.
bool node_click_invokes(const Json& node);

// Starts the load of the custom-directories document into custom_dirs_load_task.
void start_custom_dirs_document_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

}  // namespace qm
