#pragma once
// The ranking of a history search kept lazily: every match with its rank key, put in rank order
// only as far as the pages asked for need.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/history/items/history_search_helpers.h"

namespace qm {

// The rows a search found, each with its rank key, put in rank order only as far as a caller
// asks: the total is known at once, and the first page of many matches costs a bounded
// selection rather than a sort of them all. The order is search_key_less with the row's
// position as the last key, a total order, so every page is exactly that page of the fully
// sorted matches, whatever was asked before it. Not safe for concurrent use (a page may order
// more of it).
class LazyRanking {
public:
    struct Match {
        SearchRankKey key;
        std::uint32_t position = 0;
    };

    LazyRanking() = default;
    LazyRanking(std::vector<Match> matches, bool with_query);

    std::size_t size() const { return matches_.size(); }
    // The positions of the ranks [first, last), both clamped to the size.
    std::vector<std::size_t> positions(std::size_t first, std::size_t last);
    // Every match's position, ascending.
    std::vector<std::size_t> positions_ascending(std::size_t row_count) const;
    std::size_t heap_bytes() const { return matches_.capacity() * sizeof(Match); }

private:
    bool less(const Match& a, const Match& b) const;
    // Puts the first `count` ranks (clamped to the size) in order.
    void order_first(std::size_t count);

    std::vector<Match> matches_;
    // matches_[0, ordered_) hold the first ranks in order; every later match ranks after them.
    std::size_t ordered_ = 0;
    bool with_query_ = false;
};

}  // namespace qm
