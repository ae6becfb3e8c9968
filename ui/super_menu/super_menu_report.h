#pragma once
// What the super menu shows, for the window report: whether a session is open, its category,
// and each open column where it is drawn (window logical pixels) with its rows in order, so a
// client can read the columns as a user sees them and click a row.

#include "core/util/json.h"

namespace qm {

struct SuperMenuView;
namespace uikit {
class Window;
}

// {"session" (its id, or null), "category", "status", "width", "height" (the viewport),
// "columns": [{"nodeId", "x", "y", "width", "height", "items", "loading", "hasMore", "rows":
// [{"title", "kind", "opens", "description", "y", "height"}]}], "hubActions": [{"role",
// "element"}], "controls"} in the window's logical pixels; the rows' y are where they are drawn,
// the column's scroll position included.
Json super_menu_report(const SuperMenuView& view, uikit::Window& window);

}  // namespace qm
