#pragma once
// Shared by the HTML document tests and the rich editor's tests above them: random HTML sources
// joined from a table of pieces, and sources of one piece over and over.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace qm::html_test {

// `piece` `count` times over.
inline std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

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
