#pragma once
// A synthetic history for the benchmarks: 100,000-clip-like mixes of English and Chinese texts of
// 20 to 2,000 characters (a fifth Chinese), a few HTML, image, file and link clips, some pinned,
// creation times spread over two years; and the word lists the benchmarks draw queries from.

#include <string_view>
#include <vector>

#include "core/model/clip_record.h"

namespace qm::bench {

// The English words the texts are made of.
extern const std::vector<std::string_view> kEnglishWords;

// A common Chinese word with its full pinyin and initials.
struct ChineseWord {
    const char* text;
    const char* pinyin;
    const char* initials;
};
extern const std::vector<ChineseWord> kChineseWords;

// `count` clips, the same for every call (fixed seed).
std::vector<ClipRecord> mixed_history(int count);

}  // namespace qm::bench
