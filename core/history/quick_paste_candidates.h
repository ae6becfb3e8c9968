#pragma once
// Which clips a quick-paste press offers, and in which order: the armed sequential-paste queue
// while any of its clips still exists, else the history's pinned clips and its newest unpinned
// ones.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/util/expected.h"

namespace qm {

struct StoreConnection;

// What the list is built from, copied under the host lock before the store is read.
struct QuickPasteCandidateSnapshot {
    // The ids still to paste, head first; only while a sequential paste is armed with at least
    // one id.
    std::optional<std::vector<std::string>> sequential_paste_queue;
    // The sequential-paste generation the queue belongs to.
    std::uint64_t sequential_paste_generation = 0;
    // The configured list limit (ListLimit), held to 3..50 when the history is read.
    std::int32_t list_limit = 25;
};

// The clips to offer, and whether they are the sequential-paste queue (then together with the
// generation they were read for, so that a re-armed or cancelled queue can be told apart) or
// the history.
struct QuickPasteCandidateList {
    std::vector<ClipRecord> items;
    bool is_sequential = false;
    std::uint64_t sequential_paste_generation = 0;  // 0 for a history list
};

// Reads the candidates with the store locked by the caller. The queue's clips come in queue
// order, ids without a clip left out; a queue none of whose clips exists gives the history list.
// Any store error other than a missing clip ends the read with the error's display text.
Expected<QuickPasteCandidateList, std::string> select_quick_paste_candidate_list(
    StoreConnection& store, const QuickPasteCandidateSnapshot& snapshot);

}  // namespace qm
