#pragma once
// Work spread over short-lived scoped worker threads that are all joined before the starter
// returns (so workers may borrow the caller's data): the parallel chunk map behind the history
// search's sort keys and match flags, the search sort itself, and the delivery of messages in
// waves of concurrent workers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/history/items/history_search_helpers.h"
#include "core/model/clip_record.h"
#include "core/util/parallel_chunks.h"

namespace qm {

// The strict order of the search sort: true when `a` goes before `b`. With a query: score
// descending, then pinned first, then ordering time newest first, then sub-index ascending;
// without one (a blank query) the score plays no part. Ties keep their input order (stable sort).
// Inline, as every search sorts and merges its survivors by it.
inline bool search_key_less(const SearchRankKey& a, const SearchRankKey& b, bool with_query) {
    if (with_query && a.score != b.score) {
        return a.score > b.score;
    }
    if (a.pinned != b.pinned) {
        return a.pinned;
    }
    if (a.time != b.time) {
        return a.time > b.time;
    }
    return a.sub_index < b.sub_index;
}

// The search keys of the records (rank_search_hit), computed in parallel chunks; the query is
// prepared once for all of them.
std::vector<SearchRankKey> join_fuzzy_score_worker(std::span<const ClipRecord> records,
                                                   std::string_view query,
                                                   std::optional<std::uint32_t> sort_option,
                                                   std::size_t processor_count);

// One keep flag per record from the history search's row filter, computed in parallel chunks.
std::vector<bool> join_clip_filter_worker(std::span<const ClipRecord> records,
                                          const std::function<bool(const ClipRecord&)>& keep,
                                          std::size_t processor_count);

// Sorts history records in place for the search, stably, by search_key_less of their
// rank_search_hit keys (computed once per record, in parallel for long lists; with a blank query
// only the history order applies). `processor_count` is the machine's processor count.
void parallel_map_chunks(std::span<ClipRecord> records, std::optional<std::uint32_t> sort_option,
                         std::string_view query, std::size_t processor_count);

// The wave sizes in which `message_count` deliveries run: waves of `max_parallel_deliveries`
// (at least 1), the last one holding the rest.
std::vector<std::size_t> plan_delivery_waves(std::size_t message_count,
                                             std::int32_t max_parallel_deliveries);

// Delivers the messages in waves: each wave runs one scoped worker per id and waits for all of
// them before the next starts. Nothing is delivered while LAN sharing is disabled. The caller
// reads the two settings under the LAN state's lock and releases it before calling; `deliver`
// handles and records its own errors. A worker that throws or cannot be started is fatal.
void run_scoped_workers(std::span<const std::string> message_ids, bool lan_enabled,
                        std::int32_t max_parallel_deliveries,
                        const std::function<void(const std::string&)>& deliver);

}  // namespace qm
