#pragma once
// What the search tests search and search for: records of one kind with one text, and queries as
// a user types them.
//
// Queries as a user types them, keystroke by keystroke, for the search tests that must hold for
// every query a window can send: each word given, then every `english_step`-th English word and
// every `chinese_step`-th Chinese word of the benchmark history (the word, its pinyin and its
// initials), each cut after every character.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/mixed_history.h"
#include "core/model/clip_record.h"
#include "core/util/utf.h"

namespace qm::test {

// A record of the kind holding the text where that kind keeps it (an image's path, a file list's
// one path, the body otherwise), with the title given; a link without one is titled by its text.
inline ClipRecord record_of(ClipKind kind, std::string text,
                            std::optional<std::string> title = std::nullopt) {
    ClipRecord r = new_text_clip(std::string(text), "code.exe");
    r.kind = kind;
    switch (kind) {
        case ClipKind::ImageClipItem:
            r.body_text.reset();
            r.image_path = text;
            break;
        case ClipKind::FileClipItem:
            r.body_text.reset();
            r.file_paths = {text};
            break;
        case ClipKind::LinkClipItem:
            if (!title) {
                title = text;
            }
            break;
        default:
            break;
    }
    r.title = std::move(title);
    return r;
}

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
