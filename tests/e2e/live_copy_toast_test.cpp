// The copy toast of the real program on a private X server: a copy in the terminal shows a card
// in a window that floats at the configured edge of the work area and never takes the focus,
// and the toast route's "paste and Enter" types the copied item into the editor in front.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_toast_fixture.h"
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


// The cards as the screen shows them without a compositing manager (Xvfb with openbox has
// none), light and dark, at 96 and 144 dpi: beside and between the cards the screen shows what
// it showed before the toast came, the dark cards' corners are no white, and where a closed card
// was the screen shows what lies beneath again once the toast has one card left, and again once
// the last card has run out.
struct ToastLookCase {
    const char* name;
    int dpi;
    const char* theme;  // as the Global page stores it
    bool dark;
};

class LiveCopyToastLook : public LiveToastWindow,
                          public ::testing::WithParamInterface<ToastLookCase> {
protected:
    struct Rect {
        long x = 0, y = 0, width = 0, height = 0;
    };
    static Rect rect_of(const Json& b) {
        return {std::lround(b.value("x", 0.0)), std::lround(b.value("y", 0.0)),
                std::lround(b.value("width", 0.0)), std::lround(b.value("height", 0.0))};
    }
    static std::vector<Rect> cards_of(const Json& report) {
        std::vector<Rect> cards;
        for (const auto& [id, b] : report.at("copyToastControls").items())
            if (id.starts_with("toast-card."))
                cards.push_back(rect_of(b));
        return cards;
    }
    static Rect window_rect(std::uint64_t window) {
        return {geometry_value(window, "X"), geometry_value(window, "Y"),
                geometry_value(window, "WIDTH"), geometry_value(window, "HEIGHT")};
    }
    static std::string crop(const Rect& r) {
        return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
               std::to_string(r.x) + "+" + std::to_string(r.y);
    }
    // How many pixels of `area` outside the cards differ from what `before` showed there. Each
    // card is grown by `grow` pixels: its edges fall between pixels, and the window's shape
    // rounds them outwards to whole device-independent pixels.
    static long drawn_beside_cards(const std::filesystem::path& before,
                                   const std::filesystem::path& after, const Rect& area,
                                   const std::vector<Rect>& cards, long grow) {
        std::string mask = "\\( -size " + std::to_string(area.width) + "x" +
                           std::to_string(area.height) + " xc:white -fill black";
        for (const Rect& c : cards)
            mask += " -draw 'rectangle " + std::to_string(c.x - area.x - grow) + "," +
                    std::to_string(c.y - area.y - grow) + " " +
                    std::to_string(c.x - area.x + c.width - 1 + grow) + "," +
                    std::to_string(c.y - area.y + c.height - 1 + grow) + "'";
        mask += " \\)";
        const std::string out = output_of(
            "convert \\( '" + before.string() + "' -crop " + crop(area) + " +repage \\) \\( '" +
            after.string() + "' -crop " + crop(area) +
            " +repage \\) -compose difference -composite -colorspace gray -threshold 8% " + mask +
            " -compose multiply -composite -format '%[fx:round(mean*w*h)]' info: 2>&1");
        char* end = nullptr;
        const long count = std::strtol(out.c_str(), &end, 10);
        return end == out.c_str() ? -1 : count;
    }
    // Whether one of the pixels just inside a card's corners is white (all channels above 0xE0).
    static bool white_corner(const std::filesystem::path& shot, const Rect& c) {
        const std::string out = output_of(
            "convert '" + shot.string() + "' -crop " + crop(c) +
            " +repage -depth 8 -format '%[pixel:p{1,1}] %[pixel:p{" + std::to_string(c.width - 2) +
            ",1}] %[pixel:p{1," + std::to_string(c.height - 2) + "}] %[pixel:p{" +
            std::to_string(c.width - 2) + "," + std::to_string(c.height - 2) + "}]' info: 2>&1");
        std::istringstream pixels(out);
        for (std::string pixel; pixels >> pixel;) {
            int r = 0, g = 0, b = 0;
            if (std::sscanf(pixel.c_str(), "srgb(%d,%d,%d)", &r, &g, &b) == 3 &&
                std::min({r, g, b}) > 0xE0)
                return true;
        }
        return false;
    }
    // The colours of the three pixel columns just inside the card's left edge (outermost first)
    // and of the three just inside its right edge (outermost first), on the row through the
    // card's middle: a card drawn whole shows its border alike on both sides.
    static std::vector<std::array<int, 3>> edge_pixels(const std::filesystem::path& shot,
                                                       const Rect& c) {
        const long y = c.y + c.height / 2;
        std::string format;
        for (const long x :
             {c.x, c.x + 1, c.x + 2, c.x + c.width - 1, c.x + c.width - 2, c.x + c.width - 3})
            format += "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}] ";
        const std::string out = output_of("convert '" + shot.string() + "' -depth 8 -format '" +
                                          format + "' info: 2>&1");
        std::vector<std::array<int, 3>> pixels;
        std::istringstream words(out);
        for (std::string pixel; words >> pixel;) {
            std::array<int, 3> rgb{};
            if (std::sscanf(pixel.c_str(), "srgb(%d,%d,%d)", &rgb[0], &rgb[1], &rgb[2]) == 3)
                pixels.push_back(rgb);
        }
        return pixels;
    }
    // Whether the card's right edge shows what its left edge shows (each channel within 0x20):
    // a card cut at its right shows its inside or what lies beside it there instead of its
    // border.
    static bool right_edge_whole(const std::filesystem::path& shot, const Rect& c,
                                 std::string& seen) {
        const std::vector<std::array<int, 3>> pixels = edge_pixels(shot, c);
        seen.clear();
        for (const auto& p : pixels)
            seen += "#" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                    std::to_string(p[2]) + " ";
        if (pixels.size() != 6)
            return false;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                if (std::abs(pixels[i][k] - pixels[i + 3][k]) > 0x20)
                    return false;
        return true;
    }
    static Rect joined(const Rect& a, const Rect& b) {
        const long x = std::min(a.x, b.x);
        const long y = std::min(a.y, b.y);
        return {x, y, std::max(a.x + a.width, b.x + b.width) - x,
                std::max(a.y + a.height, b.y + b.height) - y};
    }
};

TEST_P(LiveCopyToastLook, WithoutACompositorTheScreenShowsTheCardsAndNothingElse) {
    const ToastLookCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    ASSERT_NO_FATAL_FAILURE(set_dpi(c.dpi));
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("settings.form.update",
              {{"configId", "global"}, {"values", {{"UiThemeMode", std::string(c.theme)}}}});
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return r.value("theme", "") == (c.dark ? "dark" : "light"); },
        &last))
        << last.value("theme", "");
    host_->ok("clip.config.update", {{"showCopyMessage", true}});
    ASSERT_TRUE(move_to({0, 0}));
    const auto before = screenshot(std::string(c.name) + "-before");

    copy_text("the older card");
    ASSERT_TRUE(wait_for_first_item("the older card"));
    Json report;
    ASSERT_TRUE(wait_for_toast_cards(1, report));
    const std::uint64_t toast = toast_window(report);
    // The pointer over the toast holds its cards on screen while the screen is read.
    std::pair<long, long> at;
    ASSERT_TRUE(point_at_toast_control(toast, "toast-item-line.", at));
    copy_text("the newer card");
    ASSERT_TRUE(wait_for_first_item("the newer card"));
    ASSERT_TRUE(wait_for_toast_cards(2, report));

    // Once the report has both cards where the X server has the window.
    const auto settled = [&](int cards, Json& seen) {
        return wait_for_report(
            [&](const Json& r) {
                const Json* frame = toast_control(r, "copy-toast");
                return r.contains("toast") && r.at("toast").value("cards", 0) == cards &&
                       frame != nullptr && r.contains("copyToastControls") &&
                       static_cast<int>(cards_of(r).size()) == cards &&
                       std::lround(frame->value("x", -1.0)) == geometry_value(toast, "X") &&
                       std::lround(frame->value("y", -1.0)) == geometry_value(toast, "Y") &&
                       std::lround(frame->value("height", -1.0)) ==
                           geometry_value(toast, "HEIGHT");
            },
            &seen);
    };
    ASSERT_TRUE(settled(2, report)) << report.dump();
    const Rect two = window_rect(toast);
    // A device-independent pixel and the report's rounding.
    const long grow = 1 + (c.dpi + 95) / 96;
    const std::vector<Rect> cards = cards_of(report);
    long beside = -1;
    bool corner = false;
    std::filesystem::path shot;
    const bool clean = poll_until([&] {
        shot = screenshot(std::string(c.name) + "-two-cards");
        beside = drawn_beside_cards(before, shot, two, cards, grow);
        corner = false;
        for (const Rect& card : cards)
            corner = corner || (c.dark && white_corner(shot, card));
        return beside == 0 && !corner;
    });
    EXPECT_TRUE(clean) << beside << " pixels drawn beside the cards in " << crop(two)
                       << (corner ? "; a dark card has a white corner" : "");
    // Each card shows whole up to its right edge: its border there as at its left.
    for (const Rect& card : cards) {
        std::string edges;
        EXPECT_TRUE(right_edge_whole(shot, card, edges))
            << "the card " << crop(card) << " is cut at its right edge (left edge inwards, then "
            << "right edge inwards): " << edges;
    }

    // The older card closed: the toast keeps the newer one, and nothing stays where the older
    // one was.
    std::optional<std::pair<long, long>> close;
    long lowest = -1;
    for (const auto& [id, b] : report.at("copyToastControls").items()) {
        if (id.starts_with("toast-close.") && b.value("y", 0.0) > lowest) {
            lowest = std::lround(b.value("y", 0.0));
            close = std::pair{std::lround(b.value("x", 0.0) + b.value("width", 0.0) / 2),
                              std::lround(b.value("y", 0.0) + b.value("height", 0.0) / 2)};
        }
    }
    ASSERT_TRUE(close);
    ASSERT_TRUE(click_at(*close, 1));
    ASSERT_TRUE(settled(1, report)) << report.dump();
    const Rect area = joined(two, window_rect(toast));
    const std::vector<Rect> left = cards_of(report);
    const bool gone = poll_until([&] {
        shot = screenshot(std::string(c.name) + "-one-card");
        beside = drawn_beside_cards(before, shot, area, left, grow);
        return beside == 0;
    });
    EXPECT_TRUE(gone) << beside << " pixels drawn in " << crop(area)
                      << " beside the card left";

    // The pointer leaves: the last card runs out and fades, and the screen shows what it showed
    // before the toast came, where either card was.
    ASSERT_TRUE(move_to({0, 0}));
    ASSERT_TRUE(wait_for_report([](const Json& r) {
        return !r.contains("toast") || !r.at("toast").is_object() ||
               r.at("toast").value("cards", 1) == 0;
    }));
    const bool cleared = poll_until([&] {
        shot = screenshot(std::string(c.name) + "-no-card");
        beside = drawn_beside_cards(before, shot, area, {}, grow);
        return beside == 0;
    });
    EXPECT_TRUE(cleared) << beside << " pixels drawn in " << crop(area) << " with no card left";
}

INSTANTIATE_TEST_SUITE_P(
    Look, LiveCopyToastLook,
    ::testing::Values(ToastLookCase{"light96", 96, "Light", false},
                      ToastLookCase{"dark96", 96, "Dark", true},
                      ToastLookCase{"light144", 144, "Light", false},
                      ToastLookCase{"dark144", 144, "Dark", true}),
    [](const ::testing::TestParamInfo<ToastLookCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace qm::test
