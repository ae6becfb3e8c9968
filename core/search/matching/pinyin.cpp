#include "core/search/matching/pinyin.h"

#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << pinyin_data::kFieldBits) - 1;

bool in_block(char32_t c) {
    return c >= kPinyinFirstCodePoint && c <= kPinyinLastCodePoint;
}

// Decodes the character-table entry of `c` (inside the block). A list is read field by field from
// the least significant end until the remaining bits are all zero, so an all-zero list yields
// nothing.
PinyinSyllables decode(char32_t c) {
    PinyinSyllables out;
    const auto syllables = pinyin_data::syllable_table();
    const std::uint16_t entry = pinyin_data::character_table()[c - kPinyinFirstCodePoint];
    if (entry == pinyin_data::kNoReading) {
        return out;
    }
    if (entry < syllables.size()) {
        out.items[out.count++] = syllables[entry];
        return out;
    }
    const auto lists = pinyin_data::reading_list_table();
    const std::size_t list = pinyin_data::kListBase - entry;
    if (list >= lists.size()) {
        return out;
    }
    for (std::uint64_t fields = lists[list]; fields != 0 && out.count < kPinyinMaxReadings;
         fields >>= pinyin_data::kFieldBits) {
        const std::size_t index = fields & kFieldMask;
        if (index >= syllables.size()) {
            break;
        }
        out.items[out.count++] = syllables[index];
    }
    return out;
}

bool has_no_reading(char32_t c) {
    return pinyin_data::character_table()[c - kPinyinFirstCodePoint] == pinyin_data::kNoReading;
}

std::string own_text(char32_t c) {
    std::string text;
    append_utf8(text, c);
    return text;
}

}  // namespace

std::string pinyin_readings(char32_t c) {
    if (!in_block(c)) {
        return {};
    }
    if (has_no_reading(c)) {
        return own_text(c);
    }
    std::string text;
    for (const std::string_view syllable : decode(c).view()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += syllable;
    }
    return text;
}

std::optional<PinyinReading> primary_pinyin_reading(char32_t c) {
    if (!in_block(c)) {
        return std::nullopt;
    }
    if (has_no_reading(c)) {
        return PinyinReading{PinyinReadingKind::Character, own_text(c)};
    }
    const std::string_view syllable = primary_pinyin_syllable(c);
    if (syllable.empty()) {
        return std::nullopt;
    }
    return PinyinReading{PinyinReadingKind::Syllable, std::string(syllable)};
}

std::string_view primary_pinyin_syllable(char32_t c) {
    if (!in_block(c)) {
        return {};
    }
    const auto syllables = pinyin_data::syllable_table();
    const std::uint16_t entry = pinyin_data::character_table()[c - kPinyinFirstCodePoint];
    if (entry < syllables.size()) {
        return syllables[entry];
    }
    if (entry == pinyin_data::kNoReading) {
        return {};
    }
    // Only the first field is needed; an all-zero list has no primary reading.
    const auto lists = pinyin_data::reading_list_table();
    const std::size_t list = pinyin_data::kListBase - entry;
    if (list >= lists.size() || lists[list] == 0) {
        return {};
    }
    const std::size_t index = lists[list] & kFieldMask;
    return index < syllables.size() ? syllables[index] : std::string_view{};
}

PinyinSyllables pinyin_syllables(char32_t c) {
    if (!in_block(c)) {
        return {};
    }
    return decode(c);
}

}  // namespace qm
