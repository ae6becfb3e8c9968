/*
 * Checks integer helpers at the edges of their ranges. saturate_int32 is tried on both sides of
 * the 32-bit maximum, while parse_decimal reads one table into a 64-bit and a 32-bit target, so a
 * text may pass in one width and fail in the other. A further test covers an unsigned target.
 */
#include "core/util/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace qm {
namespace {

TEST(SaturateInt32, HoldsLargeCountsAtTheLargestValue) {
    EXPECT_EQ(saturate_int32(0), 0);
    EXPECT_EQ(saturate_int32(2147483647u), 2147483647);
    // One above the 32-bit maximum: it must stay there and not wrap to a negative number.
    EXPECT_EQ(saturate_int32(2147483648u), 2147483647);
}

// An empty optional means the text must be refused for that width, not clamped.
struct DecimalCase {
    std::string_view text;
    std::optional<std::int64_t> int64;
    std::optional<std::int32_t> int32;
};

TEST(ParseDecimal, ReadsOneOptionalSignThenDigitsWithinRange) {
    // Limits come in neighbouring pairs: 2147483647 fits both targets, 2147483648 the wider one
    // alone.
    const DecimalCase cases[] = {
        {"0", 0, 0},
        {"+7", 7, 7},
        {"-7", -7, -7},
        {"007", 7, 7},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648, std::nullopt},
        {"-2147483648", -2147483648LL, std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", -2147483649LL, std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        // A digit must follow the sign, and only one sign is allowed.
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"-+1", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt},
        // Nothing but digits: no white space, fraction, exponent, hex or trailing text.
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"+ 1", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
    };
    for (const DecimalCase& c : cases) {
        EXPECT_EQ(parse_decimal<std::int64_t>(c.text), c.int64) << '"' << c.text << '"';
        EXPECT_EQ(parse_decimal<std::int32_t>(c.text), c.int32) << '"' << c.text << '"';
    }
}

TEST(ParseDecimal, UnsignedTargetsRejectTheMinusSign) {
    EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parse_decimal<std::uint64_t>("+1"), 1u);
    EXPECT_FALSE(parse_decimal<std::uint64_t>("-1"));
    // The sign itself is refused, even where the value would be zero and fit.
    EXPECT_FALSE(parse_decimal<std::uint64_t>("-0"));
}

}  // namespace
}  // namespace qm
