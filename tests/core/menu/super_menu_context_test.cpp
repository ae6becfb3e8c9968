// The super menu's context: the flags it publishes for code that must not wait for its lock, and
// the steps the input router and the drag take on the menu's state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/menu/super_menu_context.h"
#include "core/menu/super_menu_state_record.h"

namespace qm {
namespace {

void show(const SuperMenuContext& menu, const std::string& session_id) {
    const SuperMenuAccess state = menu.lock();
    state->super_menu_open = true;
    state->menu_open = true;
    state->super_menu_session_id = session_id;
    state->super_menu.session = Json{{"sessionId", session_id}};
    state->super_menu.transition = "show";
    state->super_menu.work_area = MenuWorkArea{0.0, 0.0, 800.0, 600.0};
    state->super_menu.dpi_scale_x = 1.5;
    state->menu_keyboard.keyboard = MenuKeyboardPart{};
    state->menu_keyboard.queue.push_back(QueuedMenuKey{});
}

TEST(SuperMenuContext, TheFlagsAreReadWithoutTheLockAndFollowEachRelease) {
    const SuperMenuContext menu;
    EXPECT_FALSE(super_menu_shown(menu));
    EXPECT_FALSE(any_menu_open(menu));
    {
        const SuperMenuAccess held = menu.lock();
        held->menu_open = true;
        // Read while this thread holds the lock, as a hook callback does inside another holder.
        EXPECT_FALSE(any_menu_open(menu));
    }
    EXPECT_TRUE(any_menu_open(menu));
    EXPECT_FALSE(super_menu_shown(menu));

    show(menu, "s1");
    EXPECT_TRUE(super_menu_shown(menu));
    close_super_menu_record(menu);
    EXPECT_FALSE(super_menu_shown(menu));
    EXPECT_FALSE(any_menu_open(menu));
}

TEST(SuperMenuContext, ClosingDropsTheSessionItsKeysAndMovesBothGenerationsOn) {
    const SuperMenuContext menu;
    show(menu, "s1");
    const std::uint64_t keyboard_generation = menu.lock()->menu_keyboard.generation;
    close_super_menu_record(menu);

    const SuperMenuAccess state = menu.lock();
    EXPECT_FALSE(state->super_menu_session_id);
    EXPECT_EQ(state->menu_generation, 1u);
    EXPECT_EQ(state->super_menu.generation, 1);
    EXPECT_FALSE(state->super_menu.session);
    EXPECT_EQ(state->super_menu.transition, "close");
    EXPECT_FALSE(state->super_menu.work_area);
    EXPECT_EQ(state->super_menu.dpi_scale_x, 1.0);
    EXPECT_TRUE(state->menu_keyboard.queue.empty());
    EXPECT_FALSE(state->menu_keyboard.keyboard);
    EXPECT_EQ(state->menu_keyboard.generation, keyboard_generation + 1);
}

TEST(SuperMenuContext, ARoutedEndRecordsTheShownSessionAndLeavesItsCloseToTheCaller) {
    const SuperMenuContext menu;
    std::vector<std::string> woken;
    menu.lock()->ui_wake = [&woken] { woken.push_back("wake"); };
    show(menu, "s7");

    EXPECT_TRUE(end_routed_menu_session(menu));
    {
        const SuperMenuAccess state = menu.lock();
        EXPECT_EQ(state->ended_menu_sessions, std::vector<std::string>{"s7"});
        EXPECT_TRUE(state->super_menu_open);
        EXPECT_EQ(state->menu_generation, 0u);
    }
    EXPECT_EQ(woken.size(), 1u);

    // Another menu open, no super menu shown: it is closed here and nothing is recorded.
    close_super_menu_record(menu);
    menu.lock()->menu_open = true;
    EXPECT_FALSE(end_routed_menu_session(menu));
    const SuperMenuAccess state = menu.lock();
    EXPECT_FALSE(state->menu_open);
    EXPECT_EQ(state->menu_generation, 2u);
    EXPECT_EQ(state->ended_menu_sessions.size(), 1u);
    EXPECT_EQ(woken.size(), 1u);
}

TEST(SuperMenuContext, TheWorkAreaIsTheShownMenusOnly) {
    const SuperMenuContext menu;
    menu.lock()->super_menu.work_area = MenuWorkArea{1.0, 2.0, 3.0, 4.0};
    EXPECT_FALSE(shown_super_menu_work_area(menu));
    menu.lock()->super_menu_open = true;
    EXPECT_EQ(shown_super_menu_work_area(menu), (MenuWorkArea{1.0, 2.0, 3.0, 4.0}));
}

TEST(SuperMenuContext, ADragDropsTheQueuedKeysAndTheKeyModeGoesWithTheKeyboardPart) {
    const SuperMenuContext menu;
    show(menu, "s1");
    EXPECT_TRUE(super_menu_key_mode(menu));
    forget_menu_for_drag(menu);
    EXPECT_FALSE(super_menu_key_mode(menu));
    const SuperMenuAccess state = menu.lock();
    EXPECT_EQ(state->menu_generation, 1u);
    EXPECT_TRUE(state->menu_keyboard.queue.empty());
    EXPECT_TRUE(state->super_menu_open);
}

TEST(SuperMenuContext, TheGenerationWrapsLikeA32BitCounter) {
    EXPECT_EQ(next_super_menu_generation(0), 1);
    EXPECT_EQ(next_super_menu_generation(-1), 0);
    EXPECT_EQ(next_super_menu_generation(std::numeric_limits<std::int32_t>::max()),
              std::numeric_limits<std::int32_t>::min());
}

TEST(SuperMenuContext, AClickBesideTheDrawnPanelsClosesTheMenuAndOneOnThemDoesNot) {
    using namespace std::chrono_literals;
    const SuperMenuContext menu;
    const auto t0 = std::chrono::steady_clock::now();
    const auto closes = [&](MenuPointerButton button, std::int32_t x, std::int32_t y,
                            std::chrono::milliseconds at) {
        return super_menu_click_closes(menu, button, x, y, t0 + at);
    };
    show(menu, "s1");
    // No panels known yet (nothing drawn): no click counts as outside.
    EXPECT_FALSE(closes(MenuPointerButton::RightDown, 5, 5, 0ms));
    set_super_menu_panels(menu, "other", {MenuPanelRect{100, 100, 200, 50}});
    EXPECT_FALSE(closes(MenuPointerButton::RightDown, 5, 5, 0ms));
    set_super_menu_panels(menu, "s1",
                          {MenuPanelRect{100, 100, 200, 50}, MenuPanelRect{100, 160, 80, 300}});

    // A release whose press came before the menu showed (the click that opened it).
    EXPECT_FALSE(closes(MenuPointerButton::LeftUp, 5, 5, 0ms));
    struct Case {
        const char* what;
        std::pair<std::int32_t, std::int32_t> press;
        std::pair<std::int32_t, std::int32_t> release;
        std::chrono::milliseconds held;
        bool closes;
    };
    const Case cases[] = {
        {"beside", {5, 5}, {6, 6}, 10ms, true},
        {"in the gap between two panels", {200, 155}, {200, 155}, 10ms, true},
        {"on a panel", {150, 120}, {150, 120}, 10ms, false},
        {"on the second panel's last pixel", {179, 459}, {179, 459}, 10ms, false},
        {"a quick press on a panel released beside", {150, 120}, {5, 5}, 100ms, false},
        {"a long press on a panel released beside", {150, 120}, {5, 5}, 900ms, true},
        {"pressed beside, released on a panel", {5, 5}, {150, 120}, 10ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(closes(MenuPointerButton::LeftDown, c.press.first, c.press.second, 0ms));
        EXPECT_EQ(closes(MenuPointerButton::LeftUp, c.release.first, c.release.second, c.held),
                  c.closes);
    }
    EXPECT_TRUE(closes(MenuPointerButton::RightDown, 5, 5, 0ms));
    EXPECT_FALSE(closes(MenuPointerButton::RightDown, 150, 120, 0ms));

    // Closed, the menu forgets its panels.
    close_super_menu_record(menu);
    show(menu, "s1");
    EXPECT_FALSE(closes(MenuPointerButton::RightDown, 5, 5, 0ms));
}

}  // namespace
}  // namespace qm
