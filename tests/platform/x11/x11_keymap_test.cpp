// The server's keyboard mapping as the backends read it (scripts/with-xvfb: the server's default
// US map).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keymap.h"

namespace qm::platform::x11 {
namespace {

TEST(X11KeymapOnServer, FindsTheKeysOfLettersSymbolsAndModifiers) {
    auto connection = X11Connection::open();
    ASSERT_TRUE(connection) << connection.error();
    const X11Keymap keymap((*connection)->raw());

    const auto v = keymap.position_of('v');
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->shifted);
    EXPECT_EQ(keymap.keysym_of(v->keycode), std::uint32_t{'v'});
    // A shifted symbol sits on its key with Shift.
    const auto bang = keymap.position_of('!');
    ASSERT_TRUE(bang);
    EXPECT_TRUE(bang->shifted);
    EXPECT_EQ(keymap.keysym_of(bang->keycode), std::uint32_t{'1'});
    EXPECT_FALSE(keymap.keycodes_of(0xffe3).empty());        // Control_L
    EXPECT_EQ(keymap.position_of(0x1004e2d), std::nullopt);  // no key types 中

    const ModifierMasks masks = keymap.modifier_masks();
    EXPECT_NE(masks.num_lock, 0);
    EXPECT_NE(masks.alt, 0);
    EXPECT_NE(masks.alt, masks.num_lock);
    // The server leaves keys without keysyms that a typist may borrow.
    const auto spare = keymap.spare_keycode();
    ASSERT_TRUE(spare);
    EXPECT_EQ(keymap.keysym_of(*spare), 0U);
    // Every spare key, highest first, the one above among them at the front.
    const auto spares = keymap.spare_keycodes();
    ASSERT_FALSE(spares.empty());
    EXPECT_EQ(spares.front(), *spare);
    EXPECT_TRUE(std::ranges::is_sorted(spares, std::ranges::greater{}));
    for (const xcb_keycode_t keycode : spares) {
        EXPECT_EQ(keymap.keysym_of(keycode), 0U) << int{keycode};
    }
}

}  // namespace
}  // namespace qm::platform::x11
