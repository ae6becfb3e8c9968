#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/x11/x11_display.h"

namespace qm::platform::x11 {
namespace {

TEST(X11DisplayRules, DpiComesFromTheXftDpiResource) {
    struct Case {
        std::string_view resources;
        std::uint32_t dpi;
    };
    const Case cases[] = {
        {"", 96},
        {"Xft.antialias:\t1\n", 96},
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi:  120.4  \nXft.hinting:\t1\n", 120},
        {"Xft.dpi:\t96.6", 97},
        {"Xft.dpix:\t144\n", 96},
        {"Xft.dpi:\tlarge\n", 96},
        {"Xft.dpi:\t0\n", 96},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dpi_of_resources(c.resources), c.dpi) << c.resources;
    }
}

TEST(X11DisplayRules, DpiComesFromTheSettingsManagersXftDpi) {
    struct Case {
        std::vector<std::pair<std::string, std::int32_t>> integers;
        std::optional<std::uint32_t> dpi;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"Xft/DPI", 144 * 1024}}, 144},
        {{{"Gtk/CursorThemeSize", 24}, {"Xft/DPI", 98304}}, 96},
        {{{"Xft/DPI", 123000}}, 120},  // 120.1
        {{{"Xft/DPI", -1}}, std::nullopt},  // the manager leaves it to the resources
        {{{"Xft/DPI", 0}}, std::nullopt},
        {{{"Xft/DPI", 512}}, std::nullopt},
        {{{"Xft/Hinting", 1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        XSettings settings;
        settings.integers = c.integers;
        EXPECT_EQ(dpi_of_xsettings(settings), c.dpi)
            << (c.integers.empty() ? 0 : c.integers.back().second);
    }
}

TEST(X11DisplayRules, WorkAreaIsClippedToTheMonitor) {
    struct Case {
        PixelRect monitor;
        PixelRect area;
        PixelRect expected;
    };
    const Case cases[] = {
        {{0, 0, 1280, 800}, {0, 30, 1280, 800}, {0, 30, 1280, 800}},
        // One desktop-wide area over two monitors: each keeps its own part.
        {{1280, 0, 2560, 1024}, {0, 30, 2560, 1024}, {1280, 30, 2560, 1024}},
        {{0, 0, 1280, 800}, {-100, -100, 2000, 2000}, {0, 0, 1280, 800}},
        // No overlap: the monitor itself.
        {{0, 0, 1280, 800}, {2000, 0, 2100, 100}, {0, 0, 1280, 800}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clip_work_area(c.monitor, c.area), c.expected);
    }
}

}  // namespace
}  // namespace qm::platform::x11
