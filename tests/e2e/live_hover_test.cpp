// The row previews of the real program on a private X server: the pointer rests on a history
// row and the preview popup (class "StowLarkHoverPopup", title "Quillmarsh hover preview") maps
// beside the window once the half-second delay has passed; a key press takes it down, and so
// does the pointer leaving the row; an animated GIF plays in its preview. Screenshots stay under
// the test root's artefacts.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class LiveHover : public test::LiveWindow {
protected:
    // The screen point at the row's horizontal offset `dx` (logical pixels from its left edge)
    // and at `fraction` of its height, from the report's row bounds and the window's place.
    static std::pair<int, int> row_point(const Json& report, std::size_t index, double dx,
                                         double fraction) {
        const Json& row = report.at("rowBounds").at(index);
        const double scale = report.value("scaleFactor", 1.0);
        const int x = geometry_value(window_of(report), "X");
        const int y = geometry_value(window_of(report), "Y");
        return {x + static_cast<int>(std::lround((row.value("x", 0.0) + dx) * scale)),
                y + static_cast<int>(std::lround(
                        (row.value("y", 0.0) + row.value("height", 0.0) * fraction) * scale))};
    }

    static void move_pointer(std::pair<int, int> point) {
        EXPECT_TRUE(test::command_succeeds("xdotool mousemove " + std::to_string(point.first) +
                                           " " + std::to_string(point.second)));
    }

    // Opens the history window with the hotkey and waits until it lists `total` rows.
    bool open_window(std::size_t total, Json& last) {
        press(test::kHistoryHotkey);
        return wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == total &&
                       r.contains("rowBounds") && r.at("rowBounds").size() >= total;
            },
            &last);
    }
};

TEST_F(LiveHover, ARestingPointerShowsTheRowsTextAndAKeyTakesItDown) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "an older clip"}});
    host_->ok("clip.items.addText",
              {{"text", "the clip under the pointer, with a link https://example.com/hover"}});
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }));
    ASSERT_TRUE(open_window(2, last)) << last.dump(2);
    ASSERT_EQ(shown_popup(), 0u);

    const auto rested = Clock::now();
    move_pointer(row_point(last, 0, 120, 0.5));
    std::uint64_t popup = 0;
    ASSERT_TRUE(test::poll_until([&] { return (popup = shown_popup()) != 0; }))
        << "no preview; screenshot " << screenshot("no-preview");
    // The preview is due half a second after the pointer came to rest, never before.
    EXPECT_GE(Clock::now() - rested, 500ms);
    const auto picture = screenshot("text-preview");
    // Beside the window, not over it.
    const int left = geometry_value(popup, "X");
    const int right = left + geometry_value(popup, "WIDTH");
    const int window_left = geometry_value(window_of(last), "X");
    const int window_right = window_left + geometry_value(window_of(last), "WIDTH");
    EXPECT_TRUE(right <= window_left || left >= window_right)
        << left << ".." << right << " against the window's " << window_left << ".." << window_right
        << "; screenshot " << picture;

    // The window takes the key (it moves the selection); the preview goes at once.
    press("Down");
    EXPECT_TRUE(test::poll_until([&] { return shown_popup() == 0; }))
        << "the preview stayed after a key; screenshots " << picture << " and "
        << screenshot("after-key");
}

TEST_F(LiveHover, ThePreviewGoesWhenThePointerLeavesTheRowAndStaysWhileItRests) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "a clip whose preview the pointer leaves"}});
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 1; }));
    ASSERT_TRUE(open_window(1, last)) << last.dump(2);

    move_pointer(row_point(last, 0, 120, 0.5));
    std::uint64_t popup = 0;
    ASSERT_TRUE(test::poll_until([&] { return (popup = shown_popup()) != 0; }))
        << "no preview; screenshot " << screenshot("no-preview");
    // Small moves within the row keep it.
    move_pointer(row_point(last, 0, 124, 0.5));
    move_pointer(row_point(last, 0, 128, 0.4));
    const auto still = screenshot("resting");
    EXPECT_EQ(shown_popup(), popup) << "the preview went while the pointer stayed on its row; "
                                    << "screenshot " << still;

    // Down into the list's empty part, inside the window but off the row and the popup beside
    // the window: the one move there takes the preview down.
    const auto [row_x, row_y] = row_point(last, 0, 120, 0.5);
    const int window_bottom =
        geometry_value(window_of(last), "Y") + geometry_value(window_of(last), "HEIGHT");
    ASSERT_GT(window_bottom - 80, row_y + 100);
    move_pointer({row_x, window_bottom - 80});
    EXPECT_TRUE(test::poll_until([&] { return shown_popup() == 0; }))
        << "the preview stayed after the pointer left; screenshots " << still << " and "
        << screenshot("left");
}

TEST_F(LiveHover, AnAnimatedGifPlaysInItsPreview) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("settings.form.update",
              {{"configId", "clip"}, {"values", {{"ClipListImageHoverPreviewEnabled", true}}}});
    // Three frames of different colours, 0.3 s each, looping.
    const std::filesystem::path gif = folder_ / "three-colours.gif";
    ASSERT_TRUE(
        test::command_succeeds("convert -delay 30 -size 240x160 xc:red xc:blue xc:green "
                               "-loop 0 '" +
                               gif.string() + "'"));
    const std::filesystem::path list = folder_ / "uri-list.txt";
    test::write_test_file(list, "file://" + gif.string() + "\n");
    ASSERT_TRUE(test::command_succeeds("xclip -selection clipboard -t text/uri-list -i '" +
                                       list.string() + "' >/dev/null 2>&1"));
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 1; }));
    ASSERT_TRUE(open_window(1, last)) << last.dump(2);

    // The row's picture sits at its left, below the header line.
    move_pointer(row_point(last, 0, 60, 0.45));
    std::uint64_t popup = 0;
    ASSERT_TRUE(test::poll_until([&] { return (popup = shown_popup()) != 0; }))
        << "no preview; screenshot " << screenshot("no-preview");
    // Two pictures of the popup differ once the next frame is due.
    const auto take = [&] {
        return test::output_of("import -window " + std::to_string(popup) + " png:- 2>/dev/null");
    };
    const std::string first = take();
    ASSERT_FALSE(first.empty());
    screenshot("first-frame");
    EXPECT_TRUE(test::poll_until([&] { return take() != first; }))
        << "the preview did not change; screenshot " << screenshot("still");
    screenshot("next-frame");
}

}  // namespace
}  // namespace qm
