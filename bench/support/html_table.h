#pragma once
// Benchmark HTML: one table whose rows each hold a row number and a word
// (support/word_prose.h's words), rows until the source holds at least `bytes` (10 MiB: about
// 270,000 rows).

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "bench/support/word_prose.h"

namespace qm::bench {

inline std::string html_table(std::size_t bytes) {
    std::mt19937 random(11);
    std::string out = "<table>";
    std::size_t row = 0;
    while (out.size() < bytes) {
        out += "<tr><td>";
        out += std::to_string(row++);
        out += "</td><td>";
        out += prose_word(random);
        out += "</td></tr>";
    }
    out += "</table>";
    return out;
}

}  // namespace qm::bench
