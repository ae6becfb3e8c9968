#pragma once
// Internal to the bookmark readers: the count of the nodes and the depth one tree is read with.

#include <cstddef>

namespace qm {

// The nodes taken while one tree is read. Once a node would lie deeper than kMaxBookmarkDepth
// or be one more than kMaxBookmarkNodes, the budget stays exceeded and the whole tree is given
// up.
class BookmarkBudget {
public:
    // Counts one node at `depth` (the root at 0); false, and exceeded from then on, past a bound.
    bool take(std::size_t depth);
    bool exceeded() const { return exceeded_; }

private:
    std::size_t nodes_ = 0;
    bool exceeded_ = false;
};

}  // namespace qm
