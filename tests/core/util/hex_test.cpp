/*
 * Single characters are turned into digit values, with -1 for anything that is no digit, and bytes
 * are written out as hex text in both cases.
 */
#include "core/util/hex.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qm {
namespace {

TEST(Hex, DigitValuesOfEitherCaseAndNothingBesideThem) {
    // The rejected characters include the direct neighbours of the valid ranges, such as '/' and
    // ':' around the decimal digits, which catch a bound that is off by one.
    const struct {
        char c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1},    {':', -1},
        {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'\xC3', -1},
    };
    for (const auto& c : cases) {
        // Where char is signed, '\xC3' is negative, so it must not be used unconverted as a table
        // index.
        EXPECT_EQ(hex_digit_value(c.c), c.value) << static_cast<int>(c.c);
        EXPECT_EQ(is_hex_digit(c.c), c.value >= 0) << static_cast<int>(c.c);
    }
}

// A numeric reference's digits: decimal ones always, hexadecimal ones of either case with `hex`.
TEST(Hex, DecimalOrHexDigitValues) {
    const struct {
        char c;
        int decimal;
        int hex;
    } cases[] = {
        {'0', 0, 0},   {'9', 9, 9},   {'a', -1, 10}, {'F', -1, 15},    {'g', -1, -1},
        {'x', -1, -1}, {'/', -1, -1}, {':', -1, -1}, {'\xC3', -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimal_or_hex_digit_value(c.c, false), c.decimal) << static_cast<int>(c.c);
        EXPECT_EQ(decimal_or_hex_digit_value(c.c, true), c.hex) << static_cast<int>(c.c);
    }
}

TEST(Hex, WritesBytesInEitherCase) {
    // The length is given because the first byte is zero and would otherwise end the view at once.
    EXPECT_EQ(hex_lower(std::string_view("\x00\x1F\xAB\xFF", 4)), "001fabff");
    EXPECT_EQ(hex_upper(std::string_view("\x00\x1F\xAB\xFF", 4)), "001FABFF");
}

}  // namespace
}  // namespace qm
