// The history window on a scaled desktop with a panel: a fresh window at 96, 144 and 192 dpi,
// and one whose saved size is larger than the screen, lies inside the work area the window
// manager reports (_NET_WORKAREA, here made smaller than the screen by a panel's strut), frame
// included, and its layout is made for the size the user sees, so its footer is on screen. The
// mapped window is a tool window: no taskbar or pager entry, utility type, also after it was
// hidden and shown again. Screenshots of each state are kept as artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/screen_geometry.h"

namespace qm {
namespace {

using test::command_succeeds;
using test::output_of;
using test::poll_until;

// The panel's height: as the issue's desktop, a 1080-pixel screen with a 1049-pixel work area.
constexpr int kPanelHeight = 31;

using Rect = test::ScreenRect;
using test::inside;
using test::outer_rect;
using test::work_area;

class LiveWindowFit : public test::LiveWindow {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        screen_ = work_area();
        ASSERT_TRUE(screen_.has_value()) << "no _NET_WORKAREA";
        panel_ = std::make_unique<test::Child>(std::vector<std::string>{
            "/usr/bin/python3", test::source_file(QM_STRUT_PANEL), std::to_string(kPanelHeight)});
        ASSERT_TRUE(panel_->wait_for_out("ready\n")) << panel_->err();
        // The window manager takes the panel's strut off the work area.
        ASSERT_TRUE(poll_until([&] {
            const auto area = work_area();
            return area && area->height == screen_->height - kPanelHeight;
        })) << "the work area never shrank: "
            << output_of("xprop -root _NET_WORKAREA");
        area_ = *work_area();
    }

    void TearDown() override {
        LiveWindow::TearDown();
        panel_.reset();
    }

    // Starts the program (which shows its window at start) and waits for the mapped window.
    std::uint64_t start_shown() {
        const auto started = start();
        EXPECT_TRUE(started);
        if (!started) {
            return 0;
        }
        Json last;
        EXPECT_TRUE(
            wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
            << last.dump(2);
        return window_of(last);
    }

    // Waits until the window lies inside the work area, and checks that its layout was made
    // for the size it shows (the footer, at the bottom of the layout, is then on screen).
    void expect_inside_the_work_area(std::uint64_t window, int dpi) {
        std::optional<Rect> seen;
        EXPECT_TRUE(poll_until([&] {
            seen = outer_rect(window);
            return seen && inside(*seen, area_);
        })) << "window "
            << (seen ? *seen : Rect{}) << " in work area " << area_;
        ASSERT_TRUE(seen.has_value());
        const double scale = dpi / 96.0;
        Json last;
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                const auto client = outer_rect(window);
                return client && std::abs(r.value("scaleFactor", 0.0) - scale) < 1e-6 &&
                       std::abs(r.value("height", 0.0) * scale - double(seen->height)) <= 2.0 &&
                       std::abs(r.value("width", 0.0) * scale - double(seen->width)) <= 2.0;
            },
            &last))
            << "the layout is not the visible size " << *seen << " at scale " << scale << ": "
            << last.dump(2);
        const Json& list = last.value("listViewport", Json(nullptr));
        if (list.is_object()) {
            // The list ends above the window's bottom edge, where the footer sits.
            EXPECT_LT(list.value("y", 0.0) + list.value("height", 0.0), last.value("height", 0.0))
                << last.dump(2);
        }
    }

    void expect_fresh_window_fits(int dpi) {
        set_dpi(dpi);
        const std::uint64_t window = start_shown();
        ASSERT_NE(window, 0u);
        expect_inside_the_work_area(window, dpi);
        const auto shot = screenshot("fresh-" + std::to_string(dpi) + "dpi");
        RecordProperty("screenshot", shot.string());
    }

    std::optional<Rect> screen_;
    Rect area_;
    std::unique_ptr<test::Child> panel_;
};

TEST_F(LiveWindowFit, FreshWindowFitsAt96Dpi) {
    expect_fresh_window_fits(96);
}

TEST_F(LiveWindowFit, FreshWindowFitsAt144Dpi) {
    expect_fresh_window_fits(144);
}

TEST_F(LiveWindowFit, FreshWindowFitsAt192Dpi) {
    expect_fresh_window_fits(192);
}

TEST_F(LiveWindowFit, SavedSizeLargerThanTheScreenIsClamped) {
    // The size the window had last time, larger than the whole screen on both sides.
    const long width = screen_->width + 1300;
    const long height = screen_->height + 900;
    test::write_test_file(folder_ / "data" / "WindowState" / "clip_window_webview.json",
                          R"({"Name": "clip_window_webview", "Left": 40, "Top": 30, "Width": )" +
                              std::to_string(width) + R"(, "Height": )" + std::to_string(height) +
                              R"(, "LastUpdateTime": "2025-01-02T03:04:05Z"})");
    set_dpi(96);
    const std::uint64_t window = start_shown();
    ASSERT_NE(window, 0u);
    expect_inside_the_work_area(window, 96);
    // The saved size was taken (up to the work area), not the default one.
    const auto seen = outer_rect(window);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->width, area_.width) << *seen;
    EXPECT_EQ(seen->height, area_.height) << *seen;
    screenshot("saved-too-large");
}

TEST_F(LiveWindowFit, TheMappedWindowIsAToolWindowWithoutTaskbarOrPagerEntry) {
    const std::uint64_t window = start_shown();
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    const auto tool_window = [&] {
        const std::string state = output_of("xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
        const std::string type = output_of("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null");
        return state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
               state.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos &&
               type.find("_NET_WM_WINDOW_TYPE_UTILITY") != std::string::npos;
    };
    EXPECT_TRUE(poll_until(tool_window))
        << output_of("xprop -id " + id + " _NET_WM_STATE _NET_WM_WINDOW_TYPE");

    // Window managers drop _NET_WM_STATE when a window is withdrawn: hidden and shown again, it
    // still has no entry.
    press(test::kHistoryHotkey);
    Json last;
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    press(test::kHistoryHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    const std::string again = std::to_string(window_of(last));
    EXPECT_TRUE(poll_until([&] {
        const std::string state = output_of("xprop -id " + again + " _NET_WM_STATE 2>/dev/null");
        return state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
               state.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
    })) << output_of("xprop -id " + again + " _NET_WM_STATE _NET_WM_WINDOW_TYPE");
}

}  // namespace
}  // namespace qm
