#pragma once
// What the super menu shows, for the window report: whether a session is open, its category,
// and each open column where it is drawn (window logical pixels) with its rows in order, so a
// client can read the columns as a user sees them and click a row.

#include "core/util/json.h"
#include "uikit/geometry.h"

namespace qm {

struct SuperMenuView;

// {"session", "category", "width", "height" (the viewport), "columns": [{"x", "y", "width",
// "height", "rows": [{"title", "kind", "opens", "description", "y", "height"}]}]} for a viewport of
// `viewport` logical pixels; the rows' y are where they are drawn, the column's scroll position
// included.
Json super_menu_report(const SuperMenuView& view, uikit::Size viewport);

}  // namespace qm
