// The panel's reading of the host's panel state, its presentation check, the fresh drop route of
// a shown page and the dismissal of the panel menu.

#include "ui/panel/panel_presentation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/host/host_core.h"
#include "core/input/service/route_ownership.h"
#include "tests/ui/panel/panel_command_test_host.h"

namespace qm {
namespace {

// Checks when a panel still counts as shown and what its rebind and dismiss steps leave behind.
// The first test feeds JSON straight to the state reader; the others run on a live panel, changing
// its fields through with_panel and the host's through the locks of core, then reading the outcome
// back through view(). The presentation check needs both sides to agree, the drop route is told
// apart by a growing generation, and dismissing the menu gives up the input route that the menu's
// token owns.
TEST(PanelHostStateReading, MissingAndMistypedValuesReadAsTheirDefaults) {
    // This is 2^63, one past the largest signed 64-bit value. The sum is done in unsigned
    // arithmetic because adding 1 to the signed maximum would overflow. The row that uses it
    // expects the default handle, so the value must not wrap round to a negative one.
    const std::uint64_t above_signed =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    const struct {
        const char* what;
        Json state;
        PanelHostView expected;
    } cases[] = {
        {"not an object", Json::array({true}), {}},
        {"empty object", Json::object(), {.visible = false, .no_focus = true}},
        {"all set",
         Json{{"visible", true},
              {"noFocus", false},
              {"presentationGeneration", 12},
              {"hwnd", 0x400}},
         {.visible = true, .no_focus = false, .presentation_generation = 12, .hwnd = 0x400}},
        {"mistyped flags",
         Json{{"visible", 1}, {"noFocus", "false"}},
         {.visible = false, .no_focus = true}},
        {"generation as parsed",
         Json::parse(R"({"presentationGeneration": 9})"),
         {.presentation_generation = 9}},
        {"negative generation", Json{{"presentationGeneration", -3}}, {}},
        {"fractional generation", Json{{"presentationGeneration", 2.5}}, {}},
        {"negative hwnd kept", Json{{"hwnd", -42}}, {.hwnd = -42}},
        {"largest signed hwnd",
         Json{{"hwnd", std::numeric_limits<std::int64_t>::max()}},
         {.hwnd = std::numeric_limits<std::int64_t>::max()}},
        {"hwnd above the signed range", Json{{"hwnd", above_signed}}, {}},
        {"hwnd as text", Json{{"hwnd", "1024"}}, {}},
        {"hwnd as float", Json{{"hwnd", 5.0}}, {}},
    };
    for (const auto& c : cases) {
        const PanelHostView view = read_panel_host_state(c.state);
        EXPECT_EQ(view.visible, c.expected.visible) << c.what;
        EXPECT_EQ(view.no_focus, c.expected.no_focus) << c.what;
        EXPECT_EQ(view.presentation_generation, c.expected.presentation_generation) << c.what;
        EXPECT_EQ(view.hwnd, c.expected.hwnd) << c.what;
    }
}

using PanelPresentation = test::PanelCommandTest;

// Each row breaks one condition and leaves the other three intact, so a check that skipped one of
// them would fail the row named after it.
TEST_F(PanelPresentation, CurrentOnlyWhileTheHostShowsThisWindowsPresentation) {
    // The starting state has to pass first, or the refusals below would prove nothing.
    EXPECT_TRUE(is_panel_presentation_current(view()));
    const struct {
        const char* what;
        std::function<void(PanelWindow&, HostState&)> change;
    } cases[] = {
        {"not presenting", [](PanelWindow& p, HostState&) { p.presentation.presenting = false; }},
        {"host hid the panel",
         [this](PanelWindow&, HostState&) { core.panel->lock()->window_visible = false; }},
        {"another presentation",
         [this](PanelWindow&, HostState&) { ++core.panel->lock()->presentation_generation; }},
        {"another window", [](PanelWindow&, HostState& s) { s.panel_window = 0x999; }},
    };
    for (const auto& c : cases) {
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
            // The state guard is a temporary that lives until the end of this statement. The panel
            // lock taken inside a row's change is therefore nested in the state lock, and the
            // state lock is free again when the check runs.
            c.change(p, *core.state->lock());
            EXPECT_FALSE(is_panel_presentation_current(p)) << c.what;
            p.presentation.presenting = true;
        });
        // The host's side is put back whichever row ran. The generation and the handle must match
        // what the window holds, or the next row would be refused for the wrong reason; the last
        // check of the test would show such a mismatch. The state lock is again taken before the
        // panel lock.
        auto state = core.state->lock();
        core.panel->lock()->window_visible = true;
        core.panel->lock()->presentation_generation = 7;
        state->panel_window = test::kPanelWindowHandle;
    }
    EXPECT_TRUE(is_panel_presentation_current(view()));
}

// Three rounds compare the generation with that of the round before, so a rebind that set a fixed
// number would fail in the second round.
TEST_F(PanelPresentation, EachDropRouteRebindGetsANewGenerationAndForgetsSystemDrags) {
    std::uint64_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
            // Both marks are planted again in every round, since the rebind is expected to clear
            // them.
            p.system_drag_hover = 5;
            p.drag.system_drag_out = true;
            rebind_panel_drop_route(p, cx.app());
        });
        EXPECT_GT(view().drop_route_generation, previous);
        previous = view().drop_route_generation;
        EXPECT_FALSE(view().system_drag_hover.has_value());
        EXPECT_FALSE(view().drag.system_drag_out);
    }
}

TEST_F(PanelPresentation, DismissingTheMenuRaisesItsGenerationAndReleasesItsRoute) {
    // Token 31 has to own the route and also be the menu's token below. Without a real owner the
    // later check for an absent owner would pass by itself.
    ASSERT_TRUE(set_input_route_owner(core, 31, "panel"));
    with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
        p.menu.target = PanelMenuTarget{31, {"a"}};
        dismiss_panel_menu(p, cx.app());
    });
    EXPECT_EQ(view().presentation.menu_generation, 1u);
    EXPECT_FALSE(view().menu.target.has_value());
    EXPECT_FALSE(core.state->lock()->input_routing.route_owner_surface.has_value());

    // Without a menu of its own the panel leaves another owner's route alone.
    ASSERT_TRUE(set_input_route_owner(core, 77, "panel"));
    // The first dismissal cleared the target, so this one has no token to release. The generation
    // still rises, from 1 to 2.
    with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
        dismiss_panel_menu(p, cx.app());
    });
    EXPECT_EQ(view().presentation.menu_generation, 2u);
    auto state = core.state->lock();
    EXPECT_EQ(state->input_routing.route_owner_surface, std::optional<std::string>("panel"));
    // Both owners used the surface name "panel", so it is the token that shows the second owner
    // was left in place.
    EXPECT_EQ(state->input_routing.route_owner_token, 77u);
}

}  // namespace
}  // namespace qm
