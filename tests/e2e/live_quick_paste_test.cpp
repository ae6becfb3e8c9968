// The quick-paste overlay in the real program on a private X server: with the xterm in front
// (`cat > file`) and three clips copied, holding Alt and pressing the backquote key twice shows
// the overlay near the pointer with the second row active, while the xterm keeps the focus;
// releasing Alt hides the overlay and types that row into the xterm; C with Alt held cancels
// the session and reaches neither the window manager nor a text editor in front. The overlay fits
// its work area, also on a scaled desktop (QM_XVFB_DPI=144 scripts/with-xvfb ...), and follows the
// desktop's text scale as a settings manager publishes it. The X server
// (xdotool, xprop, xwininfo) is the witness; screenshots stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

class LiveQuickPaste : public test::LiveWindow {
protected:
    // Starts the program in the background and copies the texts (each as a line) from the
    // xterm, the last one newest.
    void start_with_copies(const std::vector<std::string>& texts) {
        Json last;
        ASSERT_TRUE(start_in_background(last));
        for (const std::string& text : texts) {
            copy_text(text + "\n");
            ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
        }
    }

    // The overlay's X window (by its title), 0 while there is none.
    static std::uint64_t overlay_window() {
        const std::string found =
            test::output_of("xdotool search --all --onlyvisible --name 'Quick paste' 2>/dev/null");
        return std::strtoull(found.c_str(), nullptr, 10);
    }
    static std::uint64_t overlay_window_any() {
        const std::string found =
            test::output_of("xdotool search --all --name 'Quick paste' 2>/dev/null");
        return std::strtoull(found.c_str(), nullptr, 10);
    }
    // The root's _NET_ACTIVE_WINDOW (0 when none).
    static std::uint64_t net_active_window() {
        const std::string root = test::output_of("xprop -root _NET_ACTIVE_WINDOW");
        const std::size_t at = root.find("# ");
        return at == std::string::npos ? 0 : std::strtoull(root.c_str() + at + 2, nullptr, 16);
    }
    // x, y, width, height of a window on the screen.
    static std::vector<long> geometry(std::uint64_t window) {
        const std::string info = test::output_of("xwininfo -id " + std::to_string(window));
        const auto number = [&](std::string_view label) {
            const std::size_t at = info.find(label);
            return at == std::string::npos
                       ? -1L
                       : std::strtol(info.c_str() + at + label.size(), nullptr, 10);
        };
        return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"),
                number("Width:"), number("Height:")};
    }
    // The desktop's work area (_NET_WORKAREA of the first desktop).
    static std::vector<long> work_area() {
        const std::string text = test::output_of("xprop -root _NET_WORKAREA");
        const std::size_t at = text.find("= ");
        std::vector<long> values;
        if (at == std::string::npos) {
            return values;
        }
        std::istringstream in(text.substr(at + 2));
        std::string part;
        while (values.size() < 4 && std::getline(in, part, ',')) {
            values.push_back(std::strtol(part.c_str(), nullptr, 10));
        }
        return values;
    }

    // Holds Alt, presses the backquote key twice and waits for the overlay; the overlay's window.
    std::uint64_t hold_alt_and_press_twice() {
        EXPECT_TRUE(test::command_succeeds("xdotool mousemove 300 300"));
        EXPECT_TRUE(test::command_succeeds("xdotool keydown alt"));
        EXPECT_TRUE(test::command_succeeds("xdotool key --delay 120 grave grave"));
        std::uint64_t overlay = 0;
        EXPECT_TRUE(test::poll_until([&] {
            overlay = overlay_window();
            return mapped(overlay);
        })) << "no overlay on the screen";
        return overlay;
    }

    void check_fits_work_area(std::uint64_t overlay) {
        const std::vector<long> box = geometry(overlay);
        const std::vector<long> area = work_area();
        ASSERT_EQ(box.size(), 4u);
        ASSERT_EQ(area.size(), 4u) << test::output_of("xprop -root _NET_WORKAREA");
        EXPECT_GT(box[2], 0);
        EXPECT_GT(box[3], 0);
        EXPECT_GE(box[0], area[0]);
        EXPECT_GE(box[1], area[1]);
        EXPECT_LE(box[0] + box[2], area[0] + area[2]);
        EXPECT_LE(box[1] + box[3], area[1] + area[3]);
    }

    void run_quick_paste(std::string_view shot) {
        ASSERT_NO_FATAL_FAILURE(start_with_copies({"first", "second", "third"}));
        const std::vector<Json> rows = items();
        ASSERT_GE(rows.size(), 3u);
        const std::string second_row = rows[1].value("displayText", "");
        ASSERT_TRUE(test::poll_until([&] { return active_window() == front_->window(); }));

        const std::uint64_t overlay = hold_alt_and_press_twice();
        ASSERT_NE(overlay, 0u);
        screenshot(shot);
        // The xterm keeps the focus while the overlay shows.
        EXPECT_EQ(net_active_window(), front_->window());
        EXPECT_EQ(active_window(), front_->window());
        check_fits_work_area(overlay);
        std::cout << "overlay " << overlay << " geometry";
        for (long v : geometry(overlay))
            std::cout << " " << v;
        std::cout << "\n"
                  << test::output_of("xprop -id " + std::to_string(overlay) +
                                     " _NET_WM_WINDOW_TYPE _NET_WM_STATE WM_HINTS")
                  << test::output_of("xwininfo -id " + std::to_string(overlay) +
                                     " | grep -E 'Depth|Visual|Override'");

        EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
        EXPECT_TRUE(test::poll_until([&] { return !mapped(overlay_window_any()); }))
            << "the overlay stays on the screen";
        EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), second_row + "\n"))
            << "typed: '" << front_->typed() << "'";
    }
};

TEST_F(LiveQuickPaste, HoldingAltAndPressingBackquoteTwicePastesTheSecondRow) {
    run_quick_paste("second-row");
}

// The desktop's text scaling as a settings manager publishes it (Xft/DPI, as GNOME's and Xfce's
// do for their text scaling factor) raised from 96 to 120 dpi: the next overlay is a quarter
// larger, as the desktop's programs are (and still fits the screen); the manager gone, the overlay is back to its size.
TEST_F(LiveQuickPaste, TheOverlayFollowsTheDesktopsTextScale) {
    ASSERT_NO_FATAL_FAILURE(start_with_copies({"first", "second", "third"}));
    const auto overlay_size = [&]() -> std::vector<long> {
        const std::uint64_t overlay = hold_alt_and_press_twice();
        std::vector<long> box = overlay != 0 ? geometry(overlay) : std::vector<long>{};
        if (overlay != 0)
            check_fits_work_area(overlay);
        EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
        EXPECT_TRUE(test::poll_until([&] { return !mapped(overlay_window_any()); }))
            << "the overlay stays on the screen";
        return box.size() == 4 ? std::vector<long>{box[2], box[3]} : std::vector<long>{};
    };
    const std::vector<long> plain = overlay_size();
    ASSERT_EQ(plain.size(), 2u);
    std::vector<long> scaled;
    {
        test::Child manager({"/usr/bin/python3", test::source_file(QM_SETTINGS_MANAGER),
                             "Xft/DPI=" + std::to_string(120 * 1024)});
        ASSERT_TRUE(manager.wait_for_out("ready\n")) << manager.err();
        scaled = overlay_size();
        ASSERT_EQ(scaled.size(), 2u);
        screenshot("scaled-overlay");
    }
    // The height scales as it is; the width gives the preview what room is left beside the list.
    EXPECT_GE(scaled[1] * 100, plain[1] * 123) << scaled[1] << " against " << plain[1];
    EXPECT_LE(scaled[1] * 100, plain[1] * 127) << scaled[1] << " against " << plain[1];
    EXPECT_EQ(overlay_size(), plain);
}

// The cancel key the hint line names, pressed with Alt still held, ends the session over a text
// editor in front of the xterm: the overlay goes, nothing is pasted, and the key reaches neither
// the window manager (whose Alt+Escape lowers the editor and gives the xterm the focus) nor the
// editor, which keeps the focus and saves only the text typed afterwards.
TEST_F(LiveQuickPaste, TheCancelKeyWithAltHeldEndsTheSessionAndReachesNobodyElse) {
    ASSERT_NO_FATAL_FAILURE(start_with_copies({"first", "second", "third"}));
    start_editor("");
    const std::uint64_t overlay = hold_alt_and_press_twice();
    ASSERT_NE(overlay, 0u);
    screenshot("before-cancel");
    EXPECT_TRUE(test::command_succeeds("xdotool key c"));
    EXPECT_TRUE(test::poll_until([&] { return !mapped(overlay_window_any()); }))
        << "the overlay stays on the screen";
    EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
    screenshot("cancelled");
    EXPECT_EQ(active_window(), editor_window_) << "the editor lost the focus";
    type("done");
    EXPECT_TRUE(editor_saved("done"));
}

}  // namespace
}  // namespace qm
