/*
 * Runs the text helpers over small tables that pair each input with its expected result. Non-ASCII
 * input is mostly spelled as UTF-8 byte escapes, so the expectations fix exact bytes. Three
 * notions of white space are kept apart: the ASCII class holds only space, tab, line feed and
 * carriage return, the Unicode property also takes in characters such as U+0085, and one trim adds
 * the byte-order mark but leaves U+0085 in place.
 */
#include "core/util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {
namespace {

// The character is a char32_t so that code points beyond ASCII, such as the fullwidth digit
// U+FF10, can be put to the same predicates.
struct AsciiClassCase {
    char32_t c;
    bool digit;
    bool letter;
    bool white_space;
};

// The characters just outside each range are listed as misses: "/" and ":" around the digits, "@",
// "[", "`" and "{" around the letters. A bound that is off by one fails here. Form feed and
// vertical tab miss too, though is_unicode_whitespace accepts both.
TEST(Text, AsciiClassesHoldOnlyTheirAsciiCharacters) {
    const AsciiClassCase cases[] = {
        {U'0', true, false, false},       {U'9', true, false, false},
        {U'/', false, false, false},      {U':', false, false, false},
        {U'a', false, true, false},       {U'z', false, true, false},
        {U'A', false, true, false},       {U'Z', false, true, false},
        {U'@', false, false, false},      {U'[', false, false, false},
        {U'`', false, false, false},      {U'{', false, false, false},
        {U' ', false, false, true},       {U'\t', false, false, true},
        {U'\n', false, false, true},      {U'\r', false, false, true},
        {U'\f', false, false, false},     {U'\v', false, false, false},
        {U'\u00A0', false, false, false}, {U'\uFF10', false, false, false},
        {U'\u00E9', false, false, false},
    };
    for (const AsciiClassCase& c : cases) {
        // The cast prints the code point as a number; since C++20 a char32_t cannot be streamed to
        // a char stream.
        EXPECT_EQ(is_ascii_digit(c.c), c.digit) << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(is_ascii_letter(c.c), c.letter) << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(is_ascii_white_space(c.c), c.white_space) << static_cast<std::uint32_t>(c.c);
    }
    // Bytes of a UTF-8 sequence (negative as char) are in no class.
    for (const char byte : std::string_view("\xC3\xA9\xE3\x80\x80")) {
        EXPECT_FALSE(is_ascii_digit(byte) || is_ascii_letter(byte) || is_ascii_white_space(byte));
    }
}

// Many of the misses touch a hit: U+0084 comes before U+0085, U+200B follows U+200A, and U+3001
// follows U+3000.
TEST(Text, WhiteSpaceIsExactlyTheUnicodeWhiteSpaceProperty) {
    for (const char32_t c :
         {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
          U'\u2005', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(is_unicode_whitespace(c)) << static_cast<unsigned>(c);
    }
    // Look-alikes that are not white space.
    for (const char32_t c : {U'\0', U'\x08', U'\x0E', U'\x1F', U'a', U'\x7F', U'\u0084', U'\u00A1',
                             U'\u180E', U'\u200B', U'\u2060', U'\uFEFF', U'\u3001'}) {
        EXPECT_FALSE(is_unicode_whitespace(c)) << static_cast<unsigned>(c);
    }
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEnds) {
    // One input feeds all three trims. is_blank needs no column, because a text must count as
    // blank exactly when trimming both ends leaves nothing.
    struct Case {
        std::string_view text;
        std::string_view trimmed;
        std::string_view start_trimmed;
        std::string_view end_trimmed;
    };
    const Case cases[] = {
        {"  x  ", "x", "x  ", "  x"},
        {"\xE3\x80\x80\xC2\xA0 a b\xC2\x85\t", "a b", "a b\xC2\x85\t", "\xE3\x80\x80\xC2\xA0 a b"},
        {"\xE2\x80\x83x\xE2\x80\xA9", "x", "x\xE2\x80\xA9", "\xE2\x80\x83x"},
        {"in\xE3\x80\x80side", "in\xE3\x80\x80side", "in\xE3\x80\x80side", "in\xE3\x80\x80side"},
        {"\xE3\x80\x80\xC2\xA0\r\n", "", "", ""},
        {"", "", "", ""},
        // A zero-width space and a byte-order mark are content.
        {"\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF", "\xE2\x80\x8Bx\xEF\xBB\xBF",
         "\xE2\x80\x8Bx\xEF\xBB\xBF"},
        // Malformed bytes are content too, and trimming never splits them.
        {" \xE3\x80 ", "\xE3\x80", "\xE3\x80 ", " \xE3\x80"},
        {"\xC2 ", "\xC2", "\xC2 ", "\xC2"},
    };
    for (const Case& c : cases) {
        const std::string shown = testing::PrintToString(c.text);
        EXPECT_EQ(trim_unicode(c.text), c.trimmed) << shown;
        EXPECT_EQ(trim_unicode_start(c.text), c.start_trimmed) << shown;
        EXPECT_EQ(trim_unicode_end(c.text), c.end_trimmed) << shown;
        EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << shown;
    }
}

// Marks and white space may alternate at an end: in the first case the mark and the space behind
// it both go. A mark inside the text stays.
TEST(Text, TrimsWhiteSpaceAndTheByteOrderMarkButNotNextLine) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\xEF\xBB\xBF /a/b.png\t\xEF\xBB\xBF", "/a/b.png"},
        {"\xE3\x80\x80#FFF\xE2\x80\xAF", "#FFF"},
        {"\xC2\x85x\xC2\x85", "\xC2\x85x\xC2\x85"},  // U+0085 stays
        {"\xEF\xBB\xBF\xC2\xA0", ""},
        {"a\xEF\xBB\xBF b", "a\xEF\xBB\xBF b"},
        {" \xE3\x80 ", "\xE3\x80"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(trim_whitespace_and_bom(text), trimmed) << testing::PrintToString(text);
}

TEST(Text, AsciiCaseMappingKeepsEveryOtherByte) {
    // "@" and "`", like "[" and "{", differ only by 0x20, the ASCII case bit, so a mapping that
    // flips the bit without checking for a letter would change them.
    const std::string_view mixed = "Ab-Z\xC3\x84\xC3\xA4\xE4\xB8\xAD@[`{";
    EXPECT_EQ(ascii_lower(mixed), "ab-z\xC3\x84\xC3\xA4\xE4\xB8\xAD@[`{");
    EXPECT_EQ(ascii_upper(mixed), "AB-Z\xC3\x84\xC3\xA4\xE4\xB8\xAD@[`{");
}

TEST(Text, ComparesIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(equals_ascii_ci("ClipConfig.JSON", "clipconfig.json"));
    EXPECT_FALSE(equals_ascii_ci("\xC3\x84", "\xC3\xA4"));  // Ä and ä differ
    EXPECT_FALSE(equals_ascii_ci("@", "`"));                // differ by the case bit only
    EXPECT_FALSE(equals_ascii_ci("abc", "abcd"));
    EXPECT_TRUE(starts_with_ascii_ci("HTTP://x", "http://"));
    // A prefix or suffix longer than the text is a plain mismatch, while an empty prefix matches.
    EXPECT_FALSE(starts_with_ascii_ci("ht", "http"));
    EXPECT_TRUE(ends_with_ascii_ci("photo.PNG", ".png"));
    EXPECT_FALSE(ends_with_ascii_ci("png", ".png"));
    EXPECT_TRUE(starts_with_ascii_ci("x", ""));
}

TEST(Text, ReplacesEveryOccurrenceLeftToRight) {
    EXPECT_EQ(replace_all("a.b.c", ".", "::"), "a::b::c");
    // The search goes on after the replaced match: the first two letters become "b" and the third
    // is left, giving "ba" and not "ab".
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("abc", "x", "y"), "abc");
    EXPECT_EQ(replace_all("abab", "ab", ""), "");
    EXPECT_EQ(replace_all("abc", "", "y"), "abc");  // an empty pattern changes nothing
}

TEST(Text, JoinsWithTheSeparatorBetweenParts) {
    EXPECT_EQ(join({}, ", "), "");
    EXPECT_EQ(join({"a"}, ", "), "a");
    EXPECT_EQ(join({"a", "", "c"}, ", "), "a, , c");
}

TEST(Text, CapsALoggedValueAtACharacterBoundaryAndSaysHowMuchWasLeftOut) {
    struct Case {
        std::string value;
        std::size_t max_bytes;
        std::string capped;
    };
    // The limit counts kept bytes and not the added note. In "ab€cd" a limit of 4 falls inside the
    // euro sign (bytes 2 to 4), so the cut moves to 2 and 5 of the 7 bytes are reported as left
    // out.
    const std::vector<Case> cases = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef... (1 more bytes)"},
        {"", 0, ""},
        {"a", 0, "... (1 more bytes)"},
        // "é" is two bytes, "€" three: a cut inside one moves before it.
        {"abcde\xC3\xA9", 6, "abcde... (2 more bytes)"},
        {"ab\xE2\x82\xAC" "cd", 4, "ab... (5 more bytes)"},
        {"ab\xE2\x82\xAC" "cd", 5, "ab\xE2\x82\xAC... (2 more bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capped_for_log(c.value, c.max_bytes), c.capped) << c.value;
    }
    const std::string huge(1900000, 'x');
    // Without a second argument the limit is kMaxLoggedValueBytes. The text is all ASCII, so the
    // cut needs no move back and exactly that many bytes remain.
    const std::string capped = capped_for_log(huge);
    EXPECT_EQ(capped, std::string(kMaxLoggedValueBytes, 'x') + "... (" +
                          std::to_string(huge.size() - kMaxLoggedValueBytes) + " more bytes)");
}

}  // namespace
}  // namespace qm
