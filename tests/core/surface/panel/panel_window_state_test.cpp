// What the panel window tells the host about itself and takes from it.

#include "core/favorites/panel/service/panel_window_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/core/surface/panel/panel_test_host.h"

namespace qm {
namespace {

TEST(PanelReadyFlag, FalseDropsThePanelsQueuedRequestsAndTrueKeepsThem) {
    test::PanelTestHost panel;
    std::vector<std::string> discarded;
    panel.t.fakes.surfaces->on_discard_surface_requests = [&](HostState&, std::string_view s) {
        discarded.emplace_back(s);
    };
    const auto ready = [&] {
        const auto state = panel.t.host.state->lock();
        return std::pair{panel.t.host.panel->lock()->page_ready,
                         state->surface_bookkeeping.panel_window_open};
    };
    set_panel_ready_flag(panel.t.host, true);
    EXPECT_EQ(ready(), std::pair(true, true));
    EXPECT_TRUE(discarded.empty());
    set_panel_ready_flag(panel.t.host, false);
    EXPECT_EQ(ready(), std::pair(false, false));
    EXPECT_EQ(discarded, std::vector<std::string>{"panel"});
}

TEST(PanelShowLocation, TheStoredOneIsTakenOnceThenTheSettingsOne) {
    test::PanelTestHost panel;
    panel.change([&](HostState& s) {
        s.global_config.panel.show_window_location1 = "TopLeft";
        panel.t.host.panel->lock()->pending_location = "CenterScreen";
    });
    EXPECT_EQ(take_panel_show_location(panel.t.host), WindowLocation::CenterScreen);
    EXPECT_EQ(take_panel_show_location(panel.t.host), WindowLocation::TopLeft);
    // An empty or unknown name places the panel at the pointer's lower right.
    for (const char* name : {"", "somewhere"}) {
        panel.change([&](HostState&) { panel.t.host.panel->lock()->pending_location = name; });
        EXPECT_EQ(take_panel_show_location(panel.t.host), WindowLocation::MouseRightBottom) << name;
    }
}

TEST(PanelActivationTarget, OnlyAVisiblePanelWithTheRealFocus) {
    test::PanelTestHost panel;
    // Shown without the focus: the host has not made it its keyboard target yet.
    panel.change([&](HostState&) { panel.t.host.panel->lock()->shown_without_focus = true; });
    EXPECT_FALSE(is_surface_activation_target(panel.t.host, "panel"));
    panel.change([&](HostState&) { panel.t.host.panel->lock()->shown_without_focus = false; });
    EXPECT_TRUE(is_surface_activation_target(panel.t.host, "panel"));
    panel.change([&](HostState&) { panel.t.host.panel->lock()->window_visible = false; });
    EXPECT_FALSE(is_surface_activation_target(panel.t.host, "panel"));
    // Another surface's name, or the panel while another surface has the keyboard.
    EXPECT_FALSE(is_surface_activation_target(panel.t.host, "clipboard"));
    panel.change([&](HostState& s) {
        panel.t.host.panel->lock()->window_visible = true;
        s.input_routing.keyboard_focus_surface = "clipboard";
    });
    EXPECT_FALSE(is_surface_activation_target(panel.t.host, "panel"));
}

}  // namespace
}  // namespace qm
