#pragma once
// One favorites drop as the windows send it, read and checked before any lock is taken.

#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

inline constexpr std::size_t kMaxDragItems = 500;
inline constexpr std::size_t kMaxDragOperationIdBytes = 160;

struct DragRequest {
    std::string source_kind = "favorite";  // "favorite" or "history"
    std::optional<std::string> source_parent_id;
    std::vector<std::string> item_ids;
    std::optional<std::string> target_parent_id;
    std::optional<std::string> anchor_id;
    std::string placement;
    bool copy = false;
    std::string expected_revision;
    std::string operation_id;  // as sent, untrimmed
    // SHA-256 hex of the params as received, written compactly in their own member order.
    std::string request_hash;

    bool from_history() const { return source_kind == "history"; }
};

// The request of a drop's params: the nine members (others refused), then the operation id,
// the number of items, the placement, the source kind and both folder references, each with
// its message.
Expected<DragRequest, std::string> read_drag_request(const Json& params);

// The params of an undo: the undo id (required, not empty) and, when it is a text, the
// revision the caller shows.
struct DragUndoRequest {
    std::string undo_id;
    std::optional<std::string> expected_revision;
};
// "undoId is required." when the id is absent, not a text or empty.
Expected<DragUndoRequest, std::string> read_drag_undo_request(const Json& params);

}  // namespace qm
