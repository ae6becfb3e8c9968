#pragma once
// What a click on a favorite panel's item does, and the panel's reordering of a folder's
// children or of the panels themselves. The panel window and API clients call them.

#include <cstdint>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct FavoritesContext;
struct HostCore;

// The window a request came from: the first of "sourceWindowHandle", "SourceWindowHandle",
// "sourceHandle" that holds a JSON integer or a decimal text (optional sign) within the signed
// 64-bit range. Absent, fractional, null, boolean, array and object values, the empty text and a
// lone sign pass to the next key; any other text that is no such number gives 0 at once.
// Nothing found gives 0.
std::int64_t read_source_window_handle(const Json& params);

// panel.item.invoke {favorId, itemId, source handle}: a folder is navigated into (or copied,
// when the folder click action is Copy); an item is copied, pasted into the source window or
// opened by its kind, as the file click action says. {action: "navigate" | "executed",
// navigateFolderId: folder id or null}.
OperationResult<Json> invoke_panel_item(const HostCore& host, const Json& params);

// panel.reorder {folderId, orderedChildIds}: the listed children first, in the given order,
// then the others as they were; "root" (any case) orders the panels, stored in
// FavorConfig.json. Unknown ids are ignored; nothing is added or removed. {ok: true}.
OperationResult<Json> reorder_panel_children(const FavoritesContext& favorites, const Json& params);

}  // namespace qm
