#pragma once
// The copy toast as the live tests drive it: its cards in the window report, its controls where
// the X server has its window, and the pointer put on one of them the way a user's hand does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {

class LiveToastWindow : public LiveWindow {
protected:
    // The report once the toast shows `cards` cards in a mapped window.
    ::testing::AssertionResult wait_for_toast_cards(int cards, Json& report) {
        Json last;
        const bool seen = wait_for_report(
            [&](const Json& r) {
                return r.contains("toast") && r.at("toast").is_object() &&
                       r.at("toast").value("cards", 0) == cards &&
                       mapped(r.at("toast").value("sourceHwnd", std::uint64_t{0}));
            },
            &last);
        if (!seen)
            return ::testing::AssertionFailure()
                   << "no toast with " << cards << " cards: " << last.dump(2);
        report = last;
        return ::testing::AssertionSuccess();
    }

    static std::uint64_t toast_window(const Json& report) {
        return report.at("toast").value("sourceHwnd", std::uint64_t{0});
    }

    // The toast's control whose id starts with `prefix` (one per card: "paste.<card>").
    static const Json* toast_control(const Json& report, std::string_view prefix) {
        const auto controls = report.find("copyToastControls");
        if (controls == report.end() || !controls->is_object())
            return nullptr;
        for (const auto& [id, bounds] : controls->items())
            if (id.starts_with(prefix))
                return &bounds;
        return nullptr;
    }

    // The middle of the only card's control `prefix` once the report lists it where the X
    // server has the toast's window `window` (a report written before the toast's last
    // placement names its old place), with the pointer resting there and the toast hovered: a
    // warp (xdotool's mousemove) is followed a little later, and once the toast sees the pointer
    // over it, a click is answered where it happens.
    ::testing::AssertionResult point_at_toast_control(std::uint64_t window, std::string_view prefix,
                                                      std::pair<long, long>& at) {
        Json last;
        const auto placed = [&](const Json& r) {
            const Json* frame = toast_control(r, "copy-toast");
            return frame != nullptr && toast_control(r, prefix) != nullptr &&
                   std::lround(frame->value("x", -1.0)) == geometry_value(window, "X") &&
                   std::lround(frame->value("y", -1.0)) == geometry_value(window, "Y");
        };
        if (!wait_for_report(placed, &last))
            return ::testing::AssertionFailure()
                   << "no toast control " << prefix << ": " << last.dump();
        const Json& b = *toast_control(last, prefix);
        at = {std::lround(b.value("x", 0.0) + b.value("width", 0.0) / 2),
              std::lround(b.value("y", 0.0) + b.value("height", 0.0) / 2)};
        if (!move_to(at))
            return ::testing::AssertionFailure() << "the pointer did not move";
        if (!wait_for_report([](const Json& r) {
                return r.contains("toast") && r.at("toast").is_object() &&
                       r.at("toast").value("hovered", false);
            }))
            return ::testing::AssertionFailure() << "the toast never saw the pointer";
        return ::testing::AssertionSuccess();
    }
};

}  // namespace qm::test
