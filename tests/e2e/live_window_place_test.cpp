// Windows keep their place on a scaled desktop (144 and 192 dpi) with a panel along the top. The
// history window, which the program sizes to fill the work area's height there, is not docked at
// the top or the bottom just because it reaches both when the user clicks another program: it
// hides, or tucks behind the side edge it is near and comes back at its height when the pointer
// reaches that edge; so again after it was hidden and shown with the hotkey. The management and
// settings windows are separate windows of the main surface: they keep their places when another
// program comes to the front, closing the settings window, which the management window's Data
// management tab opened, leaves the management window open, and the management window's own
// close still closes it. Screenshots of each state are kept as artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/screen_geometry.h"

namespace qm {
namespace {
namespace window_place {

using test::command_succeeds;
using test::output_of;
using test::poll_until;

// A panel of a common height: the work area is then a few pixels taller than the window the
// program sizes to it at 144 dpi, which is where the window was taken for docked at both edges.
constexpr int kPanelHeight = 27;

using Rect = test::ScreenRect;
using test::inside;
using test::outer_rect;
using test::work_area;

class LiveWindowPlace : public test::LiveWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(start_top_panel(kPanelHeight, panel_));
        area_ = *work_area();
        ASSERT_NO_FATAL_FAILURE(set_dpi(GetParam()));
    }

    void TearDown() override {
        LiveWindow::TearDown();
        panel_.reset();
    }

    std::string shot_name(std::string_view what) const {
        return std::string(what) + "-" + std::to_string(GetParam()) + "dpi";
    }

    // The history window's place once it shows inside the work area.
    std::optional<Rect> shown_place(Json& last) {
        if (!wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
            return std::nullopt;
        std::optional<Rect> seen;
        if (!poll_until([&] {
                seen = outer_rect(window_of(last));
                return seen && inside(*seen, area_);
            })) {
            ADD_FAILURE() << "the window " << (seen ? *seen : Rect{}) << " is not inside " << area_;
            return std::nullopt;
        }
        return seen;
    }

    // The settings window open on `page`, idle.
    static bool settings_idle_on(const Json& r, std::string_view page) {
        const auto it = r.find("settings");
        return it != r.end() && it->is_object() && it->value("activeCategory", "") == page &&
               !it->value("pendingWrites", true) && !it->value("leaving", true) &&
               settings_controls(r) != nullptr && settings_controls(r)->contains("settings-window");
    }
    static bool settings_gone(const Json& r) {
        const auto it = r.find("settings");
        return it == r.end() || !it->is_object();
    }
    static std::uint64_t x_window_titled(std::string_view pattern) {
        return std::strtoull(output_of("xdotool search --onlyvisible --name '^" +
                                       std::string(pattern) + "$' 2>/dev/null | head -1")
                                 .c_str(),
                             nullptr, 10);
    }
    static std::uint64_t management_x_window() {
        return x_window_titled("Quillmarsh (Management|管理)");
    }
    static std::uint64_t settings_x_window() {
        return x_window_titled("Quillmarsh (Settings|设置)");
    }

    // Whether a window is tucked behind the left or the right edge of the work area: less than
    // half of it is left there (the window manager keeps a strip of it on the screen).
    bool tucked_sideways(const Rect& window) const {
        const long on_area = std::min(window.right(), area_.right()) - std::max(window.x, area_.x);
        return on_area < window.width / 2;
    }
    // A point of the terminal that `window` does not cover.
    std::optional<std::pair<long, long>> terminal_beside(const Rect& window) const {
        const std::optional<Rect> terminal = outer_rect(front_->window());
        if (!terminal)
            return std::nullopt;
        for (long x = terminal->x + 5; x < terminal->right() - 5; x += 5)
            for (const long y : {terminal->y + 40, terminal->bottom() - 20})
                if (x < window.x || x >= window.right() || y < window.y || y >= window.bottom())
                    return std::pair{x, y};
        return std::nullopt;
    }

    Rect area_;
    std::unique_ptr<test::Child> panel_;
};

TEST_P(LiveWindowPlace, HistoryWindowStaysInPlaceWhenAnotherProgramComesToTheFront) {
    // The window opens by the pointer: in the middle of the screen, it leaves a part of the
    // terminal there uncovered.
    ASSERT_TRUE(move_to({area_.x + area_.width / 2, area_.y + area_.height / 2}));
    ASSERT_TRUE(start());
    Json last;
    // Shown at the start, then twice with the hotkey after it put itself away.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0)
            press(test::kHistoryHotkey);
        const std::optional<Rect> place = shown_place(last);
        ASSERT_TRUE(place.has_value()) << last.dump(2);
        const std::uint64_t window = window_of(last);
        screenshot(shot_name("shown-" + std::to_string(round)));

        // The user works in the window: it takes the keys.
        ASSERT_TRUE(click_at({place->x + place->width / 2, place->y + place->height / 2}, 1));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) { return shown(r) && r.at("keyboard").value("hasFakeFocus", false); },
            &last))
            << last.dump(2);
        // Then the user clicks the terminal beside it, which comes to the front: the window
        // puts itself away, hidden or tucked behind a side edge of the screen that it is near;
        // sliding up or down would take it over the panel, as it fills the work area's height.
        const std::optional<std::pair<long, long>> beside = terminal_beside(*place);
        ASSERT_TRUE(beside) << "the window covers the terminal, screenshot "
                            << screenshot(shot_name("covered"));
        ASSERT_TRUE(click_at(*beside, 1));
        std::optional<Rect> seen;
        ASSERT_TRUE(poll_until([&] {
            const auto r = report();
            if (r && !shown(*r) && !mapped(window))
                return true;
            seen = outer_rect(window);
            return seen && (seen->y != place->y || tucked_sideways(*seen));
        })) << "the program never answered the click outside: the window is at "
            << (seen ? *seen : Rect{}) << ", screenshot "
            << screenshot(shot_name("unanswered-" + std::to_string(round)));
        const bool hidden = !mapped(window);
        if (!hidden) {
            EXPECT_EQ(seen->y, place->y) << "the window moved from " << *place << " to " << *seen
                                         << " in the work area " << area_ << ", screenshot "
                                         << screenshot(shot_name("moved-" + std::to_string(round)));
            screenshot(shot_name("tucked-" + std::to_string(round)));
            // The pointer at the screen's edge brings it back against that edge, at its height.
            const long edge = seen->x > place->x ? area_.right() - 1 : area_.x;
            ASSERT_TRUE(move_to({edge, place->y + place->height / 2}));
            EXPECT_TRUE(poll_until([&] {
                seen = outer_rect(window);
                return seen && inside(*seen, area_) && seen->y == place->y &&
                       seen->height == place->height &&
                       (seen->x == area_.x || seen->right() == area_.right());
            })) << "the window came back to "
                << (seen ? *seen : Rect{}) << " from " << *place << " in " << area_;
            host_->ok("clip.window.hide");
        }
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        ASSERT_TRUE(move_to({area_.x + area_.width / 2, area_.y + area_.height / 2}));
    }
}

TEST_P(LiveWindowPlace, ClosingSettingsLeavesTheManagementWindowOpen) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "home-clip"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(poll_until([] { return management_x_window() != 0; }));
    const std::uint64_t management = management_x_window();
    const std::optional<Rect> management_place = outer_rect(management);
    ASSERT_TRUE(management_place.has_value());
    EXPECT_TRUE(inside(*management_place, area_)) << *management_place << " in " << area_;

    // Data management opens the settings window's data page; its close closes only itself.
    ASSERT_TRUE(click_part_control(&management_controls, "management:data"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return settings_idle_on(r, "dataLocation"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(poll_until([] { return settings_x_window() != 0; }));
    const std::uint64_t settings = settings_x_window();
    const std::optional<Rect> settings_place = outer_rect(settings);
    ASSERT_TRUE(settings_place.has_value());
    EXPECT_TRUE(inside(*settings_place, area_)) << *settings_place << " in " << area_;
    screenshot(shot_name("settings-over-management"));
    // Another program comes to the front: both windows keep their places.
    ASSERT_TRUE(command_succeeds("xdotool windowactivate --sync " + front_->window_text()));
    ASSERT_TRUE(poll_until([&] { return active_window() == front_->window(); }));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return settings_idle_on(r, "dataLocation"); }, &last))
        << last.dump(2);
    EXPECT_EQ(outer_rect(settings), settings_place);
    EXPECT_EQ(outer_rect(management), management_place);
    ASSERT_TRUE(click_part_control(&settings_controls, "settings-close"));
    ASSERT_TRUE(wait_for_report(&settings_gone, &last)) << last.dump(2);
    ASSERT_TRUE(poll_until([] { return settings_x_window() == 0; }));

    // The tray's Help goes to the window that is open: the same one, now on its help page.
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Help"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "command:paste"); }, &last))
        << last.dump(2);
    EXPECT_EQ(management_x_window(), management) << "the management window was closed";
    EXPECT_EQ(outer_rect(management), management_place);
    screenshot(shot_name("management-after-settings-closed"));

    // The management window still owns the main surface: its own close closes it.
    ASSERT_TRUE(click_part_control(&management_controls, "management-close"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_controls(r) == nullptr; }, &last))
        << last.dump(2);
    EXPECT_TRUE(poll_until([] { return management_x_window() == 0; }));
}

// The settings window the tray opened stays when the tray then opens the management window, and
// again when the management window closes: neither window opened the other.
TEST_P(LiveWindowPlace, OpeningTheManagementWindowLeavesTheSettingsWindowOpen) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const auto settings_open = [](const Json& r) {
        return settings_controls(r) != nullptr &&
               settings_controls(r)->contains("settings-window") &&
               !r.at("settings").value("leaving", true);
    };
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Settings"));
    ASSERT_TRUE(wait_for_report(settings_open, &last)) << last.dump(2);
    ASSERT_TRUE(poll_until([] { return settings_x_window() != 0; }));
    const std::uint64_t settings = settings_x_window();

    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "home-clip"); }, &last))
        << last.dump(2);
    ASSERT_TRUE(poll_until([] { return management_x_window() != 0; }));
    screenshot(shot_name("management-beside-settings"));
    EXPECT_TRUE(settings_open(last)) << last.dump(2);
    EXPECT_EQ(settings_x_window(), settings) << "the settings window was closed";

    ASSERT_TRUE(click_part_control(&management_controls, "management-close"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_controls(r) == nullptr; }, &last))
        << last.dump(2);
    ASSERT_TRUE(poll_until([] { return management_x_window() == 0; }));
    EXPECT_TRUE(settings_open(last)) << last.dump(2);
    EXPECT_EQ(settings_x_window(), settings) << "the settings window went with the management one";
}

INSTANTIATE_TEST_SUITE_P(, LiveWindowPlace, ::testing::Values(144, 192),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "dpi";
                         });

}  // namespace window_place
}  // namespace
}  // namespace qm
