#pragma once
// The filter, order and page operation that the in-memory history list runs over the records it
// has loaded.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"

namespace qm {

// One page of candidates: copies of the records on the page in their final order, and the
// number of records that passed the filters before paging.
struct HistoryCandidatePage {
    std::vector<ClipRecord> items;
    std::int32_t total = 0;
};

// Keeps the records that pass the type filter (by body text, or by title as well when the
// filter selects links) and match the prepared form of `query`, orders them like the history
// search (rank first when there is a query), and returns the page [skip, skip + take). The input
// is not changed.
HistoryCandidatePage score_history_candidates(std::span<const ClipRecord> records,
                                              std::string_view type_filter, std::string_view query,
                                              std::int32_t skip, std::int32_t take);

}  // namespace qm
