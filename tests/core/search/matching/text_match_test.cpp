#include "core/search/matching/text_match.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <array>
#include <string>
#include <vector>

#include "core/util/utf.h"

namespace qm {
namespace {

using Positions = std::optional<std::vector<std::size_t>>;

std::string latin1_reading(std::string_view utf8) {
    std::string out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

TEST(PrepareSearchQuery, TrimsNormalisesAndRepairsLatin1Chinese) {
    struct Case {
        std::string query;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {" \t\u3000 ", ""},
        {" Ｈｅｌｌｏ ", "Hello"},
        {"\u00A0abc\u2003", "abc"},
        {latin1_reading("中文"), "中文"},
        {"café", "café"},
        // Valid UTF-8 once read as bytes, but no ideograph: kept as typed.
        {latin1_reading("é"), latin1_reading("é")},
        {"ﬁle", "file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepare_search_query(c.query), c.expected) << c.query;
    }
}

TEST(Nfkc, BorrowsNormalisedTextAndReplacesMalformedBytes) {
    const NfkcText ascii = nfkc_view("plain text");
    EXPECT_TRUE(ascii.unchanged());
    EXPECT_EQ(ascii.view(), "plain text");
    EXPECT_TRUE(nfkc_view("中文 café").unchanged());
    const NfkcText wide = nfkc_view("Ｈｉ");
    EXPECT_FALSE(wide.unchanged());
    EXPECT_EQ(wide.view(), "Hi");
    EXPECT_EQ(nfkc("\xFF"
                   "ａ"),
              "\uFFFD"
              "a");
}

TEST(ContainsCjk, CoversTheThreeIdeographBlocksOnly) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"abc", false},        {"", false},           {"a\u4E00", true}, {"\u9FFF", true},
        {"\u3400", true},      {"\u4DBF", true},      {"\uF900", true},  {"\uFAFF", true},
        {"\u33FF", false},     {"\u4DC0", false},     {"\uA000", false}, {"\uFB00", false},
        {"\U00020000", false}, {"こんにちは", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains_cjk(c.text), c.expected) << c.text;
    }
}

TEST(Utf16Len, CountsSupplementaryCharactersTwice) {
    EXPECT_EQ(utf16_len(""), 0u);
    EXPECT_EQ(utf16_len("a中😀"), 4u);
}

TEST(FoldUnit, UsesFirstUnitOfFullUpperCaseMapping) {
    EXPECT_EQ(fold_unit(u'a'), u'A');
    EXPECT_EQ(fold_unit(u'1'), u'1');
    EXPECT_EQ(fold_unit(u'é'), u'É');
    EXPECT_EQ(fold_unit(u'ß'), u'S');       // SS
    EXPECT_EQ(fold_unit(u'\u01F0'), u'J');  // J + combining caron
    EXPECT_EQ(fold_unit(u'ſ'), u'S');
    EXPECT_EQ(fold_unit(u'σ'), u'Σ');
    EXPECT_EQ(fold_unit(u'ς'), u'Σ');
    EXPECT_EQ(fold_unit(char16_t{0xD801}), char16_t{0xD801});
    EXPECT_EQ(fold_unit(char16_t{0xDC28}), char16_t{0xDC28});
}

TEST(LowerCaseUnits, UsesFullMappingWithoutContext) {
    EXPECT_EQ(lower_case_units(U'A').view(), u"a");
    EXPECT_EQ(lower_case_units(U'\u0130').view(), u"i\u0307");
    EXPECT_EQ(lower_case_units(U'Σ').view(), u"σ");
    EXPECT_EQ(lower_case_units(U'\U00010400').view(), u"\U00010428");
    EXPECT_EQ(lower_case_chars("ΟΔΟΣ Ab"), "οδοσ ab");
}

// Above the Basic Multilingual Plane the lower-case mapping is taken from the simple mapping;
// ICU's full mapping of each character alone must agree (the plane holds every such cased
// letter).
TEST(LowerCaseUnits, SupplementaryCharactersMapAsTheFullMapping) {
    for (char32_t c = 0x10000; c < 0x20000; ++c) {
        std::array<char16_t, 2> source{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                       static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        std::array<char16_t, 8> full{};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(full.data(), static_cast<int32_t>(full.size()),
                                            source.data(), 2, "", &status);
        ASSERT_TRUE(U_SUCCESS(status));
        ASSERT_EQ(lower_case_units(c).view(),
                  std::u16string_view(full.data(), static_cast<std::size_t>(length)))
            << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(FindIgnoreCase, ReportsFirstFoldedMatchInUtf16Units) {
    struct Case {
        std::string text;
        std::string pattern;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {"hello world", "WORLD", 6},
        {"😀b", "b", 2},
        {"ß", "S", 0},
        {"straße", "STRASE", 0},  // ß folds to one unit, S
        {"straße", "STRASSE", std::nullopt},
        {"ΑΒΓ", "αβγ", 0},
        {"aab", "ab", 1},
        {"abc", "", 0},
        {"", "", 0},
        {"ab", "abc", std::nullopt},
        {"xxab", "abc", std::nullopt},
        {"中文字", "文", 1},
        // Surrogate units are compared as they are, so letters above U+FFFF do not fold.
        {"\U00010400", "\U00010428", std::nullopt},
        {"a😀😀b", "😀B", 3},
        {"\xFF"
         "abc",
         "ABC", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_ignore_case(c.text, c.pattern), c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(CompactQuery, DropsSpacesAndApostrophesAndLowersEachCharacter) {
    EXPECT_EQ(compact_query("Xi'an Road"), "xianroad");
    EXPECT_EQ(compact_query("A\tB"), "a\tb");  // only U+0020 is removed
    EXPECT_EQ(compact_query("\u0130"), "i\u0307");
    EXPECT_EQ(compact_query("ΑΣ"), "ασ");
    EXPECT_EQ(compact_query(" ' "), "");
}

TEST(StripWhitespace, RemovesEveryWhiteSpaceCharacterOnly) {
    EXPECT_EQ(strip_whitespace(" a\u3000b\u00A0c\td'e\n\u2029"), "abcd'e");
    EXPECT_EQ(strip_whitespace("中 文"), "中文");
}

TEST(IsAsciiLowercaseWord, AcceptsOnlyLettersAToZ) {
    EXPECT_TRUE(is_ascii_lowercase_word(""));
    EXPECT_TRUE(is_ascii_lowercase_word("abcxyz"));
    EXPECT_FALSE(is_ascii_lowercase_word("aBc"));
    EXPECT_FALSE(is_ascii_lowercase_word("ab1"));
    EXPECT_FALSE(is_ascii_lowercase_word("é"));
}

TEST(MatchWordInitials, SpellsQueryFromConsecutiveWordsGreedily) {
    struct Case {
        std::string text;
        std::string query;
        Positions expected;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hw", std::vector<std::size_t>{0, 6}},
        {"Hello World", "hewo", std::vector<std::size_t>{0, 1, 6, 7}},
        {"Hello World", "hel", std::vector<std::size_t>{0, 1, 2}},
        {"Hello World", "hx", std::nullopt},
        {"foo_bar baz", "bb", std::vector<std::size_t>{4, 8}},
        {"XMLHttp request", "xmlhr", std::vector<std::size_t>{0, 1, 2, 3, 8}},
        // The words must be consecutive.
        {"hello big world", "hw", std::nullopt},
        // A later start word is tried when an earlier one fails.
        {"hat zz hello world", "hw", std::vector<std::size_t>{7, 13}},
        // Each word takes as much as it can; a shorter share is never retried.
        {"ab bc", "abc", std::nullopt},
        // Positions are UTF-16 units; non-ASCII units separate words.
        {"中Hello😀World", "hw", std::vector<std::size_t>{1, 8}},
        // Digits belong to words; a word may give just its leading letters.
        {"v2 beta", "vb", std::vector<std::size_t>{0, 3}},
        {"2fa code", "fc", std::nullopt},
        {"", "ab", std::nullopt},
        {"ab", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_word_initials(c.text, c.query), c.expected) << c.text << " / " << c.query;
    }
}

TEST(MatchGappedSequence, FindsUnitsInOrderWithShortGaps) {
    const std::string far_start = std::string(65, 'x') + "ab";
    const std::string last_start = std::string(64, 'x') + "ab";
    struct Case {
        std::string text;
        std::string query;
        Positions expected;
    };
    const std::vector<Case> cases = {
        {"a1b2c", "abc", std::vector<std::size_t>{0, 2, 4}},
        {"a123b", "ab", std::vector<std::size_t>{0, 4}},
        {"a1234b", "ab", std::nullopt},
        {far_start, "ab", std::nullopt},
        {last_start, "ab", std::vector<std::size_t>{64, 65}},
        {"ABC", "abc", std::vector<std::size_t>{0, 1, 2}},
        // The first predecessor found wins, not the nearest one.
        {"aab", "ab", std::vector<std::size_t>{0, 2}},
        // The smallest position of the last level is taken.
        {"axbxb", "ab", std::vector<std::size_t>{0, 2}},
        {"你好世界", "你世", std::vector<std::size_t>{0, 2}},
        {"😀x中", "😀中", std::vector<std::size_t>{0, 1, 3}},
        {"", "a", std::nullopt},
        {"a", "", std::nullopt},
        {"ab", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_gapped_sequence(c.text, c.query), c.expected) << c.text << " / " << c.query;
    }
}

TEST(MatchGappedSequence, ReachesFarIntoTheTextOneGapAtATime) {
    // Every level may move up to four units, so a long query reaches well past unit 64.
    std::string text;
    std::string query;
    for (int i = 0; i < 40; ++i) {
        text += "a---";
        query += "a";
    }
    const Positions found = match_gapped_sequence(text, query);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size(), 40u);
    EXPECT_EQ(found->back(), 156u);
}

TEST(MatchGappedSequence, FollowsAQueryAsLongAsAPastedText) {
    // 20,000 distinct ideographs with a filler after each; the query leaves the fillers out, so
    // only the gapped matcher finds it. Its working storage must follow the few positions each
    // level reaches, not the text length times the query length (here 800 million).
    constexpr std::size_t kCount = 20000;
    std::string text;
    std::string query;
    for (std::size_t i = 0; i < kCount; ++i) {
        append_utf8(text, static_cast<char32_t>(0x4E00 + i));
        text += 'x';
        append_utf8(query, static_cast<char32_t>(0x4E00 + i));
    }
    const Positions found = match_gapped_sequence(text, query);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), kCount);
    for (std::size_t k = 0; k < kCount; ++k) {
        ASSERT_EQ((*found)[k], 2 * k) << k;
    }
    EXPECT_FALSE(match_gapped_sequence(text, query + "y"));
}

}  // namespace
}  // namespace qm
