#include "core/history/lazy_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/history/items/search_sort.h"

namespace qm {
namespace {

using Match = LazyRanking::Match;

// The full ranking the lazy one must equal: every match stably sorted by the search order, the
// matches taken in position order (so ties keep position order).
std::vector<std::size_t> fully_sorted(std::vector<Match> matches, bool with_query) {
    std::ranges::sort(matches, {}, &Match::position);
    std::ranges::stable_sort(matches, [&](const Match& a, const Match& b) {
        return search_key_less(a.key, b.key, with_query);
    });
    std::vector<std::size_t> out;
    for (const Match& match : matches) {
        out.push_back(match.position);
    }
    return out;
}

// Matches at scattered positions (handed over in scrambled order) whose keys are drawn from few
// values, so that scores, pin states, times and sub-indices tie often, alone and together.
std::vector<Match> matches_of(std::size_t count, std::uint32_t seed, int scores, int times) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> positions(count * 3);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        positions[i] = static_cast<std::uint32_t>(i);
    }
    std::ranges::shuffle(positions, random);
    std::vector<Match> matches;
    for (std::size_t i = 0; i < count; ++i) {
        Match match;
        match.position = positions[i];
        match.key.score = static_cast<std::int32_t>(random() % static_cast<unsigned>(scores));
        match.key.pinned = random() % 7 == 0;
        match.key.time = Instant{
            1'700'000'000 + static_cast<std::int64_t>(random() % static_cast<unsigned>(times)),
            static_cast<std::int32_t>(random() % 2) * 500};
        match.key.sub_index = static_cast<std::int32_t>(random() % 2);
        matches.push_back(match);
    }
    return matches;
}

std::vector<std::size_t> slice(const std::vector<std::size_t>& all, std::size_t first,
                               std::size_t last) {
    last = std::min(last, all.size());
    first = std::min(first, last);
    return {all.begin() + static_cast<std::ptrdiff_t>(first),
            all.begin() + static_cast<std::ptrdiff_t>(last)};
}

struct Page {
    std::size_t first;
    std::size_t last;
};

// Every page equals that page of the full sort, whichever pages were asked before it: the first
// page, one in the middle, one across the end, one past it, an empty one, and the whole.
TEST(LazyRanking, EveryPageEqualsThatPageOfTheFullSort) {
    struct Case {
        std::size_t count;
        int scores;
        int times;
    };
    const Case cases[] = {{0, 1, 1},   {1, 1, 1},     {7, 1, 1},        {50, 3, 2},   {51, 2, 5},
                          {300, 1, 3}, {1000, 4, 20}, {2000, 50, 1000}, {5000, 1, 1}, {257, 2, 1}};
    const std::vector<std::vector<Page>> orders = {
        {{0, 50}, {50, 100}, {100, 150}},
        {{100, 150}, {0, 50}, {2, 3}},
        {{40, 45}, {0, 5}, {45, 1000000}},
        {{0, 0}, {3, 3}, {0, 1}},
        {{1000000, 1000050}, {0, 50}},
        {{0, 1000000}, {10, 20}},
        {{499, 549}, {0, 50}, {250, 300}, {549, 599}},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        for (const bool with_query : {true, false}) {
            const std::vector<Match> matches = matches_of(c.count, seed++, c.scores, c.times);
            const std::vector<std::size_t> reference = fully_sorted(matches, with_query);
            for (const std::vector<Page>& order : orders) {
                LazyRanking ranking(matches, with_query);
                ASSERT_EQ(ranking.size(), c.count);
                for (const Page& page : order) {
                    EXPECT_EQ(ranking.positions(page.first, page.last),
                              slice(reference, page.first, page.last))
                        << c.count << " matches, page " << page.first << "-" << page.last
                        << (with_query ? " with a query" : " without one");
                }
                EXPECT_EQ(ranking.size(), c.count);
            }
        }
    }
}

// The matches' positions in ascending order, before and after pages were ordered.
TEST(LazyRanking, PositionsAscendingNameEveryMatchOnce) {
    const std::vector<Match> matches = matches_of(400, 7, 3, 4);
    std::vector<std::size_t> expected;
    for (const Match& match : matches) {
        expected.push_back(match.position);
    }
    std::ranges::sort(expected);
    LazyRanking ranking(matches, true);
    EXPECT_EQ(ranking.positions_ascending(1200), expected);
    ranking.positions(0, 50);
    EXPECT_EQ(ranking.positions_ascending(1200), expected);
    EXPECT_TRUE(LazyRanking().positions_ascending(10).empty());
}

}  // namespace
}  // namespace qm
