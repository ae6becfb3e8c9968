// Simulated input through XTEST, witnessed by an xterm running `cat > FILE`: what the sender
// types must land in the file byte for byte (scripts/with-xvfb: Xvfb with openbox and the
// server's default US map).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/util/utf.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_input_sender.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_platform.h"
#include "tests/platform/x11/x11_test_connection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using test::connect;

constexpr std::uint64_t kMarker = 0x51A7C0DE;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkShift = 0x10;
constexpr std::uint32_t kVkControl = 0x11;
constexpr std::uint32_t kVkCapital = 0x14;

KeyboardInputEvent key(std::uint32_t virtual_key, bool down) {
    return {virtual_key, 0, down ? 0U : kKeyEventKeyUp, kMarker};
}

std::vector<KeyboardInputEvent> tap(std::uint32_t virtual_key) {
    return {key(virtual_key, true), key(virtual_key, false)};
}

std::vector<KeyboardInputEvent> chord(std::uint32_t modifier, std::uint32_t virtual_key) {
    return {key(modifier, true), key(virtual_key, true), key(virtual_key, false),
            key(modifier, false)};
}

void send(InputSender& sender, const std::vector<KeyboardInputEvent>& batch) {
    const auto sent = sender.send_keyboard_input(batch);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(*sent, batch.size());
}

// Types a UTF-8 text the way the paste code does: a line break is a Return tap, every other
// character one batch per UTF-16 unit (a down and an up), the high surrogate first.
void type_text(InputSender& sender, const std::string& text) {
    for (const char16_t unit : to_utf16(text)) {
        if (unit == u'\n') {
            send(sender, tap(kVkReturn));
            continue;
        }
        send(sender, {{0, unit, kKeyEventUnicode, kMarker},
                      {0, unit, kKeyEventUnicode | kKeyEventKeyUp, kMarker}});
    }
}

// An xterm in a UTF-8 locale running `cat > FILE`, activated and holding the keyboard focus.
class CatTerminal {
public:
    explicit CatTerminal(const std::string& name)
        : xterm_({.klass = "QmInput" + name,
                  .geometry = "60x10",
                  .utf8 = true,
                  .cat_into = folder_ / "typed"}) {}

    // Ends cat with Ctrl+D on an empty line and waits until it has written everything and quit.
    std::string finish(InputSender& sender) {
        send(sender, chord(kVkControl, 'D'));
        return xterm_.typed_after_end();
    }

private:
    test::TempFolder folder_;
    test::CheckedXterm xterm_;
};

// The keysym of every key, to compare the map before and after typing.
std::vector<std::uint32_t> keysyms_of_every_key() {
    auto connection = X11Connection::open();
    EXPECT_TRUE(connection) << connection.error();
    if (!connection) {
        return {};
    }
    const X11Keymap keymap((*connection)->raw());
    std::vector<std::uint32_t> keysyms;
    for (int keycode = 8; keycode < 256; ++keycode) {
        keysyms.push_back(keymap.keysym_of(static_cast<xcb_keycode_t>(keycode)));
    }
    return keysyms;
}

TEST(X11InputSender, VirtualKeysAndChordsLandInTheFocusedWindow) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11InputSender sender(connection);
    CatTerminal terminal("Chords");

    send(sender, tap('A'));
    send(sender, tap('B'));
    send(sender, chord(kVkShift, '1'));
    send(sender, tap(0xBD));  // the minus key
    send(sender, tap(kVkReturn));

    EXPECT_EQ(terminal.finish(sender), "ab!-\n");
}

TEST(X11InputSender, UnicodeTextLandsExactlyAndTheBorrowedKeysAreClearedWhenTheSenderGoes) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    const std::vector<std::uint32_t> map_before = keysyms_of_every_key();
    {
        X11InputSender sender(connection);
        CatTerminal terminal("Unicode");
        // ASCII with shifted symbols, a Latin-1 letter, CJK that no key of the US map types, and
        // an emoji that arrives as two surrogates in two batches.
        const std::string text = "Hello, World! (x+y)=\"z\" é 中文 \U0001F600 end\n";

        type_text(sender, text);

        EXPECT_EQ(terminal.finish(sender), text);
        // A client may look a key event up long after it came: the borrowed keys keep their
        // characters while the sender lives.
        EXPECT_NE(keysyms_of_every_key(), map_before);
    }
    EXPECT_EQ(keysyms_of_every_key(), map_before);
}

TEST(X11InputSender, MoreDistinctCharactersThanSpareKeysAllLand) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    const std::size_t spares = X11Keymap(connection->raw()).spare_keycodes().size();
    ASSERT_GT(spares, 0u);
    X11InputSender sender(connection);
    CatTerminal terminal("ManySpares");
    // More distinct CJK characters than there are spare keys, so keys pass from one character
    // to the next, then the first ones again and one twice in a row.
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + spares + 3; ++c) {
        append_utf8(text, c);
    }
    text += "\u4E00\u4E01\u4E01\n";

    type_text(sender, text);

    EXPECT_EQ(terminal.finish(sender), text);
}

TEST(X11InputSender, ShiftOrCapsLockInForceDoesNotChangeTypedCharacters) {
    struct Case {
        const char* name;
        std::vector<KeyboardInputEvent> before;
        std::vector<KeyboardInputEvent> after;
    };
    const std::vector<Case> cases = {
        {"CapsLock", tap(kVkCapital), tap(kVkCapital)},
        {"ShiftHeld", {key(kVkShift, true)}, {key(kVkShift, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = connect();
        ASSERT_TRUE(connection);
        X11InputSender sender(connection);
        CatTerminal terminal(c.name);

        send(sender, c.before);
        type_text(sender, "aB1!q");
        send(sender, c.after);
        send(sender, tap(kVkReturn));

        EXPECT_EQ(terminal.finish(sender), "aB1!q\n");
    }
}

TEST(X11InputSender, ABatchWithAKeyTheKeyboardLacksSendsNothing) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11InputSender sender(connection);
    CatTerminal terminal("Refused");

    std::vector<KeyboardInputEvent> batch = tap('X');
    batch.push_back(key(0xE7, true));  // the packet key is no key of an X keyboard
    const auto refused = sender.send_keyboard_input(batch);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The keyboard has no key for virtual key 0xE7.");
    send(sender, tap('Y'));
    send(sender, tap(kVkReturn));

    EXPECT_EQ(terminal.finish(sender), "y\n");
}

TEST(X11InputSender, TheLiveDesktopSendsInputToTheServer) {
    const Platform base;
    auto desktop = open_x11_desktop(base);
    ASSERT_TRUE(desktop) << desktop.error();
    EXPECT_NE(dynamic_cast<X11InputSender*>(desktop->platform->input_sender.get()), nullptr);
}

}  // namespace
}  // namespace qm::platform::x11
