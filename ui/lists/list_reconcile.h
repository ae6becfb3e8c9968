#pragma once
// Reloads that update lists in place: row signatures (a BLAKE3 digest of everything a row
// shows), the splice planner that turns old and new row keys into a few splices of the virtual
// list state (shared by the history, favorites and panel lists), the scroll anchor that keeps
// the rows on screen from jumping, and the history list's reconcile of one reload outcome.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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
                                        std::span<const std::string> new_ids, std::size_t top_index,
                                        float top_offset);

// The keyboard selection of the history list.
struct HistorySelectionState {
    std::string focus_id;  // empty: none
    std::optional<std::size_t> range_anchor;
    std::vector<std::string> selected_ids;  // in list order

    bool operator==(const HistorySelectionState&) const = default;
};

// The list fields a reload outcome changes (the history view holds one).
struct HistoryListState {
    HistoryPage page;
    std::optional<HistoryQuery> applied_query;
    // The search text the shown rows were loaded with; with the query it decides whether a
    // reload asks for the same rows (another text starts the list from the top).
    std::string applied_search_text;
    std::uint64_t request_generation = 0;
    std::uint64_t applied_generation = 0;
    bool loading = false;
    double last_load_ms = 0;
    std::optional<std::string> load_error;
    HistorySelectionState selection;
    uikit::ListState list_state;
    // The signatures of page.rows as the last reconcile computed them (so a reload hashes only
    // the new rows). Whoever changes page.rows otherwise keeps it in step or clears it; the
    // reconcile recomputes it when its length or ids disagree with the rows.
    std::vector<RowSignature> row_signatures;
};

// One finished load handed to the UI thread.
struct HistoryReloadOutcome {
    HistoryQuery query;
    Expected<HistoryPage, std::string> result;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point load_start;
    bool same_query = false;
    // The page rows' signatures when the load computed them off the UI thread (empty: the
    // reconcile computes them).
    std::vector<RowSignature> signatures;
    // The search text the load ran with.
    std::string search_text;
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
                                       const ReconcileContentKeys& keys, uikit::Window* window);

// The selection carried over to the new ids (a same-query reload or another query).
HistorySelectionState carry_selection_over(const HistorySelectionState& selection,
                                           std::span<const std::string> old_ids,
                                           std::span<const std::string> new_ids, bool same_query);

// ----- the planner's template (key-independent steps live in list_reconcile.cpp) ------------

namespace splice_detail {
// The splices around the rows that stay: `matches` are (old position, new position) pairs of
// equal keys in increasing new position, no old position twice.
std::vector<SpliceOp> splices_around_matches(
    std::size_t old_count, std::size_t new_count,
    std::span<const std::pair<std::size_t, std::size_t>> matches);
// The one splice between a common prefix and a common suffix (none when nothing differs).
std::vector<SpliceOp> prefix_suffix_splice(std::size_t old_count, std::size_t new_count,
                                           std::size_t prefix, std::size_t suffix);

template <typename Key, typename Hash>
struct KeyRefHash {
    const Hash* hash;
    std::size_t operator()(const Key* key) const { return (*hash)(*key); }
};
template <typename Key>
struct KeyRefEqual {
    bool operator()(const Key* a, const Key* b) const { return *a == *b; }
};
}  // namespace splice_detail

template <typename Key, typename Hash>
std::vector<SpliceOp> plan_row_splices_by(std::span<const Key> old_keys,
                                          std::span<const Key> new_keys, const Hash& hash) {
    using KeyHash = splice_detail::KeyRefHash<Key, Hash>;
    using KeyEqual = splice_detail::KeyRefEqual<Key>;
    // One table for both sides: an old key's position, and whether a new key was seen (so a key
    // that repeats on either side is found without a second table).
    struct Slot {
        std::size_t old_position;
        bool seen_in_new;
    };
    constexpr std::size_t kNewOnly = static_cast<std::size_t>(-1);
    bool repeated = false;
    std::unordered_map<const Key*, Slot, KeyHash, KeyEqual> slots(old_keys.size(), KeyHash{&hash},
                                                                  KeyEqual{});
    for (std::size_t i = 0; i < old_keys.size() && !repeated; ++i)
        repeated = !slots.try_emplace(&old_keys[i], Slot{i, false}).second;
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    if (!repeated) {
        matches.reserve(std::min(old_keys.size(), new_keys.size()));
        for (std::size_t j = 0; j < new_keys.size() && !repeated; ++j) {
            const auto [slot, inserted] = slots.try_emplace(&new_keys[j], Slot{kNewOnly, true});
            if (inserted)
                continue;
            repeated = slot->second.seen_in_new;
            slot->second.seen_in_new = true;
            if (slot->second.old_position != kNewOnly)
                matches.emplace_back(slot->second.old_position, j);
        }
    }
    if (!repeated)
        return splice_detail::splices_around_matches(old_keys.size(), new_keys.size(), matches);

    const std::size_t shorter = std::min(old_keys.size(), new_keys.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old_keys[prefix] == new_keys[prefix])
        ++prefix;
    std::size_t suffix = 0;
    if (prefix != old_keys.size()) {
        while (suffix < shorter - prefix &&
               old_keys[old_keys.size() - 1 - suffix] == new_keys[new_keys.size() - 1 - suffix])
            ++suffix;
    }
    return splice_detail::prefix_suffix_splice(old_keys.size(), new_keys.size(), prefix, suffix);
}

}  // namespace qm
