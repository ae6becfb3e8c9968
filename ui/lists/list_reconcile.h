#pragma once
// Reloads that update lists in place: row signatures (a BLAKE3 digest of everything a row
// shows), the splice planner that turns old and new row keys into a few splices of the virtual
// list state (shared by the history, favorites and panel lists), the scroll anchor that keeps
// the rows on screen from jumping, and the history list's reconcile of one reload outcome.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/lists/history_query.h"
#include "ui/lists/history_rows.h"
#include "uikit/list.h"

namespace qm {

class RowContentCache;
struct OverlayScrollbarState;
struct FavorItemDto;
namespace uikit {
class Window;
}

// A history row's key: its id and the 32-byte BLAKE3 digest of its JSON text.
struct RowSignature {
    std::string id;
    std::array<std::uint8_t, 32> digest{};

    bool operator==(const RowSignature&) const = default;
};
struct RowSignatureHash {
    std::size_t operator()(const RowSignature& signature) const;
};

// Replace the old rows [old_start, old_end) by insert_count new rows.
struct SpliceOp {
    std::size_t old_start = 0;
    std::size_t old_end = 0;
    std::size_t insert_count = 0;

    bool operator==(const SpliceOp&) const = default;
};

// The compact JSON text a history row's signature hashes (keys in their fixed order).
std::string history_row_json(const HistoryRow& row);
// One signature per row, same order.
std::vector<RowSignature> history_row_signatures(std::span<const HistoryRow> rows);
// The favorites signature of one row: 64 lowercase hex digits (parent and child count
// neutralised).
std::string row_signature(const FavorItemDto& row);

// Splices that turn the old keys into the new ones: the longest increasing run of matched rows
// stays, the gaps are replaced; with a key repeated on either side one prefix/suffix splice.
// Apply them last to first (apply_row_splices does).
std::vector<SpliceOp> plan_row_splices(std::span<const RowSignature> old_keys,
                                       std::span<const RowSignature> new_keys);
// The same planner over any key with equality and a hash (the favorites and panel keys).
template <typename Key, typename Hash>
std::vector<SpliceOp> plan_row_splices_by(std::span<const Key> old_keys,
                                          std::span<const Key> new_keys, const Hash& hash);
// Applies the operations to the list state, last to first.
void apply_row_splices(uikit::ListState& list_state, std::span<const SpliceOp> ops);

// Where the list's top lands after a same-query reload: (index, offset) among the new ids.
uikit::ListOffset compute_scroll_anchor(std::span<const std::string> old_ids,
                                        std::span<const std::string> new_ids,
                                        std::size_t top_index, float top_offset);

// The keyboard selection of the history list.
struct HistorySelectionState {
    std::string focus_id;                   // empty: none
    std::optional<std::size_t> range_anchor;
    std::vector<std::string> selected_ids;  // in list order

    bool operator==(const HistorySelectionState&) const = default;
};

// The list fields a reload outcome changes (the history view holds one).
struct HistoryListState {
    HistoryPage page;
    std::optional<HistoryQuery> applied_query;
    std::uint64_t request_generation = 0;
    std::uint64_t applied_generation = 0;
    bool loading = false;
    double last_load_ms = 0;
    std::optional<std::string> load_error;
    HistorySelectionState selection;
    uikit::ListState list_state;
};

// One finished load handed to the UI thread.
struct HistoryReloadOutcome {
    HistoryQuery query;
    Expected<HistoryPage, std::string> result;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point load_start;
    bool same_query = false;
};

// What a reconcile did (for the caller's redraw decision and for tests).
enum class ReconcileAction : std::uint8_t { Stale, Failed, Reset, Unchanged, Spliced };
struct ReconcileReport {
    ReconcileAction action = ReconcileAction::Stale;
    std::vector<SpliceOp> splices;
    std::size_t content_entries_kept = 0;
    std::size_t content_entries_evicted = 0;
};

// What the content revalidation needs of the view: the layout flag and appearance key now.
struct ReconcileContentKeys {
    std::uint8_t layout_flag = 0;
    std::string appearance_key;  // the active palette's text colour
};

// Applies one reload outcome: staleness by generation, errors kept beside the old rows, the
// scroll anchor and selection carried over by id, splices or a reset of the list state, the
// content cache revalidated (same query) or rebound (another query), image holders synced
// through `window` when given. Runs on the UI thread.
ReconcileReport reconcile_history_rows(HistoryListState& state, HistoryReloadOutcome outcome,
                                       RowContentCache& cache, OverlayScrollbarState* scroll_cell,
                                       const ReconcileContentKeys& keys,
                                       uikit::Window* window);

// The selection carried over to the new ids (a same-query reload or another query).
HistorySelectionState carry_selection_over(const HistorySelectionState& selection,
                                           std::span<const std::string> old_ids,
                                           std::span<const std::string> new_ids,
                                           bool same_query);

}  // namespace qm
