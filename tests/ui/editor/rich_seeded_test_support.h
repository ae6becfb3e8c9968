#pragma once
// Shared by the rich editor's seeded script tests: a small generator that gives the same draws
// for a seed on every platform and standard library.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm::rich_test {

// A linear congruential generator: each draw steps the state and takes its high bits modulo
// the bound.
class SeededPicks {
public:
    explicit SeededPicks(std::uint32_t seed) : state_(seed) {}

    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 1664525U + 1013904223U;
        return (state_ >> 8) % bound;
    }

    // `count` pieces drawn from `pieces`, joined.
    std::string join(const std::vector<std::string>& pieces, std::uint32_t count) {
        std::string joined;
        for (std::uint32_t i = 0; i < count; ++i) {
            joined += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
        }
        return joined;
    }

    // Two of `stops`, drawn one after the other, in order.
    std::pair<std::uint64_t, std::uint64_t> ordered_pair(const std::vector<std::uint64_t>& stops) {
        std::uint64_t start = stops[next(static_cast<std::uint32_t>(stops.size()))];
        std::uint64_t end = stops[next(static_cast<std::uint32_t>(stops.size()))];
        if (start > end) {
            std::swap(start, end);
        }
        return {start, end};
    }

private:
    std::uint32_t state_;
};

}  // namespace qm::rich_test
