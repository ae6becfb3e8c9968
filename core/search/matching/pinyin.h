#pragma once
// Mandarin readings (toneless pinyin, "v" for ü) of the CJK Unified Ideographs U+4E00..U+9FFF.
// The data is constant and compiled in; every lookup is pure and thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// First and last code point that carry readings.
inline constexpr char32_t kPinyinFirstCodePoint = 0x4E00;
inline constexpr char32_t kPinyinLastCodePoint = 0x9FFF;
// Most readings one character carries.
inline constexpr std::size_t kPinyinMaxReadings = 5;

enum class PinyinReadingKind { Syllable, Character };

// A primary reading: a syllable, or the character's own UTF-8 text when it has no reading.
struct PinyinReading {
    PinyinReadingKind kind;
    std::string text;
};

// The syllables of one character, primary first; views into the constant syllable table.
struct PinyinSyllables {
    std::array<std::string_view, kPinyinMaxReadings> items;
    std::size_t count = 0;
    std::span<const std::string_view> view() const { return {items.data(), count}; }
};

// Every reading of an ideograph of U+4E00..U+9FFF joined by single spaces; the character
// itself when it has none; empty outside the block.
std::string pinyin_readings(char32_t c);

// The reading used for per-character matching: a syllable, the character itself (no
// reading), or absent (outside the block, or an empty list entry).
std::optional<PinyinReading> primary_pinyin_reading(char32_t c);

// Non-allocating form of the primary reading for hot matching paths: the syllable, or an empty
// view whenever `primary_pinyin_reading` would not give a syllable.
std::string_view primary_pinyin_syllable(char32_t c);

// The index in the syllable table of the syllable primary_pinyin_syllable gives; absent when it
// gives none.
std::optional<std::size_t> primary_syllable_index(char32_t c);

// The syllable-table indices of a character's readings, primary first.
struct PinyinSyllableIndices {
    std::array<std::uint16_t, kPinyinMaxReadings> items{};
    std::size_t count = 0;
};
// The indices of the readings of `pinyin_syllables`, without the syllables' texts.
PinyinSyllableIndices pinyin_syllable_indices(char32_t c);

// Non-allocating form of the readings: the syllables in reading order (count 0 outside the
// block, for a character without a reading, or for an empty list entry).
PinyinSyllables pinyin_syllables(char32_t c);

// The raw constant tables, in the layout the lookups decode (exposed for their tests).
namespace pinyin_data {

// Character-table entry of a character without a reading.
inline constexpr std::uint16_t kNoReading = 0xFFFF;
// Character-table entries v above the syllable range name reading list kListBase - v.
inline constexpr std::uint16_t kListBase = 0xFFFE;
// Width of one syllable-index field of a reading-list entry.
inline constexpr unsigned kFieldBits = 12;

// Toneless lower-case syllables, indexed by syllable number.
std::span<const std::string_view> syllable_table();
// One entry per code point U+4E00..U+9FFF: syllable index, kNoReading, or a list reference.
std::span<const std::uint16_t> character_table();
// Packed 12-bit syllable indices, the least significant field first (the primary reading).
std::span<const std::uint64_t> reading_list_table();

}  // namespace pinyin_data

}  // namespace qm
