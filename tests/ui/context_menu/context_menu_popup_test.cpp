// The context-menu popup over a host on the simulated desktop, offscreen: an open installs the
// menu armed for the requester's route, registers the popup as the route's window and queues
// its placement under the route's guard; a click hands (route, id) over after its dispatch; a
// hidden popup delivers nothing; a second open replaces the menu in place; failures answer with
// their texts and leave the shown menu alone; a placement overtaken by the loss of the route is
// dropped; a window that went is replaced on the next open.
// No compositing manager runs offscreen: every menu is the opaque card alone, without the
// translucent margin.
#include "ui/context_menu/context_menu_popup.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "tests/support/host_state_access.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/context_menu/context_menu_test_support.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/native/native_tasks.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using namespace context_menu_test;
using Line = ContextMenuLine;

constexpr std::uint64_t kRoute = 41;

struct Choice {
    std::uint64_t route = 0;
    std::string id;
    bool operator==(const Choice&) const = default;
};

std::vector<Line> small_menu() {
    return {Line::action("Paste", "paste", false, true),
            Line::action("Copy", "copy-only", false, true), Line::separator(),
            Line::action("Delete", "delete", true, false)};
}

class ContextMenuPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.centered_size = {400, 500};
        options.show = false;
        options.focus = false;
        auto owner = app_.open_window<OwnerView>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<OwnerView>([](uikit::Context<OwnerView>&) { return OwnerView{}; });
        });
        ASSERT_TRUE(owner.has_value());
        owner_ = host_window_handle(*app_.window_registry().find(owner->window_id()));
        test::set_history_window_handle(host_.host, owner_);
        host_.own_route(kRoute);
    }

    ContextMenuChoice recorder() {
        return [this](std::uint64_t route, std::string id, uikit::App& app) {
            choices_.push_back({route, std::move(id)});
            if (on_choice_)
                on_choice_(app);
        };
    }
    Expected<void, std::string> open(std::vector<Line> lines, std::int32_t x = 600,
                                     std::int32_t y = 400, std::uint64_t route = kRoute,
                                     std::optional<ContextMenuChoice> choose = std::nullopt) {
        return open_context_menu_popup(slot_, core_context_menu_host(host_.host), owner_, route, x,
                                       y, std::move(lines), token_palette(), false,
                                       choose ? std::move(*choose) : recorder(), app_);
    }

    uikit::Window& popup() {
        uikit::Window* window =
            slot_.window ? app_.window_registry().find(slot_.window->window_id()) : nullptr;
        EXPECT_NE(window, nullptr);
        return *window;
    }
    const ContextMenuPopup& view() {
        auto entity = slot_.view.upgrade();
        EXPECT_TRUE(entity.has_value());
        return entity->read(app_);
    }
    void run_tasks() { EXPECT_TRUE(app_.foreground().run_until_idle()); }
    // Draws the popup and clicks the middle of the element `id`.
    void click_entry(const std::string& id) {
        uikit::Window& window = popup();
        window.draw(app_);
        const auto found = find_element(window.inspect(), id);
        ASSERT_TRUE(found.has_value()) << id;
        click(window, app_, found->bounds.center());
    }

    PopupHost host_;
    uikit::App app_;
    WindowHandle owner_ = 0;
    ContextMenuSlot slot_;
    std::vector<Choice> choices_;
    std::function<void(uikit::App&)> on_choice_;
};

TEST_F(ContextMenuPopupTest, OpensArmedAndRegistersItsWindowWithTheRoute) {
    ASSERT_TRUE(open(small_menu(), 300, 200));
    ASSERT_TRUE(slot_.window.has_value());
    EXPECT_TRUE(context_menu_popup_shown(slot_, app_));
    EXPECT_EQ(view().armed_route, kRoute);
    EXPECT_EQ(view().entries.size(), 3u);
    EXPECT_FLOAT_EQ(view().card_width, 312);
    EXPECT_FALSE(view().scrolls);
    EXPECT_FALSE(view().dark);
    EXPECT_EQ(view().palette, token_palette());
    EXPECT_EQ(host_.route_window(), host_window_handle(popup()));
    const uikit::NativeWindowState state = popup().native().state();
    EXPECT_TRUE(state.no_activate);
    EXPECT_TRUE(state.topmost);
    EXPECT_FALSE(state.visible);
    // The placement waits for the native queue: the card's corner on the anchor, the window
    // 16 px larger than the card (chips 28 + separator 7 + item 26 + 12 + 2 gaps = 75).
    EXPECT_TRUE(native_window_has_pending_tasks(popup()).value_or(false));
    run_tasks();
    EXPECT_EQ(popup().native().physical_bounds(), (uikit::PhysicalBounds{300, 200, 312, 75}));
    // The guard current before the open is back.
    EXPECT_EQ(current_native_task_guard(app_), nullptr);
}

TEST_F(ContextMenuPopupTest, AClickHandsRouteAndIdOverAfterItsDispatch) {
    ASSERT_TRUE(open(small_menu(), 300, 200));
    // What a requester does with a choice: hide the popup (an update of the popup's own view,
    // which would abort inside the click's dispatch) and run the action.
    std::vector<bool> popup_busy;
    on_choice_ = [&](uikit::App& app) {
        popup_busy.push_back(app.is_updating(slot_.view.id()));
        hide_context_menu_popup(slot_, app);
    };
    click_entry("context-menu-card/context-menu-group.0/copy-only");
    EXPECT_EQ(choices_, (std::vector<Choice>{{kRoute, "copy-only"}}));
    EXPECT_EQ(popup_busy, (std::vector<bool>{false}));
    EXPECT_FALSE(context_menu_popup_shown(slot_, app_));
    EXPECT_EQ(view().armed_route, 0u);

    // The popup is disarmed: further clicks, before and after the hide ran, deliver nothing.
    click_entry("context-menu-card/delete");
    run_tasks();
    click_entry("context-menu-card/delete");
    run_tasks();
    EXPECT_EQ(choices_.size(), 1u);
}

TEST_F(ContextMenuPopupTest, TheKeyboardSelectsDrawsAndChoosesAnEntry) {
    // Nothing shown yet: the keys do nothing.
    EXPECT_FALSE(step_context_menu_popup(slot_, ContextMenuStep::Down, app_));
    EXPECT_FALSE(choose_context_menu_popup_selection(slot_, app_));
    ASSERT_TRUE(open(small_menu(), 300, 200));
    EXPECT_EQ(context_menu_popup_selected(slot_, app_), std::nullopt);
    // Enter with nothing selected chooses nothing.
    EXPECT_FALSE(choose_context_menu_popup_selection(slot_, app_));

    // The chips first, then the item below the separator, and round again.
    const auto down = [&] {
        EXPECT_TRUE(step_context_menu_popup(slot_, ContextMenuStep::Down, app_));
        return context_menu_popup_selected(slot_, app_);
    };
    EXPECT_EQ(down(), "paste");
    EXPECT_EQ(down(), "copy-only");
    EXPECT_EQ(down(), "delete");
    EXPECT_EQ(down(), "paste");
    // The selected entry is drawn lit as under the pointer.
    const auto delete_background = [&] {
        uikit::Window& window = popup();
        window.draw(app_);
        const auto found = find_element(window.inspect(), "context-menu-card/delete");
        EXPECT_TRUE(found.has_value());
        return found ? found->background : std::nullopt;
    };
    EXPECT_FALSE(delete_background().has_value());
    ASSERT_TRUE(step_context_menu_popup(slot_, ContextMenuStep::End, app_));
    EXPECT_EQ(context_menu_popup_selected(slot_, app_), "delete");
    EXPECT_EQ(delete_background().transform(uikit::to_rgba8),
              context_menu_test::rgba8(token_palette().light.tab_active));

    // Enter hands the selected entry over as a click would.
    ASSERT_TRUE(choose_context_menu_popup_selection(slot_, app_));
    run_tasks();
    EXPECT_EQ(choices_, (std::vector<Choice>{{kRoute, "delete"}}));

    // A hidden menu takes no keys, and the next menu starts with nothing selected.
    hide_context_menu_popup(slot_, app_);
    EXPECT_FALSE(step_context_menu_popup(slot_, ContextMenuStep::Down, app_));
    EXPECT_FALSE(choose_context_menu_popup_selection(slot_, app_));
    ASSERT_TRUE(open(small_menu(), 300, 200));
    EXPECT_EQ(context_menu_popup_selected(slot_, app_), std::nullopt);
}

TEST_F(ContextMenuPopupTest, HidingDisarmsAndHidesButKeepsTheWindow) {
    hide_context_menu_popup(slot_, app_);  // no window yet: nothing
    EXPECT_FALSE(context_menu_popup_shown(slot_, app_));
    ASSERT_TRUE(open(small_menu(), 300, 200));
    run_tasks();
    const uikit::WindowId first = slot_.window->window_id();

    hide_context_menu_popup(slot_, app_);
    EXPECT_FALSE(context_menu_popup_shown(slot_, app_));
    EXPECT_EQ(view().armed_route, 0u);
    ASSERT_TRUE(native_window_has_pending_tasks(popup()).value_or(false));
    run_tasks();
    EXPECT_FALSE(native_window_has_pending_tasks(popup()).value_or(true));
    click_entry("context-menu-card/delete");
    run_tasks();
    EXPECT_TRUE(choices_.empty());

    // The next open reuses the window and arms it again.
    ASSERT_TRUE(open(small_menu(), 300, 200));
    EXPECT_EQ(slot_.window->window_id(), first);
    EXPECT_TRUE(context_menu_popup_shown(slot_, app_));
    click_entry("context-menu-card/delete");
    EXPECT_EQ(choices_, (std::vector<Choice>{{kRoute, "delete"}}));
}

TEST_F(ContextMenuPopupTest, ASecondOpenReplacesTheMenuInPlace) {
    std::vector<Choice> first_choices;
    ASSERT_TRUE(
        open(small_menu(), 300, 200, kRoute, [&](std::uint64_t route, std::string id, uikit::App&) {
            first_choices.push_back({route, std::move(id)});
        }));
    run_tasks();
    const uikit::WindowId first = slot_.window->window_id();

    // Another row's menu under a new route token, while the first is still shown.
    host_.own_route(kRoute + 1);
    const std::string wide = repeat("w", 40);
    ASSERT_TRUE(open({Line::action(wide, "reveal-folder", false, false),
                      Line::action("Edit", "edit", false, false)},
                     100, 120, kRoute + 1));
    EXPECT_EQ(slot_.window->window_id(), first);
    EXPECT_EQ(view().armed_route, kRoute + 1);
    EXPECT_FLOAT_EQ(view().card_width, 420);
    EXPECT_EQ(host_.route_window(), host_window_handle(popup()));
    run_tasks();
    // 12 + 1 gap + the wide label on two lines (44) + 26 = 83, below the least 72.
    EXPECT_EQ(popup().native().physical_bounds(), (uikit::PhysicalBounds{100, 120, 420, 83}));
    popup().draw(app_);
    const auto drawn = popup().inspect();
    EXPECT_TRUE(find_element(drawn, "context-menu-card/reveal-folder").has_value());
    EXPECT_FALSE(find_element(drawn, "context-menu-card/delete").has_value());

    click_entry("context-menu-card/edit");
    EXPECT_TRUE(first_choices.empty());
    EXPECT_EQ(choices_, (std::vector<Choice>{{kRoute + 1, "edit"}}));
}

TEST_F(ContextMenuPopupTest, FailuresAnswerWithTheirTextAndKeepTheShownMenu) {
    struct Case {
        const char* name;
        UiLanguageCode language;
        std::function<void(PopupHost&)> arrange;
        std::uint64_t route;
        const char* text;
    };
    const Case cases[] = {
        {"no route owner", UiLanguageCode::English, [](PopupHost& h) { h.drop_route(); }, kRoute,
         "The menu has closed."},
        {"another route owner", UiLanguageCode::English, [](PopupHost& h) { h.own_route(99); },
         kRoute, "The menu has closed."},
        {"route id 0", UiLanguageCode::English, [](PopupHost& h) { h.own_route(0); }, 0,
         "The menu has closed."},
        {"in Chinese", UiLanguageCode::Chinese, [](PopupHost& h) { h.drop_route(); }, kRoute,
         "菜单已关闭。"},
        {"no monitor", UiLanguageCode::English,
         [](PopupHost& h) { h.desktop.display().set_monitors({}); }, kRoute,
         "Could not determine the menu's monitor."},
        {"no monitor in Chinese", UiLanguageCode::Chinese,
         [](PopupHost& h) { h.desktop.display().set_monitors({}); }, kRoute,
         "无法确定菜单所在屏幕。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedProcessLanguage language(c.language);
        PopupHost host;
        test::set_history_window_handle(host.host, owner_);
        host.own_route(kRoute);
        ContextMenuSlot slot;
        const auto open_on = [&](std::vector<Line> lines, std::uint64_t route) {
            return open_context_menu_popup(slot, core_context_menu_host(host.host), owner_, route,
                                           300, 200, std::move(lines), token_palette(), false,
                                           recorder(), app_);
        };
        ASSERT_TRUE(open_on(small_menu(), kRoute));
        app_.foreground().run_until_idle();
        const auto shown = slot.view.upgrade();
        ASSERT_TRUE(shown.has_value());
        const std::vector<ContextMenuEntry> before = shown->read(app_).entries;

        c.arrange(host);
        const auto failed = open_on({Line::action("Other", "edit", false, false)}, c.route);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), c.text);
        EXPECT_EQ(shown->read(app_).entries, before);
        EXPECT_EQ(shown->read(app_).armed_route, kRoute);
        EXPECT_EQ(current_native_task_guard(app_), nullptr);
        // Nothing was queued for the window.
        uikit::Window& window = *app_.window_registry().find(slot.window->window_id());
        EXPECT_FALSE(native_window_has_pending_tasks(window).value_or(true));

        // A first open that fails makes no window at all.
        ContextMenuSlot fresh;
        EXPECT_FALSE(open_context_menu_popup(fresh, core_context_menu_host(host.host), owner_,
                                             c.route, 300, 200, small_menu(), token_palette(),
                                             false, recorder(), app_));
        EXPECT_FALSE(fresh.window.has_value());
        app_.window_registry().remove(slot.window->window_id());
    }
}

TEST_F(ContextMenuPopupTest, APlacementOvertakenByTheLossOfTheRouteIsDropped) {
    ASSERT_TRUE(open(small_menu(), 300, 200));
    const uikit::PhysicalBounds unplaced = popup().native().physical_bounds();
    host_.own_route(kRoute + 7);  // another menu of the requester took the route meanwhile
    run_tasks();
    EXPECT_EQ(popup().native().physical_bounds(), unplaced);
    EXPECT_EQ(take_native_task_error(popup()).value_or(std::nullopt), std::nullopt);

    // The check chains onto the guard current at the open: when that one fails, so does it.
    host_.own_route(kRoute);
    bool outer_holds = true;
    const NativeTaskGuardRef outer = NativeTaskGuard::make([&] { return outer_holds; }, nullptr);
    const NativeTaskGuardRef previous = push_native_task_guard(app_, outer);
    ASSERT_TRUE(open(small_menu(), 500, 300));
    EXPECT_EQ(current_native_task_guard(app_), outer);
    restore_native_app_context(app_, previous);
    outer_holds = false;
    run_tasks();
    EXPECT_EQ(popup().native().physical_bounds(), unplaced);

    // Kept, the route lets the placement through.
    outer_holds = true;
    ASSERT_TRUE(open(small_menu(), 300, 200));
    run_tasks();
    EXPECT_EQ(popup().native().physical_bounds(), (uikit::PhysicalBounds{300, 200, 312, 75}));
}

TEST_F(ContextMenuPopupTest, AMenuTallerThanTheWorkAreaGetsItsHeightAndScrolls) {
    host_.desktop.display().set_monitors({platform::sim_monitor({0, 0, 800, 500})});
    std::vector<Line> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back(
            Line::action("Entry " + std::to_string(i), "e" + std::to_string(i), false, false));
    ASSERT_TRUE(open(std::move(lines), 300, 200));
    EXPECT_TRUE(view().scrolls);
    run_tasks();
    EXPECT_EQ(popup().native().physical_bounds(), (uikit::PhysicalBounds{300, 0, 312, 500}));
    popup().draw(app_);
    const auto card = find_element(popup().inspect(), "context-menu-card");
    ASSERT_TRUE(card.has_value());
    EXPECT_FLOAT_EQ(card->bounds.size.height, 500);

    // Scrolled down, then opened again for another row: the new menu starts at its top.
    const auto top_of_first = [&] {
        popup().draw(app_);
        const auto first = find_element(popup().inspect(), "context-menu-card/e0");
        EXPECT_TRUE(first.has_value());
        return first ? first->bounds.top() : 0.0f;
    };
    EXPECT_FLOAT_EQ(top_of_first(), 6);
    popup().dispatch_input(
        uikit::ScrollWheelEvent{
            card->bounds.center(), {uikit::ScrollDelta::Kind::Pixels, {0, -200}}, {}},
        app_);
    EXPECT_FLOAT_EQ(top_of_first(), 6 - 200);
    std::vector<Line> again;
    for (int i = 0; i < 30; ++i)
        again.push_back(
            Line::action("Entry " + std::to_string(i), "e" + std::to_string(i), false, false));
    ASSERT_TRUE(open(std::move(again), 300, 200));
    EXPECT_FLOAT_EQ(top_of_first(), 6);
}

TEST_F(ContextMenuPopupTest, AWindowThatWentIsReplacedOnTheNextOpen) {
    ASSERT_TRUE(open(small_menu(), 300, 200));
    const uikit::WindowId gone = slot_.window->window_id();
    app_.window_registry().remove(gone);
    EXPECT_FALSE(context_menu_popup_shown(slot_, app_));
    hide_context_menu_popup(slot_, app_);  // ignored

    const auto failed = open(small_menu(), 300, 200);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "window not found");
    EXPECT_FALSE(slot_.window.has_value());

    ASSERT_TRUE(open(small_menu(), 300, 200));
    EXPECT_NE(slot_.window->window_id(), gone);
    EXPECT_TRUE(context_menu_popup_shown(slot_, app_));
    click_entry("context-menu-card/delete");
    EXPECT_EQ(choices_, (std::vector<Choice>{{kRoute, "delete"}}));
}

}  // namespace
}  // namespace qm
