// Percent-encoded text decoded under each caller's rules.

#include "core/util/percent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace qm {
namespace {

// Each text is decoded under every rule set: kept escapes, "+" as a space, and the strict form
// with and without keeping an escape the end cuts short.
TEST(PercentDecode, EveryRuleSetOverOneTable) {
    constexpr PercentDecoding kForm{.plus_is_space = true};
    constexpr PercentDecoding kCutKept{.keep_cut_escape = true};
    struct Case {
        std::string_view text;
        std::string kept;                   // percent_decode
        std::string form;                   // percent_decode with "+" a space
        std::optional<std::string> strict;  // percent_decode_strict
        std::optional<std::string> cut;     // percent_decode_strict, a cut escape kept
    };
    const std::string nul_ff("\0\xFF", 2);
    const Case cases[] = {
        {"", "", "", "", ""},
        {"plain", "plain", "plain", "plain", "plain"},
        // Either case of digits, and every byte value.
        {"a%20b%2fc%2F", "a b/c/", "a b/c/", "a b/c/", "a b/c/"},
        {"%00%ff", nul_ff, nul_ff, nul_ff, nul_ff},
        // UTF-8 bytes as escapes and as they are.
        {"%E6%94%B6%e8%97%8f", "收藏", "收藏", "收藏", "收藏"},
        {"caf%C3%A9/é", "café/é", "café/é", "café/é", "café/é"},
        // Bytes that are not UTF-8 come out as they are.
        {"%C3", "\xC3", "\xC3", "\xC3", "\xC3"},
        // "+" and its escape.
        {"plain+text", "plain+text", "plain text", "plain+text", "plain+text"},
        {"%2B+", "++", "+ ", "++", "++"},
        // Escapes that are not two hexadecimal digits.
        {"%g0", "%g0", "%g0", std::nullopt, std::nullopt},
        {"%zz1", "%zz1", "%zz1", std::nullopt, std::nullopt},
        {"%+1", "%+1", "% 1", std::nullopt, std::nullopt},
        {"%%41", "%A", "%A", std::nullopt, std::nullopt},
        {"%4%41", "%4A", "%4A", std::nullopt, std::nullopt},
        // Escapes the end cuts short.
        {"100%", "100%", "100%", std::nullopt, "100%"},
        {"%4", "%4", "%4", std::nullopt, "%4"},
        {"a%41%", "aA%", "aA%", std::nullopt, "aA%"},
        {"%", "%", "%", std::nullopt, "%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent_decode(c.text), c.kept) << c.text;
        EXPECT_EQ(percent_decode(c.text, kForm), c.form) << c.text;
        EXPECT_EQ(percent_decode_strict(c.text), c.strict) << c.text;
        EXPECT_EQ(percent_decode_strict(c.text, kCutKept), c.cut) << c.text;
    }
}

TEST(PercentDecode, StrictFormReadsAPlusAsASpaceWhenAsked) {
    EXPECT_EQ(percent_decode_strict("a+b%2B", {.plus_is_space = true}), "a b+");
    EXPECT_EQ(percent_decode_strict("a+b%2", {.plus_is_space = true}), std::nullopt);
    EXPECT_EQ(percent_decode_strict("a+b%2", {.plus_is_space = true, .keep_cut_escape = true}),
              "a b%2");
}

}  // namespace
}  // namespace qm
