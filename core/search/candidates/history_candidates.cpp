#include "core/search/candidates/history_candidates.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/history/items/history_search_helpers.h"
#include "core/history/items/search_sort.h"
#include "core/search/filters/type_filter.h"
#include "core/search/items/clip_search_texts.h"
#include "core/search/matching/text_match.h"
#include "core/util/parallel_chunks.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The history list orders its candidates by creation time (sort option 0).
constexpr std::uint32_t kCreationOrder = 0;

bool passes_type_filter(const ClipRecord& record, std::string_view type_filter) {
    return clip_matches_type_filter(record.kind, record.is_top, as_view(record.body_text),
                                    type_filter) ||
           (filter_selects_urls(type_filter) &&
            clip_matches_type_filter(record.kind, record.is_top, as_view(record.title),
                                     type_filter));
}

}  // namespace

// Each record is tested and keyed once, in parallel chunks for long lists (records keep their
// order); the candidates' indices are then sorted stably by their keys, which is the order
// sort_clip_records gives, and only the page is copied out.
HistoryCandidatePage score_history_candidates(std::span<const ClipRecord> records,
                                              std::string_view type_filter, std::string_view query,
                                              std::int32_t skip, std::int32_t take) {
    const ClipSearchQuery search = make_clip_search_query(prepare_search_query(query));
    const bool with_query = !is_blank_query(search);
    const std::size_t processors = usable_processor_count();
    const std::vector<std::optional<SearchRankKey>> keys = map_chunks_in_order(
        records, processors, [&](const ClipRecord& record) -> std::optional<SearchRankKey> {
            if (!passes_type_filter(record, type_filter)) {
                return std::nullopt;
            }
            SearchRankKey key{effective_sort_time(record, kCreationOrder), 0, record.is_top,
                              record.sub_index};
            if (with_query) {
                const std::optional<std::int32_t> score =
                    clip_search_match_and_score(make_clip_search_texts(record), search);
                if (!score) {
                    return std::nullopt;
                }
                key.score = *score;
            }
            return key;
        });
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i]) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return search_key_less(*keys[a], *keys[b], with_query);
    });
    HistoryCandidatePage page;
    page.total = static_cast<std::int32_t>(order.size());
    const std::size_t first = std::min<std::size_t>(order.size(), std::max(skip, 0));
    const std::size_t count =
        std::min<std::size_t>(order.size() - first, static_cast<std::size_t>(std::max(take, 0)));
    page.items.reserve(count);
    for (std::size_t i = first; i < first + count; ++i) {
        page.items.push_back(records[order[i]]);
    }
    return page;
}

}  // namespace qm
