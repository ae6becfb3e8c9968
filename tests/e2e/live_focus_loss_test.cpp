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

class LiveFocusLoss : public test::LiveWindow, public ::testing::WithParamInterface<DismissCase> {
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
};

TEST_P(LiveFocusLoss, AClickOnTheTerminalPutsTheWindowAwayAndTheKeysReachTheTerminal) {
    const DismissCase& c = GetParam();
    std::filesystem::create_directories(folder_ / "data" / "Configs");
    test::write_test_file(folder_ / "data" / "Configs" / "ClipConfig.json",
                          std::string(R"({"dismissBehavior": ")") + c.behavior + R"("})");
    Json last;
    ASSERT_TRUE(start_in_background(last));

    // Shown with the hotkey over the terminal, the window takes the keys typed. It opens by the
    // pointer, which is put in the screen's bottom right corner: the window then touches the
    // edges there.
    const auto [screen_width, screen_height] = screen_size();
    ASSERT_TRUE(move_to({screen_width - 10, screen_height - 10}));
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return shown(r) && mapped(window_of(r)) &&
                   r.at("keyboard").value("hasFakeFocus", false);
        },
        &last))
        << last.dump(2);
    const std::uint64_t window = window_of(last);
    type("abc");
    ASSERT_TRUE(wait_for_report([](const Json& r) { return r.value("query", "") == "abc"; }, &last))
        << last.dump(2) << ", screenshot " << screenshot("not-typed");

    // A corner of the terminal beside the window (which opens where the pointer is).
    const std::uint64_t terminal = front_->window();
    const auto on_window = [&](long x, long y) {
        const int left = geometry_value(window, "X");
        const int top = geometry_value(window, "Y");
        return x >= left && x < left + geometry_value(window, "WIDTH") && y >= top &&
               y < top + geometry_value(window, "HEIGHT");
    };
    std::optional<std::pair<long, long>> beside;
    for (const int right : {0, 1}) {
        for (const int bottom : {0, 1}) {
            const long x = geometry_value(terminal, "X") + 10 +
                           right * (geometry_value(terminal, "WIDTH") - 20);
            const long y = geometry_value(terminal, "Y") + 10 +
                           bottom * (geometry_value(terminal, "HEIGHT") - 20);
            if (!beside && !on_window(x, y)) {
                beside = std::pair{x, y};
            }
        }
    }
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

INSTANTIATE_TEST_SUITE_P(DismissBehaviors, LiveFocusLoss,
                         ::testing::Values(DismissCase{"Hide", PutAway::Hidden},
                                           DismissCase{"Fold", PutAway::Folded},
                                           DismissCase{"EdgeHide", PutAway::Tucked}),
                         [](const ::testing::TestParamInfo<DismissCase>& param_info) {
                             return std::string(param_info.param.behavior);
                         });

}  // namespace
}  // namespace qm
