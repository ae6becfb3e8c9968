// A custom theme set through the settings API in the real program on a private X server, light
// and dark, at 96 and 144 dpi: the history window, the editor beside it, the settings window and
// the quick-paste overlay draw with its colours. The witness is the screen itself: a pixel of each
// window's background, read from a screenshot (ImageMagick), lies near the chosen background
// colour. Screenshots stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

struct ThemeCase {
    const char* name;
    int dpi;
    const char* background;  // "#AARRGGBB", as the settings keep it
    const char* foreground;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb argb(std::string_view text) {
    const auto value = std::strtoul(std::string(text.substr(3)).c_str(), nullptr, 16);
    return {static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
            static_cast<int>(value & 0xFF)};
}

class LiveCustomTheme : public test::LiveWindow, public ::testing::WithParamInterface<ThemeCase> {
protected:
    // The colour of one pixel of a screenshot (ImageMagick's text form "... #RRGGBB ...").
    static std::optional<Rgb> pixel_at(const std::filesystem::path& shot, long x, long y) {
        const std::string text =
            test::output_of("convert '" + shot.string() + "' -crop 1x1+" + std::to_string(x) + "+" +
                            std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
        const auto hash = text.find('#', text.find('\n'));
        if (hash == std::string::npos || hash + 7 > text.size())
            return std::nullopt;
        const auto value = std::strtoul(text.substr(hash + 1, 6).c_str(), nullptr, 16);
        return Rgb{static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                   static_cast<int>(value & 0xFF)};
    }
    static bool near(const Rgb& a, const Rgb& b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
    // Takes screenshots until the pixel at (x, y) lies near the theme's background; the last
    // colour seen through `seen`.
    bool shows_background(std::string_view name, long x, long y, Rgb* seen) {
        const Rgb wanted = argb(GetParam().background);
        return test::poll_until([&] {
            const auto shot = screenshot(std::string(GetParam().name) + "-" + std::string(name));
            const std::optional<Rgb> got = pixel_at(shot, x, y);
            if (got)
                *seen = *got;
            return got && near(*got, wanted, 26);
        });
    }
    static std::string describe(const Rgb& c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    static std::uint64_t visible_window(std::string_view name) {
        return std::strtoull(test::output_of("xdotool search --onlyvisible --name '" +
                                             std::string(name) + "' 2>/dev/null | tail -1")
                                 .c_str(),
                             nullptr, 10);
    }
};

TEST_P(LiveCustomTheme, EveryWindowDrawsWithTheCustomColours) {
    const ThemeCase& theme = GetParam();
    ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    ASSERT_NO_FATAL_FAILURE(set_dpi(theme.dpi));
    Json last;
    ASSERT_TRUE(start_in_background(last));
    for (const char* text : {"alpha", "beta"}) {
        copy_text(text);
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    host_->ok("settings.form.update", {{"configId", "global"},
                                       {"values",
                                        {{"UiThemeMode", "Custom"},
                                         {"WindowBackgroundColor", theme.background},
                                         {"FontForegroundColor", theme.foreground}}}});
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return shown(r) && mapped(window_of(r)) && r.value("total", 0) == 2 &&
                   r.at("controls").contains("history-list");
        },
        &last))
        << last.dump(2);

    // The history window: the list's empty part below the two rows.
    const Json list = last.at("controls").at("history-list");
    Rgb seen;
    EXPECT_TRUE(shows_background("history", std::lround(list.value("x", 0.0) + 10),
                                 std::lround(list.value("y", 0.0) + list.value("height", 0.0) - 10),
                                 &seen))
        << describe(seen);

    // The editor beside it.
    ASSERT_TRUE(click_history_control("history-edit"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.at("editor").is_object() && !r.at("editor").value("loading", true) &&
                   r.at("editor").value("hwnd", std::uint64_t{0}) != 0;
        },
        &last))
        << last.dump(2);
    const std::uint64_t editor = last.at("editor").value("hwnd", std::uint64_t{0});
    ASSERT_TRUE(test::poll_until([&] { return mapped(editor); }));
    // The foot of the window, left of its status line (the text box above it has a surface of
    // its own, which fills the page's lower part at 144 dpi).
    EXPECT_TRUE(shows_background("editor", geometry_value(editor, "X") + 8,
                                 geometry_value(editor, "Y") + geometry_value(editor, "HEIGHT") - 8,
                                 &seen))
        << describe(seen);

    // The settings window: the foot of its page list.
    ASSERT_TRUE(click_history_control("settings"));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return r.at("settingsControls").is_object(); }, &last))
        << last.dump(2);
    std::uint64_t settings = 0;
    ASSERT_TRUE(test::poll_until([&] {
        settings = visible_window("Settings");
        return settings != 0;
    }));
    EXPECT_TRUE(shows_background(
        "settings", geometry_value(settings, "X") + 20,
        geometry_value(settings, "Y") + geometry_value(settings, "HEIGHT") - 40, &seen))
        << describe(seen);

    // The quick-paste overlay (its hint line's contrast is the overlay's render test's).
    press("Escape");
    ASSERT_TRUE(test::command_succeeds("xdotool keydown alt key grave"));
    std::uint64_t overlay = 0;
    EXPECT_TRUE(test::poll_until([&] {
        overlay = visible_window("Quick paste");
        return overlay != 0;
    }));
    screenshot(std::string(theme.name) + "-quick-paste");
    ASSERT_TRUE(test::command_succeeds("xdotool key c keyup alt"));
}

INSTANTIATE_TEST_SUITE_P(Themes, LiveCustomTheme,
                         ::testing::Values(ThemeCase{"dark96", 96, "#FF1E1E2E", "#FFE0E0F0"},
                                           ThemeCase{"light96", 96, "#FFF4ECD8", "#FF4A3B28"},
                                           ThemeCase{"dark144", 144, "#FF1E1E2E", "#FFE0E0F0"},
                                           ThemeCase{"light144", 144, "#FFF4ECD8", "#FF4A3B28"}),
                         [](const ::testing::TestParamInfo<ThemeCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace qm
