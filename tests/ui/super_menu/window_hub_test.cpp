// The window hub: which nodes are windows, which cards show, the selection with the wheel and
// the arrow keys, the background load of the selected window's actions and the cards' pictures
// (and when its answer is dropped), clicks on side and selected cards, the opacity slider's drag
// down to the desktop window, and the hub as drawn, over a host with the program's own menu
// service on the simulated desktop.
#include "ui/app/window_hosts/core_super_menu_window_host.h"
#include "ui/super_menu/window_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/menu/service/window_actions/host_super_menu_requests.h"
#include "core/menu/service/super_menu_state.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/super_menu/window_hub_test_host.h"
#include "ui/super_menu/node_values.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {
namespace {

using test::HubDesktopWindow;
using test::WindowHubTestHost;

TEST(WindowHubEntries, WindowNodesOfTheFirstColumnOnly) {
    const std::uint64_t big = std::uint64_t{1} << 63;
    struct Case {
        const char* name;
        Json node;
        bool entry;
    };
    const Case cases[] = {
        {"role window without a handle", Json{{"role", "window"}}, true},
        {"handle", Json{{"role", "x"}, {"payload", {{"windowHandle", 5}}}}, true},
        {"negative handle", Json{{"payload", {{"windowHandle", -3}}}}, true},
        {"zero handle", Json{{"role", nullptr}, {"payload", {{"windowHandle", 0}}}}, false},
        {"float handle", Json{{"payload", {{"windowHandle", 2.0}}}}, false},
        {"handle past the signed range", Json{{"payload", {{"windowHandle", big}}}}, false},
        {"text handle", Json{{"payload", {{"windowHandle", "5"}}}}, false},
        {"role in capitals", Json{{"role", "Window"}}, false},
        {"window group", Json{{"role", "window-group"}}, false},
        {"not an object", Json::array({1}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_window_hub_entry(c.node), c.entry) << c.name;
    }

    std::vector<MenuColumn> columns;
    EXPECT_TRUE(collect_window_hub_entries(columns).empty());
    columns.push_back(build_menu_column(
        "", kMenuChildrenMode,
        Json{{"items",
              {Json{{"id", "a"}, {"role", "window"}}, Json{{"id", "sep"}, {"kind", "Separator"}},
               Json{{"id", "b"}, {"payload", {{"windowHandle", 7}}}}}}},
        0));
    columns.push_back(build_menu_column(
        "a", kMenuChildrenMode, Json{{"items", {Json{{"id", "c"}, {"role", "window"}}}}}, 0));
    const std::vector<Json> entries = collect_window_hub_entries(columns);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["id"], "a");
    EXPECT_EQ(entries[1]["id"], "b");
}

TEST(WindowHubSlots, CardsAroundTheSelection) {
    struct Case {
        std::size_t count;
        std::size_t selection;
        std::vector<HubSlot> slots;
    };
    const std::vector<Case> cases{
        {0, 0, {}},
        {1, 0, {{0, 0}}},
        {2, 0, {{0, 0}, {1, 1}}},
        {4, 0, {{3, -1}, {0, 0}, {1, 1}, {2, 2}}},
        {6, 2, {{0, -2}, {1, -1}, {2, 0}, {3, 1}, {4, 2}, {5, 3}}},
        {10, 0, {{7, -3}, {8, -2}, {9, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {10, 9, {{6, -3}, {7, -2}, {8, -1}, {9, 0}, {0, 1}, {1, 2}, {2, 3}}},
        // A selection past the end is taken modulo the count.
        {3, 4, {{0, -1}, {1, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_hub_slots(c.count, c.selection), c.slots)
            << c.count << " windows, selection " << c.selection;
    }
}

TEST(WindowHubSlots, WheelUpSelectsThePreviousWindowAndZeroTheNext) {
    EXPECT_EQ(window_hub_wheel_step(20), -1);
    EXPECT_EQ(window_hub_wheel_step(0.5F), -1);
    EXPECT_EQ(window_hub_wheel_step(0), 1);
    EXPECT_EQ(window_hub_wheel_step(-60), 1);
}

// ----- Over the host's menu service

std::vector<HubDesktopWindow> more_windows(std::size_t count) {
    std::vector<HubDesktopWindow> windows;
    for (std::size_t i = 0; i < count; ++i) {
        windows.push_back(
            {static_cast<WindowHandle>(0x300 + i), "XTerm", "term " + std::to_string(i + 1)});
    }
    return windows;
}

std::vector<std::string> entry_ids(const SuperMenuView& view) {
    std::vector<std::string> ids;
    for (const Json& entry : collect_window_hub_entries(view.columns)) {
        ids.push_back(menu_node_id(entry));
    }
    return ids;
}

const Json* action_of(const SuperMenuView& view, std::string_view role) {
    for (const Json& node : view.hub.hub_actions) {
        if (menu_node_text(node, "role") == role) {
            return &node;
        }
    }
    return nullptr;
}

TEST(WindowHubLoad, OpeningLoadsTheFirstWindowsActionsAndTheVisibleCardsPictures) {
    WindowHubTestHost t(more_windows(9));
    t.open_menu();
    ASSERT_EQ(t.view().category, MenuCategory::Window);
    ASSERT_GE(entry_ids(t.view()).size(), 10u);
    EXPECT_EQ(t.view().core.hub_selection, 0u);
    ASSERT_TRUE(t.wait_for_hub_load());

    const SuperMenuView& view = t.view();
    EXPECT_EQ(super_menu_status(view), "");
    ASSERT_NE(action_of(view, "window-opacity"), nullptr);
    EXPECT_NE(action_of(view, "window-close"), nullptr);
    // Seven cards were visible; each of their windows draws, so each has a picture.
    const std::vector<Json> entries = collect_window_hub_entries(view.columns);
    EXPECT_EQ(view.hub.hub_thumbnails.size(), 7u);
    for (const HubSlot& slot : window_hub_slots(entries.size(), 0)) {
        EXPECT_TRUE(view.hub.hub_thumbnails.contains(menu_node_id(entries[slot.entry])))
            << slot.entry;
    }
}

TEST(WindowHubLoad, StepsWrapAroundAndEachSelectionReloads) {
    WindowHubTestHost t(more_windows(4));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const std::size_t count = entry_ids(t.view()).size();
    ASSERT_EQ(count, 5u);

    struct Step {
        int step;
        std::size_t selection;
    };
    const Step steps[] = {{-1, 4}, {1, 0}, {1, 1}, {1, 2}, {-1, 1}};
    for (const Step& s : steps) {
        t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
            step_hub_selection(view, s.step, cx);
            EXPECT_EQ(view.core.hub_selection, s.selection);
            EXPECT_TRUE(view.hub.hub_actions.empty());
        });
        ASSERT_TRUE(t.wait_for_hub_load());
        const SuperMenuView& view = t.view();
        const Json* opacity = action_of(view, "window-opacity");
        ASSERT_NE(opacity, nullptr);
        // The actions are the selected window's own.
        EXPECT_EQ(menu_node_window_handle(*opacity),
                  menu_node_window_handle(collect_window_hub_entries(view.columns)[s.selection]));
    }
}

TEST(WindowHubLoad, OneWindowStaysSelectedAndReloads) {
    WindowHubTestHost t;
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    ASSERT_EQ(entry_ids(t.view()).size(), 1u);
    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        step_hub_selection(view, -1, cx);
        EXPECT_EQ(view.core.hub_selection, 0u);
        EXPECT_TRUE(view.hub.hub_load_task.has_value());
    });
    ASSERT_TRUE(t.wait_for_hub_load());
    EXPECT_NE(action_of(t.view(), "window-opacity"), nullptr);
}

TEST(WindowHubLoad, AnswersForAnotherCategoryOrSelectionOrAfterAResetAreDropped) {
    struct Case {
        const char* name;
        std::function<void(SuperMenuView&)> meanwhile;
    };
    const Case cases[] = {
        {"another category", [](SuperMenuView& view) { view.category = MenuCategory::File; }},
        {"another selected node", [](SuperMenuView& view) { view.core.hub_selection = 1; }},
        {"selection past the end", [](SuperMenuView& view) { view.core.hub_selection = 9; }},
        {"a reset under the same session", [](SuperMenuView& view) { ++view.reset_generation; }},
    };
    for (const Case& c : cases) {
        WindowHubTestHost t(more_windows(2));
        t.open_menu();
        t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
            view.core.message = "before";
            c.meanwhile(view);
        });
        ASSERT_TRUE(t.wait_for_hub_load()) << c.name;
        const SuperMenuView& view = t.view();
        EXPECT_TRUE(view.hub.hub_actions.empty()) << c.name;
        EXPECT_TRUE(view.hub.hub_thumbnails.empty()) << c.name;
        EXPECT_EQ(view.core.message, "before") << c.name;
    }
}

TEST(WindowHubLoad, TheSessionEndingBeforeTheLoadAnswersNothing) {
    WindowHubTestHost t(more_windows(2));
    t.open_menu();
    const SuperMenuSessionRef session = *t.view().core.session;
    const std::vector<Json> entries = collect_window_hub_entries(t.view().columns);
    const auto ended = [&] {
        const SuperMenuAccess menu_state = t.host.services->super_menu->lock();
        menu_state->super_menu_open = false;
    };
    ended();
    const auto answer = window_hub_load_job(*core_super_menu_window_host(t.host), session,
                                            menu_node_id(entries[0]), entries);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Session not found");
    ASSERT_TRUE(t.wait_for_hub_load());
    EXPECT_TRUE(t.view().hub.hub_actions.empty());
}

TEST(WindowHubLoad, AFailedChildrenRequestShowsItsTextAndTakesNoPicture) {
    WindowHubTestHost t(more_windows(2));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const SuperMenuSessionRef session = *t.view().core.session;
    const std::vector<Json> entries = collect_window_hub_entries(t.view().columns);
    const auto answer = window_hub_load_job(*core_super_menu_window_host(t.host), session,
                                            "no-such-node", entries);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Node not found");

    // Shown through the view: a selected entry whose node the service does not know.
    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        view.columns.front().items.insert(view.columns.front().items.begin(),
                                          Json{{"id", "no-such-node"}, {"role", "window"}});
        view.core.hub_selection = 0;
        select_window_hub_entry(view, cx);
    });
    ASSERT_TRUE(t.wait_for_hub_load());
    EXPECT_EQ(t.view().core.message, "Node not found");
    EXPECT_TRUE(t.view().hub.hub_actions.empty());
}

TEST(WindowHubLoad, SelectingAnotherWindowEndsTheValueEdit) {
    WindowHubTestHost t(more_windows(2));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        const Json opacity = *action_of(view, "window-opacity");
        ASSERT_TRUE(apply_value_change(view, opacity, 100));
        view.core.held_value_keys["right"] = menu_node_id(opacity);
        MenuValueState& state = view.core.node_values.at(menu_node_id(opacity));
        EXPECT_TRUE(state.dragging);
        const double confirmed = state.confirmed_value;

        step_hub_selection(view, 1, cx);
        EXPECT_FALSE(view.core.focused_value_node);
        EXPECT_TRUE(view.core.held_value_keys.empty());
        EXPECT_FALSE(view.values.value_drag);
        EXPECT_FALSE(state.dragging);
        EXPECT_EQ(state.display_value, confirmed);
    });
}

TEST(WindowHubLoad, DraggingTheOpacitySliderSetsTheWindowsOpacityOnRelease) {
    WindowHubTestHost t(more_windows(1));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const Json opacity = *action_of(t.view(), "window-opacity");
    const auto handle = static_cast<WindowHandle>(menu_node_window_handle(opacity));
    ASSERT_NE(handle, 0u);
    const std::string id = menu_node_id(opacity);

    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        record_value_track_bounds(view.values.value_tracks, id, MenuValueTrack{100, 300, 96, 22});
        const auto built = view.core.session;
        ASSERT_TRUE(
            on_value_track_mouse_down(view, built, view.reset_generation, opacity, 148, cx));
        // 26 + 229 x 0.5 = 140.5, snapped to whole steps from 26.
        EXPECT_EQ(view.core.node_values.at(id).display_value, 141.0);
        EXPECT_TRUE(move_value_drag(view, 400, cx));
        EXPECT_EQ(view.core.node_values.at(id).display_value, 255.0);
        // Nothing is sent while the button is held.
        EXPECT_TRUE(view.core.value_update_tasks.empty());
        EXPECT_TRUE(finish_value_drag(view, 124.0F, cx));
        EXPECT_FALSE(view.values.value_drag);
        EXPECT_EQ(view.core.node_values.at(id).display_value, 83.0);
        EXPECT_EQ(view.core.value_update_tasks.size(), 1u);
        // A press for a row built before a reset does nothing.
        EXPECT_FALSE(
            on_value_track_mouse_down(view, built, view.reset_generation + 1, opacity, 148, cx));
    });
    ASSERT_TRUE(t.wait_until([&] {
        const auto found = t.view().core.node_values.find(id);
        return found != t.view().core.node_values.end() && !found->second.in_flight;
    }));
    EXPECT_EQ(t.desktop.window_opacity(handle), 83);
    const MenuValueState& state = t.view().core.node_values.at(id);
    EXPECT_EQ(state.confirmed_value, 83.0);
    EXPECT_EQ(state.display_value, 83.0);
    EXPECT_EQ(super_menu_status(t.view()), "");
}

TEST(WindowHubLoad, AMoveWithoutTheButtonEndsTheDragWithoutTakingItsPosition) {
    WindowHubTestHost t(more_windows(1));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const Json opacity = *action_of(t.view(), "window-opacity");
    const std::string id = menu_node_id(opacity);
    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        record_value_track_bounds(view.values.value_tracks, id, MenuValueTrack{100, 300, 96, 22});
        ASSERT_TRUE(on_value_track_mouse_down(view, view.core.session, view.reset_generation,
                                              opacity, 100, cx));
        EXPECT_TRUE(move_value_drag(view, 196, cx, false));
        EXPECT_FALSE(view.values.value_drag);
        // The move's own value was applied; the end did not take the position again.
        EXPECT_EQ(view.core.node_values.at(id).display_value, 255.0);
        EXPECT_FALSE(view.core.node_values.at(id).dragging);
        // After the end, moves and releases are no drag's.
        EXPECT_FALSE(move_value_drag(view, 120, cx));
        EXPECT_FALSE(finish_value_drag(view, 120.0F, cx));
    });
}

// ----- Keys, as the menu's keyboard delivers them

TEST(WindowHubKeys, ArrowsWalkTheHubAndEnterActivatesTheSelectedWindowOnce) {
    WindowHubTestHost t(more_windows(2));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const std::vector<Json> entries = collect_window_hub_entries(t.view().columns);
    ASSERT_EQ(entries.size(), 3u);
    const auto target = static_cast<WindowHandle>(menu_node_window_handle(entries[2]));
    const auto key = [&](std::string_view name, bool down, bool repeat = false) {
        return t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
            return handle_super_menu_key(HostSuperMenuRequests(t.host), view, name, down, repeat);
        });
    };
    EXPECT_TRUE(key("ArrowLeft", true));
    EXPECT_EQ(t.view().core.hub_selection, 2u);
    EXPECT_TRUE(key("right", true));
    EXPECT_TRUE(key("left", true));
    EXPECT_EQ(t.view().core.hub_selection, 2u);
    // The up and down arrows belong to the clipboard hub.
    EXPECT_FALSE(key("ArrowDown", true));
    ASSERT_TRUE(t.wait_for_hub_load());

    EXPECT_TRUE(key("Enter", true));
    EXPECT_TRUE(t.view().core.busy);
    const auto started = t.view().core.action_task;
    EXPECT_TRUE(key("Enter", true, true));
    EXPECT_EQ(t.view().core.action_task, started);
    ASSERT_TRUE(
        t.wait_until([&] { return t.desktop.platform()->windows->foreground_window() == target; }));
}

TEST(WindowHubKeys, AHeldValueKeyMovesOneStepPerEventAndItsReleaseCommitsOnce) {
    WindowHubTestHost t(more_windows(1));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const Json opacity = *action_of(t.view(), "window-opacity");
    const auto handle = static_cast<WindowHandle>(menu_node_window_handle(opacity));
    const std::string id = menu_node_id(opacity);
    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
        view.core.focused_value_node = id;
        EXPECT_TRUE(
            handle_super_menu_key(HostSuperMenuRequests(t.host), view, "ArrowLeft", true, false));
        EXPECT_TRUE(
            handle_super_menu_key(HostSuperMenuRequests(t.host), view, "ArrowLeft", true, true));
        EXPECT_TRUE(
            handle_super_menu_key(HostSuperMenuRequests(t.host), view, "ArrowLeft", true, true));
        EXPECT_EQ(view.core.node_values.at(id).display_value, 252.0);
        EXPECT_TRUE(view.core.value_update_tasks.empty());
        // While a value node has the keys, the arrows do not move the hub.
        EXPECT_EQ(view.core.hub_selection, 0u);
        EXPECT_TRUE(
            handle_super_menu_key(HostSuperMenuRequests(t.host), view, "left", false, false));
        EXPECT_EQ(view.core.value_update_tasks.size(), 1u);
        EXPECT_TRUE(
            handle_super_menu_key(HostSuperMenuRequests(t.host), view, "Home", true, false));
        EXPECT_EQ(view.core.node_values.at(id).display_value, 26.0);
    });
    ASSERT_TRUE(
        t.wait_until([&] { return t.view().core.node_values.at(id).confirmed_value == 252.0; }));
    EXPECT_EQ(t.desktop.window_opacity(handle), 252);
    // Home is still held: the drawn value stays where the key put it.
    EXPECT_EQ(t.view().core.node_values.at(id).display_value, 26.0);
}

// ----- Cards and clicks, as drawn

TEST(WindowHubRender, CardsPanelAndPlacesFollowTheSelection) {
    test::ScopedProcessLanguage english(UiLanguageCode::English);
    WindowHubTestHost t(more_windows(9));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    t.draw_hub(1000, 700);

    // The hub: 800 wide from x 100, under the bar's bottom (100) by 16.
    const auto hub = t.element("super-window-hub");
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->bounds, (uikit::Bounds{{100, 116}, {800, 380}}));

    struct Card {
        std::size_t entry;
        float left;
        float top;
        float width;
        float height;
    };
    const Card cards[] = {
        {0, 355, 150, 290, 196},
        {1, 100 + 400 - 145 * 0.915F + 160, 164, 290 * 0.915F, 196 * 0.915F},
        {9, 100 + 400 - 145 * 0.915F - 160, 164, 290 * 0.915F, 196 * 0.915F},
        {7, 100 + 400 - 145 * 0.745F - 480, 192, 290 * 0.745F, 196 * 0.745F},
        {3, 100 + 400 - 145 * 0.745F + 480, 192, 290 * 0.745F, 196 * 0.745F},
    };
    for (const Card& c : cards) {
        const auto card = t.element("super-window-card." + std::to_string(c.entry));
        ASSERT_TRUE(card) << c.entry;
        EXPECT_NEAR(card->bounds.origin.x, c.left, 0.01) << c.entry;
        EXPECT_NEAR(card->bounds.origin.y, c.top, 0.01) << c.entry;
        EXPECT_NEAR(card->bounds.size.width, c.width, 0.01) << c.entry;
        EXPECT_NEAR(card->bounds.size.height, c.height, 0.01) << c.entry;
    }
    EXPECT_FALSE(t.element("super-window-card.4"));

    // The selected card is drawn last, above its neighbours; the panel follows the cards.
    std::vector<std::string> order;
    for (const uikit::InspectedElement& e : t.drawn) {
        if (e.id.find("super-window-card.") != std::string::npos ||
            e.id.ends_with("super-window-actions")) {
            order.push_back(e.id.substr(e.id.rfind('/') + 1));
        }
    }
    const std::vector<std::string> expected{"super-window-card.7", "super-window-card.3",
                                            "super-window-card.8", "super-window-card.2",
                                            "super-window-card.9", "super-window-card.1",
                                            "super-window-card.0", "super-window-actions"};
    EXPECT_EQ(order, expected);

    const auto panel = t.element("super-window-actions");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->bounds.origin, (uikit::Point{270, 366}));
    EXPECT_EQ(panel->bounds.size.width, 460);
    EXPECT_NE(panel->text.value_or("").find(
                  "Wheel / ← → browse · Click selected window or Enter to activate · Esc closes"),
              std::string::npos)
        << panel->text.value_or("");

    // The action rows wrap and take their own width, with room for their labels (beside the
    // padding, the mark or icon and the gap alone a row would be 42 wide).
    std::size_t action_rows = 0;
    for (const uikit::InspectedElement& e : t.drawn) {
        const std::string_view name = std::string_view(e.id).substr(e.id.rfind('/') + 1);
        if (name.starts_with("super-node.16") &&
            name.size() == std::string_view("super-node.1600000").size()) {
            ++action_rows;
            EXPECT_GT(e.bounds.size.width, 50) << e.id << " " << e.text.value_or("");
        }
    }
    EXPECT_GT(action_rows, 2U);
}

TEST(WindowHubRender, ClickingASideCardSelectsItAndClickingItAgainActivatesTheWindow) {
    WindowHubTestHost t(more_windows(2));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    t.draw_hub(1000, 700);
    const std::vector<Json> entries = collect_window_hub_entries(t.view().columns);
    ASSERT_EQ(entries.size(), 3u);
    const auto target = static_cast<WindowHandle>(menu_node_window_handle(entries[1]));

    const auto click_card = [&](std::size_t entry) {
        const auto card = t.element("super-window-card." + std::to_string(entry));
        ASSERT_TRUE(card) << entry;
        const uikit::Point at{card->bounds.origin.x + card->bounds.size.width / 2,
                              card->bounds.origin.y + card->bounds.size.height / 2};
        uikit::Window& window = *t.app.window_registry().find(t.probe->window_id());
        window.dispatch_input(uikit::MouseDownEvent{.position = at}, t.app);
        window.dispatch_input(uikit::MouseUpEvent{.position = at}, t.app);
    };
    click_card(1);
    EXPECT_EQ(t.view().core.hub_selection, 1u);
    EXPECT_NE(t.desktop.platform()->windows->foreground_window(), target);
    ASSERT_TRUE(t.wait_for_hub_load());
    EXPECT_EQ(menu_node_window_handle(*action_of(t.view(), "window-opacity")),
              static_cast<std::int64_t>(target));

    t.draw_hub(1000, 700);
    click_card(1);
    EXPECT_TRUE(t.view().core.busy);
    ASSERT_TRUE(t.wait_until([&] {
        return t.desktop.platform()->windows->foreground_window() == target;
    })) << super_menu_status(t.view())
        << " busy " << t.view().core.busy;
}

TEST(WindowHubRender, NoWindowsShowsTheEmptyCardInBothLanguages) {
    struct Case {
        UiLanguageCode language;
        const char* text;
    };
    const Case cases[] = {{UiLanguageCode::English, "No available windows"},
                          {UiLanguageCode::Chinese, "没有可用窗口"}};
    for (const Case& c : cases) {
        test::ScopedProcessLanguage language(c.language);
        WindowHubTestHost t;
        t.open_menu();
        ASSERT_TRUE(t.wait_for_hub_load());
        t.on_view([](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
            view.columns.front().items = {Json{{"id", "x"}, {"role", "text"}}};
        });
        t.draw_hub(1000, 700);
        EXPECT_FALSE(t.element("super-window-hub"));
        const auto empty = t.element("super-empty-windows");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->bounds.origin, (uikit::Point{100, 116}));
        EXPECT_EQ(empty->bounds.size.width, 800);
        EXPECT_NE(empty->text.value_or("").find(c.text), std::string::npos)
            << empty->text.value_or("");
    }
}

TEST(WindowHubRender, TheHintFollowsTheLanguage) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    WindowHubTestHost t;
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    t.draw_hub(1000, 700);
    const auto panel = t.element("super-window-actions");
    ASSERT_TRUE(panel);
    EXPECT_NE(
        panel->text.value_or("").find("滚轮 / ← → 浏览 · 单击选中窗口激活 · Enter 激活 · Esc 关闭"),
        std::string::npos)
        << panel->text.value_or("");
}

TEST(WindowHubRender, NarrowOverlaysClampTheHub) {
    WindowHubTestHost t;
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    struct Case {
        float width;
        float height;
        uikit::Bounds hub;
    };
    const Case cases[] = {
        // 600 wide: the hub is 576 wide at 12; 300 high: 276 high, its top clamped to 12.
        {600, 300, {{12, 12}, {576, 276}}},
        // 20 wide: the hub is 1 wide and its left edge min(12, 7) = 7.
        {20, 700, {{7, 116}, {1, 380}}},
    };
    for (const Case& c : cases) {
        t.draw_hub(c.width, c.height);
        const auto hub = t.element("super-window-hub");
        ASSERT_TRUE(hub) << c.width;
        EXPECT_EQ(hub->bounds, c.hub) << c.width;
    }
}

// ----- Patches and resets of value states

TEST(WindowHubValues, APatchedNodeMovesTheDrawnValueOnlyWhenNoEditIsUnderWay) {
    WindowHubTestHost t(more_windows(1));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const Json opacity = *action_of(t.view(), "window-opacity");
    const std::string id = menu_node_id(opacity);
    const auto patched = [&](Json current) {
        Json node = opacity;
        node["value"]["current"] = std::move(current);
        node["title"] = "patched";
        return node;
    };
    struct Case {
        const char* name;
        std::function<void(MenuValueState&)> state;
        Json current;
        double drawn;
        double confirmed;
    };
    const std::vector<Case> cases{
        {"idle", [](MenuValueState&) {}, 100, 100, 100},
        {"idle, outside the range", [](MenuValueState&) {}, 300, 255, 255},
        {"idle, off the grid", [](MenuValueState&) {}, 99.6, 100, 100},
        {"idle, no number", [](MenuValueState&) {}, "high", 200, 200},
        {"dragging", [](MenuValueState& s) { s.dragging = true; }, 100, 200, 200},
        {"in flight",
         [](MenuValueState& s) {
             s.in_flight = MenuValueSend{1, 200};
         },
         100, 200, 200},
        {"waiting to be sent", [](MenuValueState& s) { s.send_pending = true; }, 100, 200, 200},
        {"drawn value not confirmed", [](MenuValueState& s) { s.display_value = 150; }, 100, 150,
         200},
    };
    for (const Case& c : cases) {
        t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
            MenuValueState state = new_value_state(opacity, 0);
            state.display_value = 200;
            state.confirmed_value = 200;
            c.state(state);
            view.core.node_values.insert_or_assign(id, std::move(state));
            patch_menu_node(view, patched(c.current));
            const MenuValueState& after = view.core.node_values.at(id);
            EXPECT_EQ(after.node["title"], "patched") << c.name;
            EXPECT_EQ(after.display_value, c.drawn) << c.name;
            EXPECT_EQ(after.confirmed_value, c.confirmed) << c.name;
            // The hub's action shows the patched node too.
            EXPECT_EQ((*action_of(view, "window-opacity"))["title"], "patched") << c.name;
        });
    }
}

TEST(WindowHubValues, AResetEmptiesTheValueShareAndKeepsCounting) {
    WindowHubTestHost t(more_windows(1));
    t.open_menu();
    ASSERT_TRUE(t.wait_for_hub_load());
    const Json opacity = *action_of(t.view(), "window-opacity");
    const std::string id = menu_node_id(opacity);
    t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
        record_value_track_bounds(view.values.value_tracks, id, MenuValueTrack{100, 300, 96, 22});
        ASSERT_TRUE(on_value_track_mouse_down(view, view.core.session, view.reset_generation,
                                              opacity, 110, cx));
        ASSERT_TRUE(finish_value_drag(view, 110.0F, cx));
        ASSERT_EQ(view.core.value_update_tasks.size(), 1u);
        ASSERT_TRUE(on_value_track_mouse_down(view, view.core.session, view.reset_generation,
                                              opacity, 120, cx));
        view.core.held_value_keys["left"] = id;
        const std::uint64_t counted = view.core.value_change_seq;
        const MenuValueTracks tracks = view.values.value_tracks;

        reset_value_states(view);
        EXPECT_TRUE(view.core.node_values.empty());
        EXPECT_TRUE(view.core.node_sessions.empty());
        EXPECT_TRUE(view.core.value_update_tasks.empty());
        EXPECT_TRUE(view.core.held_value_keys.empty());
        EXPECT_FALSE(view.core.focused_value_node);
        EXPECT_FALSE(view.values.value_drag);
        // The rows' callbacks keep writing into the same, now empty, map.
        EXPECT_EQ(view.values.value_tracks, tracks);
        EXPECT_TRUE(tracks->empty());
        EXPECT_EQ(view.core.value_change_seq, counted);
    });
}

// ----- The value slider

bool same_colour(uikit::Rgba a, uikit::Rgba b) {
    constexpr float kTolerance = 2.0F / 255.0F;
    return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
           std::abs(a.b - b.b) <= kTolerance;
}

TEST(WindowHubRender, TheSliderDrawsTheDrawnValueInThePalettesColoursAndRecordsItsTrack) {
    for (const bool dark : {false, true}) {
        WindowHubTestHost t(more_windows(1), dark);
        t.open_menu();
        ASSERT_TRUE(t.wait_for_hub_load());
        const Json opacity = *action_of(t.view(), "window-opacity");
        const std::string id = menu_node_id(opacity);
        t.on_view([&](SuperMenuView& view, uikit::Context<SuperMenuView>&) {
            // 26 + 229 x 0.5 = 140.5: the fill ends half way, where the thumb starts.
            (void)apply_value_change(view, opacity, 140.5);
        });
        t.draw([&](SuperMenuView& view, uikit::Window&, uikit::Context<SuperMenuView>& cx) {
            return uikit::AnyElement(
                uikit::div()
                    .absolute()
                    .left(uikit::px(200))
                    .top(uikit::px(300))
                    .child(render_value_track(view, cx, opacity, 16 * 100000 + 5)));
        });
        const auto slider = t.element("super-value-slider.1600005");
        ASSERT_TRUE(slider) << dark;
        EXPECT_EQ(slider->bounds, (uikit::Bounds{{200, 300}, {96, 22}}));
        const auto& tracks = *t.view().values.value_tracks;
        ASSERT_TRUE(tracks.contains(id));
        EXPECT_EQ(tracks.at(id), (MenuValueTrack{200, 300, 96, 22}));

        const ThemeTokens& theme =
            dark ? t.view().tokens.themes.dark : t.view().tokens.themes.light;
        const uikit::RgbaImage image = t.pixels();
        // The fill and the thumb in accent, the rest of the track in border.
        EXPECT_TRUE(same_colour(image.color_at(210, 311), theme_color_rgba(theme.accent))) << dark;
        EXPECT_TRUE(same_colour(image.color_at(254, 311), theme_color_rgba(theme.accent))) << dark;
        EXPECT_TRUE(same_colour(image.color_at(285, 311), theme_color_rgba(theme.border))) << dark;
    }
}

}  // namespace
}  // namespace qm
