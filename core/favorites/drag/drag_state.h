#pragma once
// The durable state of the favorites drags in the store's kv table: the receipts of the recent
// operations (each drag or undo answers a repeated operation id with its first result) and the
// one undo slot. The rows are written inside the operation's own store transaction.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/favor_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct StoreConnection;

inline constexpr std::string_view kDragStateKey = "favorite-drag.state.v1";
inline constexpr std::string_view kDragReceiptKeyPrefix = "favorite-drag.receipt.";
// The receipts the state keeps; older ones stay reachable through their own rows.
inline constexpr std::size_t kMaxDragReceipts = 128;

// What an operation returned, kept under its operation id and request hash.
struct DragReceipt {
    std::string operation_id;
    std::string request_hash;
    Json result;

    bool operator==(const DragReceipt&) const = default;
};

// The last drag that changed the favorites: what undoing it needs.
struct DragUndo {
    std::string id;
    std::string after_revision;
    std::vector<FavorRecord> before;    // stored forms of the changed records, ascending ids
    std::vector<std::string> created;   // ids of the favorites the drag made
    std::vector<std::string> roots;     // RootChildren before the drag
    std::vector<std::string> selected;  // the dragged favorites before any copying

    bool operator==(const DragUndo&) const = default;
};

struct DragState {
    std::vector<DragReceipt> receipts;  // oldest first
    std::optional<DragUndo> undo;

    bool operator==(const DragState&) const = default;
};

// The state as its compact JSON text, and back (members in any order, unknown ones skipped, a
// member twice, a missing required member or trailing text fails with a description).
std::string serialize_drag_state(const DragState& state);
Expected<DragState, std::string> parse_drag_state(std::string_view text);
std::string serialize_drag_receipt(const DragReceipt& receipt);
Expected<DragReceipt, std::string> parse_drag_receipt(std::string_view text);

// "favorite-drag.receipt." followed by the SHA-256 hex of the operation id.
std::string drag_receipt_key(std::string_view operation_id);

// The stored state; an empty one when there is no row; "收藏拖动记录无效：..." when the row does
// not read.
Expected<DragState, std::string> load_drag_state(StoreConnection& store);

// What a receipt look-up found: nothing for a new operation id, else the stored result.
struct StoredDragResult {
    bool found = false;
    Json result;
};

// The stored result of the operation (its own row first, then the state's list), not found when
// the id is new; "该拖动操作编号已用于不同请求。" when the id came with another request.
Expected<StoredDragResult, std::string> find_drag_receipt(StoreConnection& store,
                                                          std::span<const DragReceipt> receipts,
                                                          std::string_view operation_id,
                                                          std::string_view request_hash);

// Appends the receipt, dropping the oldest beyond kMaxDragReceipts.
void push_drag_receipt(DragState& state, std::string operation_id, std::string request_hash,
                       Json result);

// Writes the newest receipt to its own row, then the whole state.
Expected<void, std::string> save_drag_state(StoreConnection& store, const DragState& state);

}  // namespace qm
