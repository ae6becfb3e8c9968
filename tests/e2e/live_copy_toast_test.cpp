// The copy toast of the real program on a private X server: a copy in the terminal shows a card
// in a window that floats at the configured edge of the work area and never takes the focus,
// and the toast route's "paste and Enter" types the copied item into the editor in front.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

class LiveCopyToast : public LiveWindow {
protected:
    // The toast member of the report once it shows `cards` cards in a mapped window.
    ::testing::AssertionResult wait_for_cards(int cards, Json& toast) {
        Json last;
        const bool seen = wait_for_report(
            [&](const Json& r) {
                return r.contains("toast") && r.at("toast").value("cards", 0) == cards &&
                       mapped(r.at("toast").value("sourceHwnd", std::uint64_t{0}));
            },
            &last);
        if (!seen) {
            return ::testing::AssertionFailure()
                   << "no toast with " << cards << " cards: " << last.dump(2);
        }
        toast = last.at("toast");
        return ::testing::AssertionSuccess();
    }
};

TEST_F(LiveCopyToast, ACopyShowsACardAtTheEdgeWithoutTakingTheFocus) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    // The toast's placement is the configuration's default, "BottomRight".
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    const std::uint64_t terminal = active_window();
    ASSERT_NE(terminal, 0U);

    copy_text("a copy the toast shows");
    ASSERT_TRUE(wait_for_first_item("a copy the toast shows"));
    Json toast;
    ASSERT_TRUE(wait_for_cards(1, toast));
    const std::uint64_t window = toast.value("sourceHwnd", std::uint64_t{0});
    screenshot("copy-toast-bottom-right");
    EXPECT_EQ(active_window(), terminal) << "the toast took the focus";

    // Inside the screen, against its right and bottom edges (14 px margins at 96 dpi).
    const int x = geometry_value(window, "X");
    const int y = geometry_value(window, "Y");
    const int width = geometry_value(window, "WIDTH");
    const int height = geometry_value(window, "HEIGHT");
    int screen_width = 0;
    int screen_height = 0;
    ASSERT_EQ(std::sscanf(output_of("xdotool getdisplaygeometry").c_str(), "%d %d", &screen_width,
                          &screen_height),
              2);
    EXPECT_GT(width, 0);
    EXPECT_EQ(x + width, screen_width - 14);
    EXPECT_EQ(y + height, screen_height - 14);

    // A second copy stacks a second card in the same window, which keeps its bottom edge.
    copy_text("and a second one");
    ASSERT_TRUE(wait_for_first_item("and a second one"));
    ASSERT_TRUE(wait_for_cards(2, toast));
    EXPECT_EQ(toast.value("sourceHwnd", std::uint64_t{0}), window);
    EXPECT_EQ(geometry_value(window, "Y") + geometry_value(window, "HEIGHT"), screen_height - 14);
    screenshot("copy-toast-two-cards");
    EXPECT_EQ(active_window(), terminal);
}

// The toast at the desktop's scaling: its bottom-right placement keeps margins of 14 px scaled
// (14, 21, 28 at 96, 144, 192 dpi) from the work area's edges, and its first size scales too.
class LiveCopyToastDpi : public LiveCopyToast, public ::testing::WithParamInterface<int> {};

TEST_P(LiveCopyToastDpi, TheMarginsFollowTheScale) {
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    set_dpi(GetParam());
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    copy_text("scaled " + std::to_string(GetParam()));
    ASSERT_TRUE(wait_for_first_item("scaled " + std::to_string(GetParam())));
    Json toast;
    ASSERT_TRUE(wait_for_cards(1, toast));
    const std::uint64_t window = toast.value("sourceHwnd", std::uint64_t{0});
    screenshot("copy-toast-" + std::to_string(GetParam()) + "dpi");
    int screen_width = 0;
    int screen_height = 0;
    ASSERT_EQ(std::sscanf(output_of("xdotool getdisplaygeometry").c_str(), "%d %d", &screen_width,
                          &screen_height),
              2);
    const int margin = (14 * GetParam() + 95) / 96;
    EXPECT_EQ(geometry_value(window, "X") + geometry_value(window, "WIDTH"), screen_width - margin);
    EXPECT_EQ(geometry_value(window, "Y") + geometry_value(window, "HEIGHT"),
              screen_height - margin);
    EXPECT_LE(geometry_value(window, "HEIGHT"), screen_height - 2 * margin);
}

INSTANTIATE_TEST_SUITE_P(Dpi, LiveCopyToastDpi, ::testing::Values(96, 144, 192));

TEST_F(LiveCopyToast, PasteAndEnterThroughTheToastRouteTypesIntoTheEditor) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    copy_text("pasted from the toast");
    ASSERT_TRUE(wait_for_first_item("pasted from the toast"));
    Json toast;
    ASSERT_TRUE(wait_for_cards(1, toast));
    const std::string id = items().front().value("id", "");
    ASSERT_FALSE(id.empty());

    start_editor("");
    const auto reply =
        host_->request("POST", "/api/clip/toast",
                       dump_json_compact(Json{{"action", "pasteEnter"}, {"itemId", id}}));
    EXPECT_EQ(reply.body, dump_json_compact(Json{{"ok", true}, {"itemId", id}}));
    EXPECT_TRUE(editor_saved("pasted from the toast\n"));
    // The toast went before the paste.
    EXPECT_TRUE(wait_for_report([](const Json& r) {
        return !r.contains("toast") || r.at("toast").value("cards", 1) == 0;
    }));
}

}  // namespace
}  // namespace qm::test
