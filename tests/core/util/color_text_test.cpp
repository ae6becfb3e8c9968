#include "core/util/color_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace qm {
namespace {

// The one form the settings' recent colours and the drawing layer's theme colours take, and
// the near misses either would meet: other lengths, the shorthand, stray spaces and signs.
TEST(ColorText, HashHexColorIsSixOrEightDigitsAfterAHash) {
    struct Case {
        std::string_view text;
        std::optional<HashHexColor> color;
    };
    const Case cases[] = {
        {"#1A2B3C", HashHexColor{0x1A2B3C, false}},
        {"#a1b2c3", HashHexColor{0xA1B2C3, false}},
        {"#000000", HashHexColor{0x000000, false}},
        {"#FFFFFF80", HashHexColor{0xFFFFFF80, true}},
        {"#0a0B0c0D", HashHexColor{0x0A0B0C0D, true}},
        {"#FFF", std::nullopt},
        {"#FFFF", std::nullopt},
        {"#1A2B3C4", std::nullopt},
        {"#1A2B3C4D5", std::nullopt},
        {"1A2B3C", std::nullopt},
        {"1A2B3C4D", std::nullopt},
        {"##1A2B3C", std::nullopt},
        {"#1A2B3G", std::nullopt},
        {"#+1A2B3", std::nullopt},
        {" #1A2B3C", std::nullopt},
        {"#1A2B3C ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_hash_hex_color(c.text), c.color) << c.text;
    }
}

// CSS's hexadecimal forms as the HTML values and the canvas read them: three or four digits
// doubled, six or eight as pairs, the last of four the alpha.
TEST(ColorText, CssHexDigitsInTheirFourForms) {
    struct Case {
        std::string_view digits;
        std::optional<Rgba8> color;
    };
    const Case cases[] = {
        {"fa0", Rgba8{0xFF, 0xAA, 0x00, 0xFF}},
        {"F0A8", Rgba8{0xFF, 0x00, 0xAA, 0x88}},
        {"1a2B3c", Rgba8{0x1A, 0x2B, 0x3C, 0xFF}},
        {"1A2B3C4d", Rgba8{0x1A, 0x2B, 0x3C, 0x4D}},
        {"000", Rgba8{0, 0, 0, 0xFF}},
        {"00000000", Rgba8{0, 0, 0, 0}},
        {"", std::nullopt},
        {"f", std::nullopt},
        {"ff", std::nullopt},
        {"fffff", std::nullopt},
        {"fffffff", std::nullopt},
        {"fffffffff", std::nullopt},
        {"ffg", std::nullopt},
        {"1A2B3G", std::nullopt},
        {"+fff", std::nullopt},
        {"#fff", std::nullopt},
        {" fff", std::nullopt},
        {"ff\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_css_hex_color_digits(c.digits), c.color) << c.digits;
    }
}

// The list rows read one to eight digits; the theme reads a "+" and any number of digits
// while the value fits in 32 bits. Each row is read under both rules.
TEST(ColorText, HexDigitsUnderEachCallersRules) {
    constexpr HexDigitRules kRows{};
    constexpr HexDigitRules kTheme{.leading_plus = true, .max_digits = 0};
    struct Case {
        std::string_view digits;
        std::optional<std::uint32_t> rows;
        std::optional<std::uint32_t> theme;
    };
    const Case cases[] = {
        {"F", 0xF, 0xF},
        {"1a2B3c", 0x1A2B3C, 0x1A2B3C},
        {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
        {"000000001", std::nullopt, 0x1},
        {"100000000", std::nullopt, std::nullopt},
        {"+1A2B3C", std::nullopt, 0x1A2B3C},
        {"++1A", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-1A", std::nullopt, std::nullopt},
        {"1A 2B", std::nullopt, std::nullopt},
        {"#1A", std::nullopt, std::nullopt},
        {"0x1A", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_color_hex_digits(c.digits, kRows), c.rows) << c.digits;
        EXPECT_EQ(parse_color_hex_digits(c.digits, kTheme), c.theme) << c.digits;
    }
}

TEST(ColorText, SkipLeadingHashesTakesEveryLeadingHash) {
    struct Case {
        std::string_view text;
        std::string_view rest;
    };
    const Case cases[] = {
        {"#1A2B3C", "1A2B3C"}, {"###1A", "1A"}, {"1A#", "1A#"}, {"###", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skip_leading_hashes(c.text), c.rest) << c.text;
    }
}

}  // namespace
}  // namespace qm
