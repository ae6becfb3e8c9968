/*
 * Checks decoding, repairing, encoding, counting and cutting of UTF-8 text, and its conversion to
 * and from UTF-16. One rule runs through these tests: a maximal malformed part counts as one
 * character and becomes one U+FFFD, so the decoder, the repair, the counts and the prefixes must
 * agree on where each part ends. Where two functions have to agree, some tests compare them with
 * each other instead of with fixed values.
 */
#include "core/util/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qm {
namespace {

// U+FFFD in UTF-8. A replacement made by repair has the same bytes as one that was already in the
// input.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length is the number of input bytes used, so it tells a caller where the next character
// starts. It also separates a real U+FFFD, which has length 3, from a lone bad byte, which has
// length 1 and the same code point.
struct DecodeCase {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
};

TEST(Utf, DecodesOneCharacterOrTheMaximalMalformedPart) {
    // A malformed part runs only as far as the bytes could still begin a valid character. E4 B8
    // can, so its length is 2. After E0 the second byte must be A0 to BF, so in E0 80 80 the part
    // ends after the lead. ED, F0 and F4 narrow the second byte in the same way, which rules out
    // surrogates, overlong forms and values above U+10FFFF.
    const DecodeCase cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00E9', 2},
        {"\xE4\xB8\xAD", U'\u4E2D', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"\xEF\xBF\xBD", 0xFFFD, 3},      // a real replacement character
        {"\x80", 0xFFFD, 1},              // lone continuation byte
        {"\xFF", 0xFFFD, 1},              // never a lead byte
        {"\xC0\xAF", 0xFFFD, 1},          // overlong lead
        {"\xC3", 0xFFFD, 1},              // truncated at the end
        {"\xE4\xB8", 0xFFFD, 2},          // truncated after one continuation
        {"\xE4\xB8x", 0xFFFD, 2},         // stopped by a non-continuation
        {"\xF0\x9F\x98x", 0xFFFD, 3},     // three of four bytes
        {"\xE0\x80\x80", 0xFFFD, 1},      // overlong three-byte form
        {"\xED\xA0\x80", 0xFFFD, 1},      // encoded surrogate
        {"\xF0\x80\x80\x80", 0xFFFD, 1},  // overlong four-byte form
        {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
    };
    for (const DecodeCase& c : cases) {
        const Utf8Char ch = decode_utf8_at(c.bytes, 0);
        EXPECT_EQ(ch.code_point, c.code_point) << testing::PrintToString(c.bytes);
        EXPECT_EQ(ch.length, c.length) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(decode_utf8_at("a\xE4\xB8\xAD", 1).code_point, U'\u4E2D');
}

TEST(Utf, ReplacesEachMalformedSequenceWithOneReplacementCharacter) {
    // The text ends in a real U+FFFD, so validity cannot be judged by the decoded code point
    // alone.
    const std::string valid = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD";
    EXPECT_TRUE(is_valid_utf8(valid));
    EXPECT_EQ(to_valid_utf8(valid), valid);

    struct Case {
        std::string_view bytes;
        std::string expected;
    };
    // ED A0 80 gives three replacements: ED cannot be followed by A0, so it stands alone, and A0
    // and 80 are then lone continuation bytes. The first literal is split because "b" is a hex
    // digit and would otherwise join the \xFF escape.
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a" + std::string(kReplacement) + "b"},
        {"\xE4\xB8x", std::string(kReplacement) + "x"},
        {"\xED\xA0\x80",
         std::string(kReplacement) + std::string(kReplacement) + std::string(kReplacement)},
        {"end\xF0\x9F\x98", "end" + std::string(kReplacement)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(is_valid_utf8(c.bytes)) << testing::PrintToString(c.bytes);
        EXPECT_EQ(to_valid_utf8(c.bytes), c.expected) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.bytes)));
    }
}

TEST(Utf, FindsTheCharacterBoundaryAtOrBeforeAnOffset) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, é, 中, 😀
    // Characters start at bytes 0, 1, 3 and 6, and the text is 10 bytes long. Offset 8 lies inside
    // the last character and goes back to 6; an offset past the end, such as 99, gives the length.
    const struct {
        std::size_t at;
        std::size_t boundary;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {8, 6}, {9, 6},
                 {10, 10}, {99, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(utf8_boundary_at_or_before(text, c.at), c.boundary) << "at " << c.at;
}

TEST(Utf, AppendsCodePointsAndReplacesTheUnencodable) {
    std::string out;
    for (const char32_t cp : {U'A', U'\u00E9', U'\u4E2D', U'\U0001F600'}) {
        append_utf8(out, cp);
    }
    EXPECT_EQ(out, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");

    // These are both ends of the surrogate range and the first value above U+10FFFF. They are
    // written as numbers because a character literal cannot name a surrogate.
    for (const char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
        std::string replaced;
        append_utf8(replaced, cp);
        EXPECT_EQ(replaced, kReplacement) << static_cast<unsigned>(cp);
    }
}

TEST(Utf, ConvertsAstralCharactersToSurrogatePairsAndBack) {
    const std::string text = "a\xF0\x9F\x98\x80\xE4\xB8\xAD";
    const std::u16string utf16 = to_utf16(text);
    // For U+1F600, subtracting 0x10000 leaves 0xF600. Its upper ten bits, 0x3D, added to 0xD800
    // give 0xD83D, and its lower ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(utf16, (std::u16string{u'a', 0xD83D, 0xDE00, 0x4E2D}));
    EXPECT_EQ(to_utf8(utf16), text);
    EXPECT_EQ(to_utf16("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
}

TEST(Utf, SplitsAndCombinesSurrogatePairs) {
    // U+10000 and U+10FFFF are the first and last code points that need a pair.
    for (const char32_t c : {U'\U00010000', U'\U0001F600', U'\U0010FFFF'}) {
        const char16_t high = high_surrogate_of(c);
        const char16_t low = low_surrogate_of(c);
        EXPECT_TRUE(is_high_surrogate(high) && is_surrogate(high) && !is_low_surrogate(high));
        EXPECT_TRUE(is_low_surrogate(low) && is_surrogate(low) && !is_high_surrogate(low));
        EXPECT_EQ(combine_surrogates(high, low), c);
        EXPECT_EQ(to_utf16(to_utf8(std::u16string{high, low})), (std::u16string{high, low}));
    }
    EXPECT_EQ(high_surrogate_of(U'\U0001F600'), 0xD83D);
    EXPECT_EQ(low_surrogate_of(U'\U0001F600'), 0xDE00);
    // The edges of the two ranges.
    EXPECT_FALSE(is_surrogate(0xD7FF) || is_high_surrogate(0xD7FF));
    EXPECT_TRUE(is_high_surrogate(0xD800) && is_high_surrogate(0xDBFF));
    EXPECT_TRUE(is_low_surrogate(0xDC00) && is_low_surrogate(0xDFFF));
    EXPECT_FALSE(is_high_surrogate(0xDC00) || is_low_surrogate(0xDBFF));
    EXPECT_FALSE(is_surrogate(0xE000) || is_low_surrogate(0xE000));
}

TEST(Utf, TurnsLoneSurrogatesAndMalformedBytesIntoReplacementCharacters) {
    const std::string r(kReplacement);
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    // A high surrogate without a low one after it uses up only itself. In the last case the first
    // 0xD83D is replaced, and the second is still free to pair with 0xDE00.
    const Case cases[] = {
        {{u'a', 0xD83D}, "a" + r},                           // high surrogate at the end
        {{0xDE00, u'b'}, r + "b"},                           // low surrogate alone
        {{0xD83D, u'x', 0xDE00}, r + "x" + r},               // pair broken apart
        {{0xDE00, 0xD83D}, r + r},                           // pair in the wrong order
        {{0xD83D, 0xD83D, 0xDE00}, r + "\xF0\x9F\x98\x80"},  // second high pairs up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_utf8(c.utf16), c.utf8);
    }
    // The lone FF and the truncated E4 B8 each become a single unit, whatever their byte length.
    EXPECT_EQ(to_utf16("\xFF"
                       "a\xE4\xB8"),
              (std::u16string{0xFFFD, u'a', 0xFFFD}));
}

TEST(Utf, CountsUtf16UnitsAndScalarsLikeTheConversions) {
    const std::string_view texts[] = {
        "",
        "abc",
        "a\xF0\x9F\x98\x80"
        "b",
        "\xE4\xB8\xAD\xE6\x96\x87",
        "\xFF\xE4\xB8x\xF0\x9F\x98",
        "\xED\xA0\x80\xF0\x9F\x98\x80",
    };
    for (const std::string_view text : texts) {
        EXPECT_EQ(utf16_length(text), to_utf16(text).size()) << testing::PrintToString(text);
        // Repair puts one scalar in place of each malformed part, so the count must be the same
        // before and after it.
        EXPECT_EQ(scalar_count(text), scalar_count(to_valid_utf8(text)))
            << testing::PrintToString(text);
    }
    // The emoji takes two UTF-16 units but is one scalar, hence 4 here and 3 below.
    EXPECT_EQ(utf16_length("a\xF0\x9F\x98\x80"
                           "b"),
              4u);
    EXPECT_EQ(scalar_count("a\xF0\x9F\x98\x80"
                           "b"),
              3u);
    EXPECT_EQ(scalar_count("\xFF\xE4\xB8x"), 3u);  // two malformed parts and x
}

TEST(Utf, FirstScalarsNeverCutsACharacter) {
    const std::string_view text = "a\xE4\xB8\xAD\xF0\x9F\x98\x80z";
    EXPECT_EQ(first_scalars(text, 0), "");
    EXPECT_EQ(first_scalars(text, 1), "a");
    EXPECT_EQ(first_scalars(text, 2), "a\xE4\xB8\xAD");
    EXPECT_EQ(first_scalars(text, 3), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(first_scalars(text, 4), text);
    // A count larger than the text returns all of it.
    EXPECT_EQ(first_scalars(text, 100), text);
    // A malformed part counts as one character and stays whole.
    EXPECT_EQ(first_scalars("\xE4\xB8x", 1), "\xE4\xB8");
    EXPECT_EQ(first_scalars("\xF0\x9F\x98", 1), "\xF0\x9F\x98");
}

// The inline decoder takes shortcuts for common sequences; it must agree with the full decoder
// on every two- and three-byte prefix, truncated or not.
TEST(Utf, InlineDecoderAgreesWithTheFullDecoder) {
    // The values sit on both sides of the limits that matter for a second byte: 7F and 80, 8F and
    // 90, 9F and A0, BF and C0.
    const unsigned char seconds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                     0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int lead = 0; lead < 256; ++lead) {
        for (const unsigned char second : seconds) {
            for (const unsigned char third : seconds) {
                const char bytes[] = {static_cast<char>(lead), static_cast<char>(second),
                                      static_cast<char>(third)};
                // Each byte triple is also read cut to one and two bytes, so a shortcut that looks
                // past the end of the view would show up as a difference.
                for (std::size_t size = 1; size <= 3; ++size) {
                    const std::string_view text(bytes, size);
                    const Utf8Char fast = decode_utf8_at(text, 0);
                    const Utf8Char full = decode_utf8_at_slow(text, 0);
                    // ASSERT stops the test at the first difference; with some 90,000
                    // combinations, one faulty shortcut could otherwise flood the output.
                    ASSERT_EQ(fast.code_point, full.code_point) << lead << " " << int(second);
                    ASSERT_EQ(fast.length, full.length) << lead << " " << int(second);
                }
            }
        }
    }
}

TEST(Utf, DropsOnlyOneWholeLeadingByteOrderMark) {
    EXPECT_EQ(without_utf8_bom("\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ(without_utf8_bom("\xEF\xBB\xBF"), "");
    // A second mark is content, and so is a mark anywhere but the start or a part of one.
    EXPECT_EQ(without_utf8_bom("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
    EXPECT_EQ(without_utf8_bom(" \xEF\xBB\xBF"), " \xEF\xBB\xBF");
    // Two of the mark's three bytes are not a mark, so they stay even though they are malformed
    // UTF-8.
    EXPECT_EQ(without_utf8_bom("\xEF\xBB{}"), "\xEF\xBB{}");
    EXPECT_EQ(without_utf8_bom(""), "");
}

}  // namespace
}  // namespace qm
