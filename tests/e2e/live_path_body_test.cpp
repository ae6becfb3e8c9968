// A copied text that is one Linux path, in the real program on a private X server: the history
// row of a picture file's path shows the picture (a PNG of one colour that nothing else on the
// screen has, counted in a screenshot), the row of a path whose file is gone carries the
// "Missing" badge, and a sentence that starts with "/" gets neither. The copies are made with
// xclip; the window's state report and screenshots are the witnesses (kept under the test
// root's artefacts).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

// The colour of the copied picture: pure magenta, which no part of the program's palettes or of
// the xterm uses.
constexpr const char* kPictureColour = "#FF00FF";

class LivePathBody : public test::LiveWindow {
protected:
    // How many pixels of the screenshot are the picture's colour.
    static long picture_pixels(const std::filesystem::path& shot) {
        const std::string out =
            test::output_of("convert '" + shot.string() + "' -fill black +opaque '" +
                            kPictureColour + "' -fill white -opaque '" + kPictureColour +
                            "' -format '%[fx:int(mean*w*h+0.5)]' info:");
        return std::strtol(out.c_str(), nullptr, 10);
    }

    // Opens the history window and waits until it lists `total` rows (their pictures and path
    // states are loaded after that: the checks wait for them).
    void open_history(std::size_t total, Json& last) {
        press(test::kHistoryHotkey);
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.value("total", 0u) == total;
            },
            &last))
            << last.dump(2);
    }

    void hide_history(Json& last) {
        press("Escape");
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
    }
};

TEST_F(LivePathBody, ALinuxPathShowsItsPictureAndAGoneFileIsMissing) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::filesystem::path home = folder_ / "home";
    std::filesystem::create_directories(home / "Pictures");
    const std::filesystem::path picture = home / "Pictures" / "cat.png";
    ASSERT_TRUE(test::command_succeeds("convert -size 120x80 'xc:" + std::string(kPictureColour) +
                                       "' 'png24:" + picture.string() + "'"));

    // A sentence that starts with a path, then the picture's path.
    copy_text("/tmp is where the scratch files go");
    ASSERT_TRUE(wait_for_first_item("/tmp is where the scratch files go"))
        << dump_json_compact(items());
    copy_text(picture.string());
    ASSERT_TRUE(wait_for_first_item(picture.string())) << dump_json_compact(items());
    ASSERT_NO_FATAL_FAILURE(open_history(2, last));
    std::filesystem::path shot;
    // The picture is drawn at its size (120 x 80 fits the row) once its row is painted; its
    // size badge and rounded corners cover a part of it.
    EXPECT_TRUE(test::poll_until([&] {
        shot = screenshot("picture");
        return picture_pixels(shot) >= 120 * 80 * 3 / 4;
    })) << "no picture in "
        << shot << " (" << picture_pixels(shot) << " pixels)";
    EXPECT_FALSE(last.at("controls").contains("history-path-missing")) << last.dump(2);
    ASSERT_NO_FATAL_FAILURE(hide_history(last));

    // The path of a file that is not there, and one under the home folder that is.
    const std::string gone = (home / "gone.png").string();
    copy_text(gone);
    ASSERT_TRUE(wait_for_first_item(gone)) << dump_json_compact(items());
    ASSERT_NO_FATAL_FAILURE(open_history(3, last));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.at("controls").contains("history-path-missing"); }, &last))
        << "no Missing badge; screenshot " << screenshot("no-missing") << "\n"
        << last.dump(2);
    screenshot("missing");
    ASSERT_NO_FATAL_FAILURE(hide_history(last));

    copy_text("~/Pictures/cat.png");
    ASSERT_TRUE(wait_for_first_item("~/Pictures/cat.png")) << dump_json_compact(items());
    ASSERT_NO_FATAL_FAILURE(open_history(4, last));
    // Two rows show the picture now: the home path's and the absolute path's.
    EXPECT_TRUE(test::poll_until([&] {
        shot = screenshot("home-path");
        return picture_pixels(shot) >= 2 * 120 * 80 * 3 / 4;
    })) << "one picture or none in "
        << shot << " (" << picture_pixels(shot) << " pixels)";
}

// The quick-paste overlay shows the picture a copied Linux path names in that path's row.
TEST_F(LivePathBody, QuickPasteShowsThePictureOfALinuxPathsRow) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::filesystem::path picture = folder_ / "home" / "cat.png";
    ASSERT_TRUE(test::command_succeeds("convert -size 120x80 'xc:" + std::string(kPictureColour) +
                                       "' 'png24:" + picture.string() + "'"));
    for (const std::string& text : {std::string("first"), picture.string(), std::string("third")}) {
        copy_text(text);
        ASSERT_TRUE(wait_for_first_item(text)) << dump_json_compact(items());
    }
    ASSERT_TRUE(test::poll_until([&] { return active_window() == front_->window(); }));
    // Alt held and the backquote pressed twice: the overlay with its second row (the path's)
    // active.
    ASSERT_TRUE(test::command_succeeds("xdotool mousemove 300 300"));
    ASSERT_TRUE(test::command_succeeds("xdotool keydown alt"));
    ASSERT_TRUE(test::command_succeeds("xdotool key --delay 120 grave grave"));
    std::uint64_t overlay = 0;
    EXPECT_TRUE(test::poll_until([&] {
        overlay = std::strtoull(
            test::output_of("xdotool search --all --onlyvisible --name 'Quick paste' 2>/dev/null")
                .c_str(),
            nullptr, 10);
        return mapped(overlay);
    })) << "no overlay on the screen";
    std::filesystem::path shot;
    // The row's thumbnail is small; the active row's preview shows the picture too.
    EXPECT_TRUE(test::poll_until([&] {
        shot = screenshot("quick-paste");
        return picture_pixels(shot) >= 400;
    })) << "no picture in "
        << shot << " (" << picture_pixels(shot) << " pixels)";
    EXPECT_TRUE(test::command_succeeds("xdotool keyup alt"));
    EXPECT_TRUE(test::poll_until([&] { return !mapped(overlay); }));
}

}  // namespace
}  // namespace qm
