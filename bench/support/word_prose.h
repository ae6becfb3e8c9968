#pragma once
// Benchmark text: common words in a pseudo-random order, so that no two lines are alike (the text
// system would serve a repeated line from its cache), in lines of about 80 characters or as one
// long line.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace qm::bench {

// The words the benchmark texts are made of (support/rich_prose.h's too).
inline constexpr std::string_view kProseWords[] = {"clip",   "history", "favorite", "paste",
                                                   "window", "search",  "text",     "quill",
                                                   "marsh",  "row",     "preview",  "a"};

// One word of kProseWords picked by `random`.
inline std::string_view prose_word(std::mt19937& random) {
    return kProseWords[random() % std::size(kProseWords)];
}

inline std::string word_prose(std::size_t bytes, std::uint32_t seed, bool line_breaks = true) {
    std::mt19937 random(seed);
    std::string out;
    std::size_t line = 0;
    while (out.size() < bytes) {
        const std::string_view word = prose_word(random);
        out += word;
        line += word.size() + 1;
        if (line_breaks && line > 80) {
            out += '\n';
            line = 0;
        } else {
            out += ' ';
        }
    }
    out.resize(bytes);
    return out;
}

}  // namespace qm::bench
