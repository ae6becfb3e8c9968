#pragma once
// Shared by the HTML document tests and the rich editor's tests above them: random HTML sources
// joined from a table of pieces.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace qm::html_test {

// `least` plus up to `spread - 1` pieces drawn from `parts`: the count first, then each piece, from
// the same generator.
template <std::size_t N>
std::string random_source(std::mt19937& rng, const char* const (&parts)[N], int least,
                          std::uint32_t spread) {
    std::string source;
    const int count = least + static_cast<int>(rng() % spread);
    for (int i = 0; i < count; ++i)
        source += parts[rng() % N];
    return source;
}

}  // namespace qm::html_test
