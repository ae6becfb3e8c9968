#include "core/util/color_text.h"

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

}  // namespace
}  // namespace qm
