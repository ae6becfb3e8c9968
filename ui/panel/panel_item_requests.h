#pragma once
// Two requests the favorite panel makes off the UI thread: adding entered text as favorites of a
// folder, and deleting favorites one by one (stopping at the first failure). The favorites
// service's answers and errors pass through unchanged.

#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct FavoritesContext;

Expected<Json, std::string> add_panel_text_items(const std::string& parent_id,
                                                 const std::string& text, bool line_by_line,
                                                 const FavoritesContext& favorites);

// {"ok": true} once every id is deleted; the first error otherwise (earlier deletions stay).
Expected<Json, std::string> delete_panel_items(const std::vector<std::string>& ids,
                                               const FavoritesContext& favorites);

}  // namespace qm
