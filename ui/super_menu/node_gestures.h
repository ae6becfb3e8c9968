#pragma once
// What the pointer does with the super menu's nodes and columns: hovering or clicking a node
// that has children opens its column, a click invokes a node, the context menu of a node opens
// as a column, the wheel at the end of a column asks for its next page, and the file category's
// custom-directories document is loaded.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/menu/service/super_menu_window_requests.h"
#include "core/util/json.h"
#include "uikit/entity.h"

namespace qm {

struct SuperMenuView;

// Opens the column of `node`'s children (or context menu, `mode`) at index `column`, closing
// the columns from that index on, and starts its first load; `anchor_y` places it.
void open_node_column(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t column,
                      const Json& node, std::string_view mode, float anchor_y);

// Starts the load of column `index` (its first page, or the page after its cursor), stored in
// column_tasks under the index; `load_seq` is the column's load sequence given to the load.
void start_column_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t index,
                       bool after_cursor, const SuperMenuSessionRef& session,
                       std::uint64_t load_seq);

// A wheel movement over column `index` (downward when delta_y is below 0).
void on_column_wheel(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t index,
                     float delta_y);

// Starts the load of the custom-directories document into custom_dirs_load_task.
void start_custom_dirs_document_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

}  // namespace qm
