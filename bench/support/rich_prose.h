#pragma once
// Benchmark HTML: blocks of 14 words in a pseudo-random order (support/word_prose.h's words), of
// every ten blocks a heading, two bullet items (each its own list) and seven paragraphs; a word in
// six each is bold, italic or linked.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "bench/support/word_prose.h"

namespace qm::bench {

// Blocks until the source holds at least `bytes`.
inline std::string rich_prose_html(std::size_t bytes, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    int block = 0;
    while (out.size() < bytes) {
        const int shape = block++ % 10;
        const char* open = shape == 0 ? "<h2>" : shape < 3 ? "<ul><li>" : "<p>";
        const char* close = shape == 0 ? "</h2>" : shape < 3 ? "</li></ul>" : "</p>";
        out += open;
        for (int w = 0; w < 14; ++w) {
            const std::string word(prose_word(random));
            switch (random() % 6) {
                case 0:
                    out += "<b>" + word + "</b>";
                    break;
                case 1:
                    out += "<i>" + word + "</i>";
                    break;
                case 2:
                    out += "<a href=\"https://example.org/" + word + "\">" + word + "</a>";
                    break;
                default:
                    out += word;
                    break;
            }
            out += ' ';
        }
        out += close;
    }
    return out;
}

}  // namespace qm::bench
