#include "ui/history/window_extras.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// A PNG of `width` x `height` pixels all of one RGBA colour.
std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                    std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    RgbaImage image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        image.pixels.push_back(static_cast<char>(r));
        image.pixels.push_back(static_cast<char>(g));
        image.pixels.push_back(static_cast<char>(b));
        image.pixels.push_back(static_cast<char>(a));
    }
    const auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    return std::vector<std::uint8_t>(png->begin(), png->end());
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(ProcessIcons, SizeFollowsTheScale) {
    struct Case {
        double scale;
        std::uint32_t size;
    };
    const std::vector<Case> cases{
        {1.0, 16},
        {1.5, 24},
        {2.0, 32},
        {1.25, 20},
        {1.03125, 17},  // 16.5: halves away from zero
        {0.0, 16},
        {-2.0, 16},
        {std::numeric_limits<double>::infinity(), 16},
        {std::numeric_limits<double>::quiet_NaN(), 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(process_icon_size(c.scale), c.size) << c.scale;
}

TEST(ProcessIcons, DarkFlagWeighsOpaquePixelsByAlpha) {
    EXPECT_TRUE(is_dark_icon(solid_png(4, 4, 20, 20, 20, 255)));
    EXPECT_FALSE(is_dark_icon(solid_png(4, 4, 240, 240, 240, 255)));
    // Pixels at alpha 32 or less do not count: fully or nearly transparent icons are not dark.
    EXPECT_FALSE(is_dark_icon(solid_png(4, 4, 0, 0, 0, 0)));
    EXPECT_FALSE(is_dark_icon(solid_png(4, 4, 0, 0, 0, 32)));
    EXPECT_TRUE(is_dark_icon(solid_png(4, 4, 0, 0, 0, 33)));
    // Luma uses the Rec. 709 weights: pure blue is dark, pure green is not.
    EXPECT_TRUE(is_dark_icon(solid_png(2, 2, 0, 0, 255, 255)));
    EXPECT_FALSE(is_dark_icon(solid_png(2, 2, 0, 255, 0, 255)));
    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_FALSE(is_dark_icon(garbage));
}

TEST(ProcessIcons, DesktopLookupFindsEntryIconsAndThemeFiles) {
    test::TempFolder root;
    const auto home = root / "home";
    const auto system = root / "system";
    test::ScopedEnv data_home("XDG_DATA_HOME", home.string());
    test::ScopedEnv data_dirs("XDG_DATA_DIRS", system.string());

    // A theme icon named like the process, at a size below the wanted one.
    test::write_test_file(system / "icons/hicolor/32x32/apps/xterm.png",
                          as_text(solid_png(32, 32, 200, 10, 10, 255)));
    // A desktop entry whose command is the process names another icon.
    test::write_test_file(system / "applications/org.example.Editor.desktop",
                          "[Desktop Entry]\nName=Editor\nExec=/opt/editor/bin/edit %F\n"
                          "Icon=org.example.editor\n[Desktop Action new]\nIcon=wrong\n");
    test::write_test_file(system / "icons/hicolor/48x48/apps/org.example.editor.png",
                          as_text(solid_png(48, 48, 10, 10, 200, 255)));
    // A desktop entry with an absolute icon path, found through its window class.
    test::write_test_file(home / "applications/org.example.Viewer.desktop",
                          "[Desktop Entry]\nExec=view\nStartupWMClass=Viewer\nIcon=" +
                              (root / "viewer.png").string() + "\n");
    test::write_test_file(root / "viewer.png", as_text(solid_png(8, 4, 10, 200, 10, 255)));
    // A pixmap of the process.
    test::write_test_file(system / "pixmaps/tool.png", as_text(solid_png(16, 16, 1, 2, 3, 255)));

    struct Case {
        const char* process;
        std::uint32_t size;
        std::uint32_t width;
        std::uint32_t height;
    };
    const std::vector<Case> found{
        {"xterm.exe", 24, 24, 24},  {"XTERM.EXE", 16, 16, 16}, {"edit.exe", 16, 16, 16},
        {"viewer.exe", 32, 32, 16}, {"tool.exe", 20, 20, 20},
    };
    for (const Case& c : found) {
        const auto png = desktop_process_icon(c.process, c.size);
        ASSERT_TRUE(png.has_value()) << c.process;
        const auto image = rgba_from_image(as_text(*png), 1024);
        ASSERT_TRUE(image.has_value()) << c.process;
        EXPECT_EQ(image->width, c.width) << c.process;
        EXPECT_EQ(image->height, c.height) << c.process;
    }
    // The entry's icon wins over one named like the process: edit's icon is the blue one.
    EXPECT_TRUE(is_dark_icon(*desktop_process_icon("edit.exe", 16)));
    // Unknown processes, names that would leave the icon folders, and an empty name give none.
    for (const char* process : {"missing.exe", "../system/pixmaps/tool", "", ".exe", "a/b.exe"})
        EXPECT_FALSE(desktop_process_icon(process, 16).has_value()) << process;
}

TEST(ProcessPresets, LoadHoldsTheWriteQueueAndPassesErrorsOn) {
    ProcessPresetWriteQueue queue;
    const Json reply{{"revision", "r1"},
                     {"initialized", true},
                     {"presets", Json::array({Json{{"id", "p"},
                                                   {"displayName", "Editors"},
                                                   {"includeExeNames", Json::array({"a.exe"})}}})}};
    const auto snapshot =
        load_process_presets(queue, [&] { return Expected<Json, std::string>(reply); });
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    EXPECT_EQ(snapshot->revision, "r1");
    EXPECT_TRUE(snapshot->initialized);
    ASSERT_EQ(snapshot->presets.size(), 1u);
    EXPECT_EQ(snapshot->presets[0].id, "p");

    EXPECT_EQ(
        load_process_presets(
            queue, [] { return Expected<Json, std::string>(std::unexpected("store is closed")); })
            .error(),
        "store is closed");
    EXPECT_EQ(load_process_presets(
                  queue,
                  [] {
                      return Expected<Json, std::string>(Json{{"presets", Json::array()}});
                  })
                  .error(),
              "Process preset revision is unavailable.");

    // A reader that throws while holding the queue breaks it; later loads say so.
    EXPECT_THROW((void)load_process_presets(
                     queue, []() -> Expected<Json, std::string> { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(
        load_process_presets(queue, [&] { return Expected<Json, std::string>(reply); }).error(),
        "Process preset write queue is unavailable.");
}

}  // namespace
}  // namespace qm
