#include "core/menu/menu_keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/keyboard_hooks/menu_keyboard_hooks.h"
#include "core/menu/service/menu_keyboard_session.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/core/surface/menu/menu_test_host.h"

namespace qm {
namespace {

using test::kMenuEditor;
using test::kMenuGeneration;
using test::kMenuOtherApp;
using test::kMenuWindow;

TEST(MenuKeyName, EachModeTakesItsOwnKeys) {
    struct Case {
        MenuKeyMode mode;
        std::uint32_t key;
        std::optional<std::string_view> name;
    };
    const MenuKeyMode plain = MenuKeyMode::plain();
    const MenuKeyMode horizontal = MenuKeyMode::horizontal();
    const MenuKeyMode vertical = MenuKeyMode::vertical();
    const MenuKeyMode value = MenuKeyMode::value("n1");
    const std::vector<Case> cases = {
        {plain, kMenuVkEscape, "Escape"},
        {plain, kMenuVkReturn, std::nullopt},
        {plain, kMenuVkDown, std::nullopt},
        {horizontal, kMenuVkReturn, "Enter"},
        {horizontal, kMenuVkLeft, "ArrowLeft"},
        {horizontal, kMenuVkRight, "ArrowRight"},
        {horizontal, kMenuVkUp, std::nullopt},
        {horizontal, kMenuVkHome, std::nullopt},
        {vertical, kMenuVkReturn, "Enter"},
        {vertical, kMenuVkUp, "ArrowUp"},
        {vertical, kMenuVkDown, "ArrowDown"},
        {vertical, kMenuVkLeft, std::nullopt},
        {vertical, kMenuVkEscape, "Escape"},
        {value, kMenuVkHome, "Home"},
        {value, kMenuVkEnd, "End"},
        {value, kMenuVkLeft, "ArrowLeft"},
        {value, kMenuVkRight, "ArrowRight"},
        {value, kMenuVkReturn, std::nullopt},
        {value, kMenuVkDown, std::nullopt},
        {value, 0x41, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode.kind) << " key " << c.key);
        EXPECT_EQ(menu_key_name(c.mode, c.key), c.name);
    }
}

TEST(MenuKeyModeTest, ValueModesDifferByTheirNode) {
    EXPECT_EQ(MenuKeyMode::value("a"), MenuKeyMode::value("a"));
    EXPECT_NE(MenuKeyMode::value("a"), MenuKeyMode::value("b"));
    EXPECT_NE(MenuKeyMode::vertical(), MenuKeyMode::horizontal());
    EXPECT_EQ(MenuKeyMode::vertical(), (MenuKeyMode{MenuKeyMode::Kind::Vertical, "ignored"}));
}

class MenuKeyboard : public ::testing::Test {
protected:
    MenuKeyboard() { arm(MenuKeyMode::vertical()); }

    HostCore& host() { return fixture_.host(); }

    void arm(const MenuKeyMode& mode, const MenuSession& session) {
        const auto armed = arm_menu_keyboard_session(HostSuperMenuCalls(host()), session, mode);
        ASSERT_TRUE(armed.has_value()) << armed.error();
    }
    void arm(const MenuKeyMode& mode) { arm(mode, fixture_.menu_session()); }

    // One key event through the hook's steps, as the keyboard hook runs them: the pruning, the
    // held keys, then the capture of a fresh key-down. True: swallowed.
    bool press(std::uint32_t key, bool down = true, bool repeat = false,
               LowLevelKeyEvent modifiers = {}) {
        LowLevelKeyEvent event = modifiers;
        event.virtual_key = key;
        event.down = down;
        const WindowHandle foreground = host().platform->windows->foreground_window();
        auto state = host().state->lock();
        if (route_menu_key_event(menu_keyboard_handles(host()), *state, event, foreground, repeat,
                                 false)) {
            return true;
        }
        if (!down || repeat) {
            return false;
        }
        return capture_menu_key_down(menu_keyboard_handles(host()), *state, event, foreground,
                                     repeat) == MenuKeyCapture::Swallow;
    }

    // The names of the keys the menu window receives, "name+" for a down and "name-" for a
    // release, "*" marking repeats.
    std::vector<std::string> drain() {
        std::vector<std::string> names;
        while (const auto key = end_view_menu_lease(HostSuperMenuCalls(host()))) {
            names.push_back(std::string(key->name) + (key->down ? "+" : "-") +
                            (key->repeat ? "*" : ""));
        }
        return names;
    }

    std::uint64_t generation() {
        return host().services->super_menu->lock()->menu_keyboard.generation;
    }
    bool has_keyboard_part() {
        return host().services->super_menu->lock()->menu_keyboard.keyboard.has_value();
    }

    test::MenuTestHost fixture_;
};

TEST_F(MenuKeyboard, CapturesTheModesKeysAndLetsTheOthersThrough) {
    EXPECT_TRUE(press(kMenuVkDown));
    EXPECT_TRUE(press(kMenuVkDown, false));
    EXPECT_FALSE(press(kMenuVkLeft));
    EXPECT_FALSE(press(kMenuVkDown, true, false, {.shift = true}));
    EXPECT_TRUE(press(kMenuVkEscape));
    EXPECT_EQ(drain(), (std::vector<std::string>{"ArrowDown+", "ArrowDown-", "Escape+"}));
}

TEST_F(MenuKeyboard, HeldKeysRepeatExceptEnterAndEscapeAndTheirReleaseIsAlwaysSwallowed) {
    EXPECT_TRUE(press(kMenuVkDown));
    EXPECT_TRUE(press(kMenuVkDown, true, true));
    EXPECT_TRUE(press(kMenuVkDown, true, true));
    EXPECT_TRUE(press(kMenuVkDown, false));
    EXPECT_TRUE(press(kMenuVkReturn));
    EXPECT_TRUE(press(kMenuVkReturn, true, true));
    EXPECT_EQ(drain(), (std::vector<std::string>{"ArrowDown+", "ArrowDown+*", "ArrowDown+*",
                                                 "ArrowDown-", "Enter+"}));

    // The session ends while Enter is held: its release still never reaches the application.
    fixture_.host().services->super_menu->lock()->super_menu_open = false;
    EXPECT_TRUE(press(kMenuVkReturn, false));
    EXPECT_TRUE(drain().empty());
}

TEST_F(MenuKeyboard, AFullQueueDropsTheKeyboardPartAndSwallowsTheKeyThatFoundItFull) {
    // A key-down and its release are two queued keys.
    for (std::size_t i = 0; i < kMenuKeyQueueLimit / 2; ++i) {
        ASSERT_TRUE(press(kMenuVkDown));
        ASSERT_TRUE(press(kMenuVkDown, false));
    }
    ASSERT_EQ(host().services->super_menu->lock()->menu_keyboard.queue.size(), kMenuKeyQueueLimit);
    const std::uint64_t before = generation();

    EXPECT_TRUE(press(kMenuVkUp));

    EXPECT_EQ(generation(), before + 1);
    EXPECT_FALSE(has_keyboard_part());
    EXPECT_TRUE(host().services->super_menu->lock()->menu_keyboard.queue.empty());
    // Later key-downs reach the application: the menu view that stopped draining its keys does
    // not get the keyboard back, whatever mode it asks for; a new view of the menu does.
    EXPECT_FALSE(press(kMenuVkDown));
    for (const MenuKeyMode& mode : {MenuKeyMode::vertical(), MenuKeyMode::horizontal()}) {
        EXPECT_FALSE(
            arm_menu_keyboard_session(HostSuperMenuCalls(host()), fixture_.menu_session(), mode));
    }
    EXPECT_FALSE(press(kMenuVkDown));
    fixture_.show_menu("s1", kMenuGeneration + 1);
    arm(MenuKeyMode::horizontal(), fixture_.menu_session("s1", kMenuGeneration + 1));
    EXPECT_TRUE(press(kMenuVkLeft));
    EXPECT_EQ(drain(), std::vector<std::string>{"ArrowLeft+"});
}

TEST_F(MenuKeyboard, ReArmingKeepsTheSameModeAndDropsTheKeysOfAnother) {
    const std::uint64_t before = generation();
    arm(MenuKeyMode::vertical());
    EXPECT_EQ(generation(), before);
    EXPECT_TRUE(press(kMenuVkDown));

    arm(MenuKeyMode::horizontal());
    EXPECT_EQ(generation(), before + 1);
    EXPECT_TRUE(drain().empty());  // the ArrowDown of the old mode is refused
    EXPECT_TRUE(press(kMenuVkRight));
    EXPECT_EQ(drain(), std::vector<std::string>{"ArrowRight+"});
}

TEST_F(MenuKeyboard, ALostKeyboardPartComesBackOnlyForAnotherMenuView) {
    fixture_.bring_to_front(kMenuOtherApp);
    fixture_.bring_to_front(kMenuEditor);
    EXPECT_FALSE(press(kMenuVkDown));  // the foreground changed: the part is gone
    EXPECT_FALSE(has_keyboard_part());

    const auto again = arm_menu_keyboard_session(HostSuperMenuCalls(host()),
                                                 fixture_.menu_session(), MenuKeyMode::vertical());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), kMenuSessionEndedText);

    fixture_.show_menu("s1", kMenuGeneration + 1);
    arm(MenuKeyMode::vertical(), fixture_.menu_session("s1", kMenuGeneration + 1));
    EXPECT_TRUE(press(kMenuVkDown));
    EXPECT_EQ(drain(), std::vector<std::string>{"ArrowDown+"});
}

TEST_F(MenuKeyboard, AnEscapeAfterTheKeyboardPartWentIsLeftToTheHostsOwnEscapeStep) {
    fixture_.bring_to_front(kMenuOtherApp);
    fixture_.bring_to_front(kMenuEditor);
    ASSERT_FALSE(press(kMenuVkDown));
    ASSERT_FALSE(has_keyboard_part());
    const auto capture = [&](std::uint32_t key, LowLevelKeyEvent event = {}) {
        event.virtual_key = key;
        event.down = true;
        auto state = host().state->lock();
        return capture_menu_key_down(menu_keyboard_handles(host()), *state, event,
                                     host().platform->windows->foreground_window(), false);
    };
    // The menu is still open: its Escape closes it (the router's Escape step), where passing it
    // on would leave the menu open and hand the key to the application.
    EXPECT_EQ(capture(kMenuVkEscape), MenuKeyCapture::NotMenu);
    // The other keys, and an Escape with a modifier, stay the application's.
    EXPECT_EQ(capture(kMenuVkDown), MenuKeyCapture::Pass);
    EXPECT_EQ(capture(kMenuVkEscape, {.shift = true}), MenuKeyCapture::Pass);
    EXPECT_TRUE(drain().empty());
}

TEST_F(MenuKeyboard, AForegroundChangeInvalidatesQueuedKeysEvenWhenTheWindowComesBack) {
    EXPECT_TRUE(press(kMenuVkDown));
    fixture_.bring_to_front(kMenuOtherApp);
    fixture_.bring_to_front(kMenuEditor);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(has_keyboard_part());
}

TEST_F(MenuKeyboard, ArmingRefusesWhileAnotherApplicationIsInFrontOrTheKeysAreTaken) {
    test::MenuTestHost t;
    t.bring_to_front(kMenuOtherApp);
    EXPECT_FALSE(arm_menu_keyboard_session(HostSuperMenuCalls(t.host()), t.menu_session(),
                                           MenuKeyMode::vertical()));
    t.bring_to_front(kMenuWindow);
    t.host().quick_paste->lock()->visible = true;
    EXPECT_FALSE(arm_menu_keyboard_session(HostSuperMenuCalls(t.host()), t.menu_session(),
                                           MenuKeyMode::vertical()));
    t.host().quick_paste->lock()->visible = false;
    EXPECT_TRUE(arm_menu_keyboard_session(HostSuperMenuCalls(t.host()), t.menu_session(),
                                          MenuKeyMode::vertical()));
}

TEST_F(MenuKeyboard, ARefusedDeliveryDropsTheRestOfTheQueue) {
    EXPECT_TRUE(press(kMenuVkDown));
    EXPECT_TRUE(press(kMenuVkUp));
    const std::uint64_t before = generation();
    host().quick_paste->lock()->visible = true;

    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(generation(), before + 1);
    EXPECT_FALSE(has_keyboard_part());
}

TEST_F(MenuKeyboard, NothingIsDeliveredWhileAnInputResetIsPending) {
    EXPECT_TRUE(press(kMenuVkDown));
    host().input_busy->store(true);
    EXPECT_TRUE(drain().empty());
}

TEST_F(MenuKeyboard, NoKeyIsTakenForAMenuThatIsNotTheCurrentOne) {
    fixture_.host().services->super_menu->lock()->super_menu_open = false;
    auto state = host().state->lock();
    EXPECT_EQ(
        capture_menu_key_down(menu_keyboard_handles(host()), *state,
                              LowLevelKeyEvent{.virtual_key = kMenuVkDown}, kMenuEditor, false),
        MenuKeyCapture::NotMenu);
}

TEST(MenuKeyboardState, ClearingForgetsTheArmedSessionResettingKeepsIt) {
    MenuKeyboardState state;
    state.armed = MenuSession{};
    state.keyboard = MenuKeyboardPart{};
    state.queue.push_back(QueuedMenuKey{});

    reset_menu_keyboard(state);
    EXPECT_EQ(state.generation, 1U);
    EXPECT_TRUE(state.armed.has_value());
    EXPECT_FALSE(state.keyboard.has_value());
    EXPECT_TRUE(state.queue.empty());

    clear_menu_session(state);
    EXPECT_EQ(state.generation, 2U);
    EXPECT_FALSE(state.armed.has_value());
}

}  // namespace
}  // namespace qm
