#pragma once
// The favorites page as the history window's state report shows it: what the page shows and
// what it is doing, for desktop tests and diagnostics.

#include <optional>

#include "core/util/json.h"
#include "ui/favorites/favorites_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// {"active", "openFolder", "navigationPath", "search", "selectedId", "layout", "category",
// "busy", "loading", "notice", "dialog" (none: null; else its kind: "newFolder", "rename",
// "addText", "collect", "delete", "move"), "total", "hasMore", "rows": [{"id", "title",
// "isFolder"}] in display order (a row's index is its "favorite-row" element's), "drop" (the
// location a drag indicates: {"folder", "anchor", "placement"}, or null), "sidebar": [{"id",
// "title", "element"}] the folder sidebar's entries}.
Json favorites_page_state(const NativeFavoritesView& view);

// The popup window of the page's open menu; none while no menu shows.
std::optional<uikit::AnyWindowHandle> favorites_menu_window(const NativeFavoritesView& view,
                                                            const uikit::App& app);

}  // namespace qm
