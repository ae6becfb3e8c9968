// The history window shown without the focus, as a user leaves it on a private X server: a click
// on the terminal the user works in puts the window away the way its dismiss behaviour says
// (hidden, folded to its title bar, or tucked against the screen edge it touches) and gives the
// keyboard back, so the keys typed after it reach the terminal alone. The pointer lands on the
// terminal and presses in one go, before the program has looked at the window under it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

// How the window is put away: hidden, folded to its title bar, tucked against the screen edge.
enum class PutAway { Hidden, Folded, Tucked };

struct DismissCase {
    const char* behavior;  // the configured dismiss behaviour
    PutAway put_away;
};

void PrintTo(const DismissCase& c, std::ostream* out) {
    *out << c.behavior;
}

class FocusLossWindow : public test::LiveWindow {
protected:
    // The screen's width and height.
    static std::pair<int, int> screen_size() {
        const std::string screen = test::output_of("xdotool getdisplaygeometry");
        const auto space = screen.find(' ');
        return {std::atoi(screen.c_str()),
                space == std::string::npos ? 0 : std::atoi(screen.c_str() + space + 1)};
    }

    // Whether the report and the X server show the window put away.
    static bool put_away(PutAway how, const Json& report, std::uint64_t window) {
        switch (how) {
            case PutAway::Hidden:
                return !shown(report) && !mapped(window);
            case PutAway::Folded:
                return report.at("windowState").value("isCollapsed", false);
            case PutAway::Tucked: {
                // Slid over the screen edge it touched until only a strip of it is left.
                const auto [screen_width, screen_height] = screen_size();
                const int left = geometry_value(window, "X");
                const int top = geometry_value(window, "Y");
                const int width = geometry_value(window, "WIDTH");
                const int height = geometry_value(window, "HEIGHT");
                const int seen_width = std::min(left + width, screen_width) - std::max(left, 0);
                const int seen_height = std::min(top + height, screen_height) - std::max(top, 0);
                return seen_width < width / 2 || seen_height < height / 2;
            }
        }
        return false;
    }

    // Whether the point is on the window.
    static bool on_window(std::uint64_t window, long x, long y) {
        const int left = geometry_value(window, "X");
        const int top = geometry_value(window, "Y");
        return x >= left && x < left + geometry_value(window, "WIDTH") && y >= top &&
               y < top + geometry_value(window, "HEIGHT");
    }

    // A corner of the terminal beside the window; none when the window covers all four.
    std::optional<std::pair<long, long>> beside_on_terminal(std::uint64_t window) {
        const std::uint64_t terminal = front_->window();
        for (const int right : {0, 1}) {
            for (const int bottom : {0, 1}) {
                const long x = geometry_value(terminal, "X") + 10 +
                               right * (geometry_value(terminal, "WIDTH") - 20);
                const long y = geometry_value(terminal, "Y") + 10 +
                               bottom * (geometry_value(terminal, "HEIGHT") - 20);
                if (!on_window(window, x, y)) {
                    return std::pair{x, y};
                }
            }
        }
        return std::nullopt;
    }

    // Starts the program with the dismiss behaviour and shows the window with the hotkey over
    // the terminal, holding the keyboard for it. It opens by the pointer, which is put in the
    // screen's bottom right corner: the window then touches the edges there.
    ::testing::AssertionResult show_in_the_corner(const char* behavior, Json& last) {
        std::filesystem::create_directories(folder_ / "data" / "Configs");
        test::write_test_file(folder_ / "data" / "Configs" / "ClipConfig.json",
                              std::string(R"({"dismissBehavior": ")") + behavior + R"("})");
        if (!start_in_background(last)) {
            return ::testing::AssertionFailure() << "not started";
        }
        const auto [screen_width, screen_height] = screen_size();
        if (!move_to({screen_width - 10, screen_height - 10})) {
            return ::testing::AssertionFailure() << "the pointer did not move";
        }
        press(test::kHistoryHotkey);
        if (!wait_for_report(
                [](const Json& r) {
                    return shown(r) && mapped(window_of(r)) &&
                           r.at("keyboard").value("hasFakeFocus", false);
                },
                &last)) {
            return ::testing::AssertionFailure() << "not shown: " << last.dump(2);
        }
        return ::testing::AssertionSuccess();
    }
};

class LiveFocusLoss : public FocusLossWindow, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(LiveFocusLoss, AClickOnTheTerminalPutsTheWindowAwayAndTheKeysReachTheTerminal) {
    const DismissCase& c = GetParam();
    // Shown with the hotkey over the terminal, the window takes the keys typed.
    Json last;
    ASSERT_TRUE(show_in_the_corner(c.behavior, last));
    const std::uint64_t window = window_of(last);
    type("abc");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return r.value("query", "") == "abc"; }, &last))
        << last.dump(2) << ", screenshot " << screenshot("not-typed");

    // A corner of the terminal beside the window (which opens where the pointer is).
    const std::optional<std::pair<long, long>> beside = beside_on_terminal(window);
    ASSERT_TRUE(beside) << "the window covers the terminal, screenshot " << screenshot("covered");
    const std::pair<long, long> on_terminal = *beside;
    ASSERT_TRUE(test::command_succeeds("xdotool mousemove " + std::to_string(on_terminal.first) +
                                       " " + std::to_string(on_terminal.second) + " click 1"));
    EXPECT_TRUE(wait_for_report(
        [&](const Json& r) {
            return !r.at("keyboard").value("hasFakeFocus", true) && put_away(c.put_away, r, window);
        },
        &last))
        << last.dump(2) << ", screenshot " << screenshot("still-shown");
    screenshot("clicked");

    ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " + front_->window_text()));
    type("done");
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "done\n"))
        << "the terminal got '" << front_->typed() << "', screenshot " << screenshot("typed");
    // None of them went to the window, as its next report shows.
    const double typed_at = report().value_or(Json::object()).value("elapsedMs", 0.0);
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return r.value("elapsedMs", 0.0) > typed_at; },
                                &last));
    EXPECT_EQ(last.value("query", ""), "abc");
}

// A window tucked at the edge comes out while the pointer is on the strip left of it, and tucks
// again once the pointer has left it, with nothing else happening: no click, no other window in
// front.
class LiveEdgeTuck : public FocusLossWindow {};

TEST_F(LiveEdgeTuck, TheWindowComesOutUnderThePointerAndTucksAgainWhenItLeaves) {
    Json last;
    ASSERT_TRUE(show_in_the_corner("EdgeHide", last));
    const std::uint64_t window = window_of(last);
    const std::optional<std::pair<long, long>> beside = beside_on_terminal(window);
    ASSERT_TRUE(beside) << "the window covers the terminal, screenshot " << screenshot("covered");
    ASSERT_TRUE(test::command_succeeds("xdotool mousemove " + std::to_string(beside->first) + " " +
                                       std::to_string(beside->second) + " click 1"));
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return !r.at("keyboard").value("hasFakeFocus", true) &&
                   put_away(PutAway::Tucked, r, window);
        },
        &last))
        << last.dump(2) << ", screenshot " << screenshot("not-tucked");

    // The middle of what is left of the window on the screen.
    const auto [screen_width, screen_height] = screen_size();
    const long left = std::max(geometry_value(window, "X"), 0);
    const long top = std::max(geometry_value(window, "Y"), 0);
    const long right =
        std::min(geometry_value(window, "X") + geometry_value(window, "WIDTH"), screen_width);
    const long bottom =
        std::min(geometry_value(window, "Y") + geometry_value(window, "HEIGHT"), screen_height);
    ASSERT_LT(left, right);
    ASSERT_LT(top, bottom);
    ASSERT_TRUE(move_to({(left + right - 1) / 2, (top + bottom - 1) / 2}));
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return shown(r) && !put_away(PutAway::Tucked, r, window); }, &last))
        << last.dump(2) << ", screenshot " << screenshot("not-out");

    ASSERT_TRUE(move_to(*beside));
    EXPECT_TRUE(wait_for_report(
        [&](const Json& r) { return shown(r) && put_away(PutAway::Tucked, r, window); }, &last))
        << last.dump(2) << ", screenshot " << screenshot("not-tucked-again");
}

INSTANTIATE_TEST_SUITE_P(DismissBehaviors, LiveFocusLoss,
                         ::testing::Values(DismissCase{"Hide", PutAway::Hidden},
                                           DismissCase{"Fold", PutAway::Folded},
                                           DismissCase{"EdgeHide", PutAway::Tucked}),
                         [](const ::testing::TestParamInfo<DismissCase>& param_info) {
                             return std::string(param_info.param.behavior);
                         });

}  // namespace
}  // namespace qm
