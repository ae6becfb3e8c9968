#include "core/util/lock_rank.h"

#ifndef NDEBUG
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#endif

namespace qm::lock_rank_detail {

#ifndef NDEBUG
namespace {

// The ranks the calling thread holds, in the order it took them.
std::vector<unsigned>& held_ranks() {
    thread_local std::vector<unsigned> ranks;
    return ranks;
}

}  // namespace

void check_wait(unsigned rank) {
    const std::vector<unsigned>& held = held_ranks();
    const auto highest = std::max_element(held.begin(), held.end());
    if (highest != held.end() && *highest >= rank) {
        std::fprintf(stderr, "lock order: waiting for a lock of rank %u while holding rank %u\n",
                     rank, *highest);
        std::abort();
    }
}

void note_held(unsigned rank) { held_ranks().push_back(rank); }

void note_released(unsigned rank) {
    std::vector<unsigned>& held = held_ranks();
    const auto last = std::find(held.rbegin(), held.rend(), rank);
    if (last != held.rend()) {
        held.erase(std::next(last).base());
    }
}
#endif

}  // namespace qm::lock_rank_detail
