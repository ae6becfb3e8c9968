// Global hotkeys on a real X server (scripts/with-xvfb), pressed with xdotool; another client's
// grabs come from a second connection of the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_hotkey_registrar.h"
#include "platform/x11/x11_keymap.h"
#include "tests/platform/contract/hotkey_contract.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using test::run;

// xdotool's name of a key of the chords used here (letters and function keys).
std::string key_name(std::uint32_t virtual_key) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        return std::string(1, static_cast<char>(virtual_key - 'A' + 'a'));
    }
    if (virtual_key >= 0x70 && virtual_key <= 0x87) {
        return "F" + std::to_string(virtual_key - 0x70 + 1);
    }
    ADD_FAILURE() << "no xdotool name for key " << virtual_key;
    return "";
}

std::string xdotool_chord(HotkeyChord chord) {
    std::string text;
    if ((chord.modifiers & kModControl) != 0) {
        text += "ctrl+";
    }
    if ((chord.modifiers & kModShift) != 0) {
        text += "shift+";
    }
    if ((chord.modifiers & kModAlt) != 0) {
        text += "alt+";
    }
    if ((chord.modifiers & kModWin) != 0) {
        text += "super+";
    }
    return text + key_name(chord.key);
}

// Another X client: a connection of its own that grabs keys on the root window.
class OtherClient {
public:
    OtherClient()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect), keymap_(connection_.get()) {}

    // Grabs the chord's key with exactly the chord's modifiers plus `extra` bits; whether the
    // server granted it.
    bool grab(HotkeyChord chord, std::uint16_t extra = 0) {
        const ModifierMasks masks = keymap_.modifier_masks();
        std::uint16_t bits = extra;
        bits |= (chord.modifiers & kModControl) != 0 ? XCB_MOD_MASK_CONTROL : 0;
        bits |= (chord.modifiers & kModShift) != 0 ? XCB_MOD_MASK_SHIFT : 0;
        bits |= (chord.modifiers & kModAlt) != 0 ? masks.alt : 0;
        bits |= (chord.modifiers & kModWin) != 0 ? masks.super : 0;
        const xcb_window_t root =
            xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
        bool granted = true;
        for (const xcb_keycode_t keycode :
             keymap_.keycodes_of(*keysym_for_virtual_key(chord.key))) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_.get(), xcb_grab_key_checked(connection_.get(), 0, root, bits, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            granted = granted && error == nullptr;
            std::free(error);
        }
        return granted;
    }

    ModifierMasks masks() const { return keymap_.modifier_masks(); }
    xcb_connection_t* raw() const { return connection_.get(); }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    X11Keymap keymap_;
};

class X11HotkeyHarness final : public contract::HotkeyHarness {
public:
    X11HotkeyHarness() {
        auto connection = X11Connection::open();
        EXPECT_TRUE(connection.has_value());
        registrar_ =
            std::make_unique<X11HotkeyRegistrar>(*connection, desktop_.platform()->thread_messages);
    }
    HotkeyRegistrar& hotkeys() override { return *registrar_; }
    ThreadMessages& thread_messages() override { return *desktop_.platform()->thread_messages; }
    void press(HotkeyChord chord) override { run("xdotool key " + xdotool_chord(chord)); }
    void other_program_takes(HotkeyChord chord) override { EXPECT_TRUE(other_.grab(chord)); }
    std::optional<ThreadMessage> next_message(MessageQueue& queue) override {
        const ThreadId thread = queue.thread_id();
        if (!desktop_.wait_until([&] { return !desktop_.pending_messages(thread).empty(); })) {
            return std::nullopt;
        }
        return queue.peek_message();
    }

    SimDesktop& desktop() { return desktop_; }
    OtherClient& other() { return other_; }

private:
    SimDesktop desktop_;  // the process's thread queues
    OtherClient other_;
    std::unique_ptr<X11HotkeyRegistrar> registrar_;
};

using contract::HotkeyContract;

INSTANTIATE_TEST_SUITE_P(X11, HotkeyContract,
                         ::testing::Values([] { return std::make_unique<X11HotkeyHarness>(); }),
                         [](const auto&) { return std::string("Xcb"); });

constexpr HotkeyChord kChord{kModControl | kModAlt, 'P'};
constexpr HotkeyChord kSentinel{kModControl | kModShift, 'L'};
constexpr std::uint32_t kSentinelId = 99;

std::uint64_t next_id(X11HotkeyHarness& harness, MessageQueue& queue) {
    const auto message = harness.next_message(queue);
    return message ? message->wparam : 0;
}

// Whether Num Lock is on now, from the server's modifier state.
bool num_lock_on(OtherClient& client) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(client.raw())).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(client.raw(), xcb_query_pointer(client.raw(), root), nullptr),
        &std::free);
    return pointer && (pointer->mask & client.masks().num_lock) != 0;
}

TEST(X11HotkeyRegistrar, FiresWithNumLockAndCapsLockOn) {
    X11HotkeyHarness harness;
    auto queue = harness.thread_messages().create_message_queue();
    ASSERT_EQ(harness.hotkeys().register_hotkey(queue->thread_id(), 5, kChord), 0U);
    ASSERT_NE(harness.other().masks().num_lock, 0);

    run("xdotool key Num_Lock");
    ASSERT_TRUE(num_lock_on(harness.other()));
    harness.press(kChord);
    EXPECT_EQ(next_id(harness, *queue), 5U);
    run("xdotool key Caps_Lock");
    harness.press(kChord);
    EXPECT_EQ(next_id(harness, *queue), 5U);
    run("xdotool key Caps_Lock Num_Lock");
    EXPECT_FALSE(num_lock_on(harness.other()));
}

TEST(X11HotkeyRegistrar, ARefusedLockVariantReleasesTheVariantsAlreadyGrabbed) {
    X11HotkeyHarness harness;
    auto queue = harness.thread_messages().create_message_queue();
    // The other client holds the chord only with Num Lock on: the plain variant is ours first,
    // then the Num Lock one is refused.
    ASSERT_TRUE(harness.other().grab(kChord, harness.other().masks().num_lock));

    EXPECT_EQ(harness.hotkeys().register_hotkey(queue->thread_id(), 5, kChord),
              kHotkeyAlreadyRegistered);

    OtherClient third;
    EXPECT_TRUE(third.grab(kChord));
    EXPECT_TRUE(third.grab(kChord, XCB_MOD_MASK_LOCK));
}

TEST(X11HotkeyRegistrar, AKeyTheKeyboardCannotTypeFailsAsSuch) {
    X11HotkeyHarness harness;
    auto queue = harness.thread_messages().create_message_queue();
    // 0xFF has no keysym; the browser-favorites key has no keycode on Xvfb's keyboard.
    EXPECT_EQ(harness.hotkeys().register_hotkey(queue->thread_id(), 1, {kModControl, 0xFF}),
              kHotkeyKeyNotOnKeyboard);
}

// A chord held down repeats as presses of a key already down (the server's auto-repeat, with
// detectable auto-repeat: no releases in between); each repeat fires the chord again.
TEST(X11HotkeyRegistrar, AHeldChordRepeats) {
    X11HotkeyHarness harness;
    auto queue = harness.thread_messages().create_message_queue();
    ASSERT_EQ(harness.hotkeys().register_hotkey(queue->thread_id(), 5, kChord), 0U);
    ASSERT_EQ(harness.hotkeys().register_hotkey(queue->thread_id(), kSentinelId, kSentinel), 0U);
    run("xdotool keydown ctrl+alt+p");
    EXPECT_EQ(next_id(harness, *queue), 5U);
    EXPECT_EQ(next_id(harness, *queue), 5U);
    run("xdotool keyup p keyup ctrl+alt");
    harness.press(kSentinel);
    std::uint64_t id = 5;
    while (id == 5) {
        id = next_id(harness, *queue);
    }
    EXPECT_EQ(id, kSentinelId);
}

TEST(X11HotkeyRegistrar, AClosedOwnerQueueLetsTheChordGo) {
    X11HotkeyHarness harness;
    auto queue = harness.thread_messages().create_message_queue();
    auto witness = harness.thread_messages().create_message_queue();
    ASSERT_EQ(harness.hotkeys().register_hotkey(queue->thread_id(), 5, kChord), 0U);
    ASSERT_EQ(harness.hotkeys().register_hotkey(witness->thread_id(), kSentinelId, kSentinel), 0U);
    queue.reset();

    harness.press(kChord);
    // Presses are handled in order: once the sentinel arrived, the press before it found no
    // queue and its grabs are gone, so another client may take the chord.
    harness.press(kSentinel);
    ASSERT_EQ(next_id(harness, *witness), kSentinelId);
    OtherClient third;
    EXPECT_TRUE(third.grab(kChord));
}

}  // namespace
}  // namespace qm::platform::x11
