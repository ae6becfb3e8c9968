#pragma once
// Queries as a user types them, keystroke by keystroke, for the search tests that must hold for
// every query a window can send: each word given, then every `english_step`-th English word and
// every `chinese_step`-th Chinese word of the benchmark history (the word, its pinyin and its
// initials), each cut after every character.

#include <cstddef>
#include <string>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/util/utf.h"

namespace qm::test {

inline std::vector<std::string> typed_queries(std::vector<std::string> words,
                                              std::size_t english_step, std::size_t chinese_step) {
    for (std::size_t i = 0; i < bench::kEnglishWords.size(); i += english_step) {
        words.emplace_back(bench::kEnglishWords[i]);
    }
    for (std::size_t i = 0; i < bench::kChineseWords.size(); i += chinese_step) {
        words.emplace_back(bench::kChineseWords[i].text);
        words.emplace_back(bench::kChineseWords[i].pinyin);
        words.emplace_back(bench::kChineseWords[i].initials);
    }
    std::vector<std::string> out;
    for (const std::string& word : words) {
        for (std::size_t i = 0; i < word.size();) {
            i += decode_utf8_at(word, i).length;
            out.push_back(word.substr(0, i));
        }
    }
    return out;
}

}  // namespace qm::test
