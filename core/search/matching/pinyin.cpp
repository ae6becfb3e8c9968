/*
 * Looks up the syllables of a code point in three constant tables. An entry in the character table
 * is either a syllable index, the no-reading mark or a reference to a packed list of indices. The
 * public functions check the block or call one that does, because the helpers subtract the first
 * code point and index the table unchecked. Lookups of all syllables go through decode, while
 * primary lookups take only the first field of a list.
 */
#include "core/search/matching/pinyin.h"

#include "core/util/utf.h"

namespace qm {
namespace {

// With 12-bit fields this is 0xFFF.
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << pinyin_data::kFieldBits) - 1;

bool in_block(char32_t c) {
    return c >= kPinyinFirstCodePoint && c <= kPinyinLastCodePoint;
}

// Decodes the character-table entry of `c` (inside the block). A list is read field by field from
// the least significant end until the remaining bits are all zero, so an all-zero list yields
// nothing.
PinyinSyllableIndices decode(char32_t c) {
    PinyinSyllableIndices out;
    const auto syllables = pinyin_data::syllable_table();
    const std::uint16_t entry = pinyin_data::character_table()[c - kPinyinFirstCodePoint];
    if (entry == pinyin_data::kNoReading) {
        return out;
    }
    if (entry < syllables.size()) {
        out.items[out.count++] = entry;
        return out;
    }
    const auto lists = pinyin_data::reading_list_table();
    // References count down from the base: entry 0xFFFE is list 0 and 0xFFFD is list 1.
    const std::size_t list = pinyin_data::kListBase - entry;
    if (list >= lists.size()) {
        return out;
    }
    // The list 0x5003 yields index 3, then 5. Index 0 can be read only while higher bits remain,
    // as in 0x5000, which yields 0, then 5. The count limit keeps writes inside the array.
    for (std::uint64_t fields = lists[list]; fields != 0 && out.count < kPinyinMaxReadings;
         fields >>= pinyin_data::kFieldBits) {
        const std::size_t index = fields & kFieldMask;
        // An index out of range ends the list but keeps the readings already collected.
        if (index >= syllables.size()) {
            break;
        }
        out.items[out.count++] = static_cast<std::uint16_t>(index);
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
    // Must be tested apart from the syllables: an empty list also has a count of 0, but gives an
    // empty string instead of the character.
    if (has_no_reading(c)) {
        return own_text(c);
    }
    // Kept for the loop: a range-for keeps only the view's object, not the list it came from.
    const auto syllables = pinyin_syllables(c);
    std::string text;
    for (const std::string_view syllable : syllables.view()) {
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
    const std::optional<std::size_t> index = primary_syllable_index(c);
    return index ? pinyin_data::syllable_table()[*index] : std::string_view{};
}

std::optional<std::size_t> primary_syllable_index(char32_t c) {
    if (!in_block(c)) {
        return std::nullopt;
    }
    const auto syllables = pinyin_data::syllable_table();
    const std::uint16_t entry = pinyin_data::character_table()[c - kPinyinFirstCodePoint];
    if (entry < syllables.size()) {
        return entry;
    }
    if (entry == pinyin_data::kNoReading) {
        return std::nullopt;
    }
    // Only the first field is needed; an all-zero list has no primary reading.
    const auto lists = pinyin_data::reading_list_table();
    const std::size_t list = pinyin_data::kListBase - entry;
    // Without the zero test, an all-zero list would pass for syllable 0.
    if (list >= lists.size() || lists[list] == 0) {
        return std::nullopt;
    }
    const std::size_t index = lists[list] & kFieldMask;
    return index < syllables.size() ? std::optional<std::size_t>(index) : std::nullopt;
}

PinyinSyllableIndices pinyin_syllable_indices(char32_t c) {
    if (!in_block(c)) {
        return {};
    }
    return decode(c);
}

PinyinSyllables pinyin_syllables(char32_t c) {
    const PinyinSyllableIndices indices = pinyin_syllable_indices(c);
    const auto syllables = pinyin_data::syllable_table();
    PinyinSyllables out;
    for (std::size_t i = 0; i < indices.count; ++i) {
        // No range check is needed, since decode admits only indices inside this table.
        out.items[out.count++] = syllables[indices.items[i]];
    }
    return out;
}

}  // namespace qm
