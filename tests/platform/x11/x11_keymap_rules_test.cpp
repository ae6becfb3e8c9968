#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/x11/x11_keymap.h"

namespace qm::platform::x11 {
namespace {

// Every key the program names by number must reach a keysym and come back as the same key;
// a table with a typo breaks one of the two directions.
TEST(X11KeymapRules, VirtualKeysRoundTripThroughKeysyms) {
    for (std::uint32_t key = 1; key < 0x100; ++key) {
        const std::optional<std::uint32_t> keysym = keysym_for_virtual_key(key);
        if (!keysym || key == 0x10 || key == 0x11 || key == 0x12) {
            continue;
        }
        EXPECT_EQ(virtual_key_for_keysym(*keysym), key) << "key " << key;
    }
}

TEST(X11KeymapRules, NamesTheKeysOfThePastesAndHotkeys) {
    struct Case {
        std::uint32_t key;
        std::uint32_t keysym;
    };
    for (const Case& c :
         {Case{'V', 'v'}, Case{'C', 'c'}, Case{0x2D, 0xff63}, Case{0x08, 0xff08},
          Case{0x0D, 0xff0d}, Case{0x11, 0xffe3}, Case{0x10, 0xffe1}, Case{0xC0, '`'},
          Case{0x70, 0xffbe}, Case{0x87, 0xffd5}, Case{0x5B, 0xffeb}, Case{0x60, 0xffb0}}) {
        EXPECT_EQ(keysym_for_virtual_key(c.key), c.keysym) << "key " << c.key;
    }
    EXPECT_EQ(keysym_for_virtual_key(0xFF), std::nullopt);
}

TEST(X11KeymapRules, ShiftedSymbolsAndTheKeypadMapBackToTheirKey) {
    struct Case {
        std::uint32_t keysym;
        std::uint32_t key;
    };
    for (const Case& c :
         {Case{'V', 'V'}, Case{'!', '1'}, Case{')', '0'}, Case{'~', 0xC0}, Case{'"', 0xDE},
          Case{0xff9e, 0x2D}, Case{0xff8d, 0x0D}, Case{0xfe20, 0x09}, Case{0xffe2, 0xA1}}) {
        EXPECT_EQ(virtual_key_for_keysym(c.keysym), c.key) << "keysym " << c.keysym;
    }
    EXPECT_EQ(virtual_key_for_keysym(0x1000000 + 0x4e2d), std::nullopt);
}

TEST(X11KeymapRules, CodePointsBecomeLatinOneOrUnicodeKeysyms) {
    EXPECT_EQ(keysym_for_code_point(U'a'), 0x61U);
    EXPECT_EQ(keysym_for_code_point(U'é'), 0xe9U);
    EXPECT_EQ(keysym_for_code_point(U'中'), 0x1004e2dU);
    EXPECT_EQ(keysym_for_code_point(U'\U0001F600'), 0x101f600U);
    EXPECT_EQ(keysym_for_code_point(U'\t'), 0x1000009U);
}

}  // namespace
}  // namespace qm::platform::x11
