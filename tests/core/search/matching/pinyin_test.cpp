#include "core/search/matching/pinyin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace qm {
namespace {

std::string joined(const PinyinSyllables& syllables) {
    std::string text;
    for (const std::string_view s : syllables.view()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += s;
    }
    return text;
}

struct ReadingCase {
    char32_t c;
    std::string_view readings;
};

TEST(Pinyin, ReadsCharactersInReadingOrderPrimaryFirst) {
    const ReadingCase cases[] = {
        {U'一', "yi"},  // yī, yí and yì collapse into one toneless reading
        {U'七', "qi"},
        {U'中', "zhong"},
        {U'国', "guo"},
        {U'丁', "ding zheng"},
        {U'长', "zhang chang"},  // the second reading comes only from the dictionary fields
        {U'行', "xing hang heng"},
        {U'的', "de di"},
        {U'了', "le liao"},
        {U'重', "zhong chong tong"},
        {U'和', "he huo hu"},
        {U'乄', "wu"},
    };
    for (const auto& [c, readings] : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c));
        EXPECT_EQ(pinyin_readings(c), readings);
        const std::string_view primary = readings.substr(0, readings.find(' '));
        EXPECT_EQ(primary_pinyin_syllable(c), primary);
        const auto reading = primary_pinyin_reading(c);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->kind, PinyinReadingKind::Syllable);
        EXPECT_EQ(reading->text, primary);
    }
}

TEST(Pinyin, WritesUmlautAsVAndKeepsSyllabicNasals) {
    EXPECT_EQ(pinyin_readings(U'女'), "nv ru");
    EXPECT_EQ(pinyin_readings(U'绿'), "lv lu");
    EXPECT_EQ(pinyin_readings(U'略'), "lve");
    EXPECT_EQ(pinyin_readings(U'嗯'), "n ng");
    EXPECT_EQ(pinyin_readings(U'呣'), "m mou");
}

TEST(Pinyin, CharacterWithoutReadingStandsForItself) {
    const ReadingCase cases[] = {
        {U'\u5159', "\u5159"}, {U'\u9FB4', "\u9FB4"}, {U'\u9FFF', "\u9FFF"}};
    for (const auto& [c, own] : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c));
        EXPECT_EQ(pinyin_readings(c), own);
        const auto reading = primary_pinyin_reading(c);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->kind, PinyinReadingKind::Character);
        EXPECT_EQ(reading->text, own);
        EXPECT_TRUE(primary_pinyin_syllable(c).empty());
        EXPECT_EQ(pinyin_syllables(c).count, 0u);
    }
}

TEST(Pinyin, CharactersOutsideTheBlockHaveNoReading) {
    // Neighbours of the block, Extension A, compatibility ideographs, Extension B, Latin, NUL,
    // and values beyond Unicode.
    for (const char32_t c : {U'\u4DFF', U'\uA000', U'\u3400', U'\uF900', U'\U00020000', U'a', U'\0',
                             char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c));
        EXPECT_EQ(pinyin_readings(c), "");
        EXPECT_FALSE(primary_pinyin_reading(c).has_value());
        EXPECT_TRUE(primary_pinyin_syllable(c).empty());
        EXPECT_EQ(pinyin_syllables(c).count, 0u);
    }
}

// The allocating and the non-allocating lookups must agree on every character of the block.
TEST(Pinyin, LookupsAgreeOnEveryCharacter) {
    for (char32_t c = kPinyinFirstCodePoint; c <= kPinyinLastCodePoint; ++c) {
        const PinyinSyllables syllables = pinyin_syllables(c);
        const auto primary = primary_pinyin_reading(c);
        ASSERT_TRUE(primary.has_value()) << static_cast<std::uint32_t>(c);
        if (syllables.count == 0) {
            ASSERT_EQ(primary->kind, PinyinReadingKind::Character);
            ASSERT_EQ(pinyin_readings(c), primary->text);
            ASSERT_TRUE(primary_pinyin_syllable(c).empty());
            continue;
        }
        ASSERT_EQ(pinyin_readings(c), joined(syllables)) << static_cast<std::uint32_t>(c);
        ASSERT_EQ(primary->kind, PinyinReadingKind::Syllable);
        ASSERT_EQ(primary->text, syllables.items[0]);
        ASSERT_EQ(primary_pinyin_syllable(c), syllables.items[0]);
    }
}

TEST(PinyinTables, SyllablesAreDistinctTonelessLowerCaseWords) {
    const auto syllables = pinyin_data::syllable_table();
    ASSERT_FALSE(syllables.empty());
    ASSERT_LT(syllables.size(), std::size_t{1} << pinyin_data::kFieldBits);
    std::set<std::string_view> seen;
    for (const std::string_view s : syllables) {
        SCOPED_TRACE(std::string(s));
        EXPECT_GE(s.size(), 1u);
        EXPECT_LE(s.size(), 6u);
        for (const char ch : s) {
            EXPECT_TRUE(ch >= 'a' && ch <= 'z');
        }
        EXPECT_TRUE(seen.insert(s).second) << "repeated syllable";
    }
    for (const std::string_view umlaut : {"lv", "lve", "nv", "nve"}) {
        EXPECT_TRUE(seen.contains(umlaut)) << umlaut;
    }
}

TEST(PinyinTables, CharacterEntriesReferToSyllablesOrLists) {
    const auto syllables = pinyin_data::syllable_table();
    const auto characters = pinyin_data::character_table();
    const auto lists = pinyin_data::reading_list_table();
    ASSERT_EQ(characters.size(), 20992u);
    ASSERT_GT(pinyin_data::kListBase - lists.size() + 1, syllables.size())
        << "list references overlap syllable indices";
    std::set<std::size_t> referenced;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::uint16_t v = characters[i];
        if (v == pinyin_data::kNoReading || v < syllables.size()) {
            continue;
        }
        ASSERT_LE(v, pinyin_data::kListBase) << i;
        const std::size_t list = pinyin_data::kListBase - v;
        ASSERT_LT(list, lists.size()) << "character U+" << std::hex << 0x4E00 + i;
        referenced.insert(list);
    }
    EXPECT_EQ(referenced.size(), lists.size()) << "unreferenced reading lists";
}

// Decoding stops at the first all-zero remainder, so a zero field (syllable 0) anywhere but
// first would silently drop the readings after it. Every list must decode to all its fields.
TEST(PinyinTables, ReadingListsDecodeToTwoToFiveDistinctValidSyllables) {
    const auto syllables = pinyin_data::syllable_table();
    constexpr std::uint64_t kMask = (std::uint64_t{1} << pinyin_data::kFieldBits) - 1;
    for (std::size_t n = 0; n < pinyin_data::reading_list_table().size(); ++n) {
        const std::uint64_t entry = pinyin_data::reading_list_table()[n];
        SCOPED_TRACE(n);
        ASSERT_EQ(entry >> (pinyin_data::kFieldBits * kPinyinMaxReadings), 0u);
        std::size_t fields = 0;
        while (fields < kPinyinMaxReadings && (entry >> (pinyin_data::kFieldBits * fields)) != 0) {
            ++fields;
        }
        ASSERT_GE(fields, 2u);
        std::set<std::size_t> indices;
        for (std::size_t f = 0; f < fields; ++f) {
            const std::size_t index = (entry >> (pinyin_data::kFieldBits * f)) & kMask;
            ASSERT_LT(index, syllables.size());
            if (f > 0) {
                ASSERT_NE(index, 0u) << "syllable 0 in field " << f;
            }
            ASSERT_TRUE(indices.insert(index).second) << "repeated reading";
        }
    }
}

}  // namespace
}  // namespace qm
