#include "core/history/lazy_ranking.h"

#include <algorithm>
#include <utility>

#include "core/history/items/search_sort.h"

namespace qm {

LazyRanking::LazyRanking(std::vector<Match> matches, bool with_query)
    : matches_(std::move(matches)), with_query_(with_query) {}

bool LazyRanking::less(const Match& a, const Match& b) const {
    if (search_key_less(a.key, b.key, with_query_)) {
        return true;
    }
    return !search_key_less(b.key, a.key, with_query_) && a.position < b.position;
}

void LazyRanking::order_first(std::size_t count) {
    count = std::min(count, matches_.size());
    if (count <= ordered_) {
        return;
    }
    const auto by_rank = [this](const Match& a, const Match& b) { return less(a, b); };
    const auto from = matches_.begin() + static_cast<std::ptrdiff_t>(ordered_);
    const auto middle = matches_.begin() + static_cast<std::ptrdiff_t>(count);
    // A bounded selection (a heap of `count - ordered_` entries) while the ranks asked for are
    // a small share of the rest; past that a sort of the rest costs less.
    if (count - ordered_ > (matches_.size() - ordered_) / 4) {
        std::sort(from, matches_.end(), by_rank);
        ordered_ = matches_.size();
        return;
    }
    std::partial_sort(from, middle, matches_.end(), by_rank);
    ordered_ = count;
}

std::vector<std::size_t> LazyRanking::positions(std::size_t first, std::size_t last) {
    last = std::min(last, matches_.size());
    first = std::min(first, last);
    order_first(last);
    std::vector<std::size_t> out;
    out.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        out.push_back(matches_[i].position);
    }
    return out;
}

std::vector<std::size_t> LazyRanking::positions_ascending(std::size_t row_count) const {
    std::vector<bool> found(row_count, false);
    for (const Match& match : matches_) {
        found[match.position] = true;
    }
    std::vector<std::size_t> out;
    out.reserve(matches_.size());
    for (std::size_t position = 0; position < row_count; ++position) {
        if (found[position]) {
            out.push_back(position);
        }
    }
    return out;
}

}  // namespace qm
