#include "core/history/items/search_sort.h"

#include <numeric>
#include <utility>

#include "core/util/text.h"

namespace qm {

namespace {

// Reorders the records by the keys. The sort moves indices only; the records then move into
// place along the cycles of the permutation, each record moved once, without a second list
// (for long histories a fresh list of that size costs more in page faults than the moves).
void reorder_by_keys(std::span<ClipRecord> records, const std::vector<SearchRankKey>& keys,
                     bool with_query) {
    // order[k] is the index of the record that belongs at position k.
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return search_key_less(keys[a], keys[b], with_query);
    });
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;
        }
        ClipRecord held = std::move(records[start]);
        std::size_t position = start;
        while (order[position] != start) {
            const std::size_t source = order[position];
            records[position] = std::move(records[source]);
            order[position] = position;
            position = source;
        }
        records[position] = std::move(held);
        order[position] = position;
    }
}

}  // namespace

std::vector<SearchRankKey> join_fuzzy_score_worker(std::span<const ClipRecord> records,
                                                   std::string_view query,
                                                   std::optional<std::uint32_t> sort_option,
                                                   std::size_t processor_count) {
    if (query.empty()) {
        return map_chunks_in_order(records, processor_count, [&](const ClipRecord& record) {
            return rank_search_hit(record, query, sort_option);
        });
    }
    // The query's lookup tables pay off only over a long list.
    const ClipSearchQuery prepared = make_clip_search_query(
        query, records.size() >= kMinItemsPerWorker ? QueryUse::ManyRecords : QueryUse::OneRecord);
    return map_chunks_in_order(records, processor_count, [&](const ClipRecord& record) {
        return rank_search_hit(record, make_clip_search_texts(record), prepared, sort_option);
    });
}

std::vector<bool> join_clip_filter_worker(std::span<const ClipRecord> records,
                                          const std::function<bool(const ClipRecord&)>& keep,
                                          std::size_t processor_count) {
    return map_chunks_in_order(records, processor_count,
                               [&](const ClipRecord& record) -> bool { return keep(record); });
}

void parallel_map_chunks(std::span<ClipRecord> records, std::optional<std::uint32_t> sort_option,
                         std::string_view query, std::size_t processor_count) {
    // Without a query the keys hold no score and are too cheap to be worth a worker.
    const bool with_query = !is_blank(query);
    const std::size_t workers = with_query ? processor_count : 1;
    reorder_by_keys(records,
                    join_fuzzy_score_worker(records, with_query ? query : "", sort_option, workers),
                    with_query);
}

std::vector<std::size_t> plan_delivery_waves(std::size_t message_count,
                                             std::int32_t max_parallel_deliveries) {
    const std::size_t wave_size =
        max_parallel_deliveries < 1 ? 1 : static_cast<std::size_t>(max_parallel_deliveries);
    std::vector<std::size_t> waves;
    for (std::size_t left = message_count; left > 0;) {
        const std::size_t size = std::min(wave_size, left);
        waves.push_back(size);
        left -= size;
    }
    return waves;
}

void run_scoped_workers(std::span<const std::string> message_ids, bool lan_enabled,
                        std::int32_t max_parallel_deliveries,
                        const std::function<void(const std::string&)>& deliver) {
    if (message_ids.empty() || !lan_enabled) {
        return;
    }
    std::size_t next = 0;
    for (const std::size_t wave_size :
         plan_delivery_waves(message_ids.size(), max_parallel_deliveries)) {
        const std::span<const std::string> wave = message_ids.subspan(next, wave_size);
        next += wave_size;
        run_joined_workers(wave.size(), "delivery",
                           [&deliver, wave](std::size_t i) { deliver(wave[i]); });
    }
}

}  // namespace qm
