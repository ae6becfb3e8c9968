#pragma once
// One page of a node's children or context items, as the window and the loopback routes read
// it: {"items", "state", "message", "hasMore", "nextCursor"} in that order.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/menu/nodes/menu_node.h"
#include "core/util/json.h"

namespace qm {

// The cursor of the next children page.
inline constexpr std::string_view kMenuPageMoreCursor = "more";

// The page states.
inline constexpr std::string_view kMenuPageReady = "Ready";
inline constexpr std::string_view kMenuPageError = "Error";
inline constexpr std::string_view kMenuPageEmpty = "Empty";

// items: the node JSON of each id in order, ids without a node in the table left out; state
// "Ready" with items, else "Error" with a message, else "Empty"; nextCursor the text or null.
// Callers pass kMenuPageMoreCursor exactly when has_more is true.
Json write_menu_node_page(const MenuNodeTable& nodes, std::span<const std::string> ids,
                          std::string_view message, bool has_more,
                          std::optional<std::string_view> next_cursor);

}  // namespace qm
