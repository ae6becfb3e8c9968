// The icons programs set on their windows: which image of a _NET_WM_ICON list is drawn at a
// size, and the look-up by executable on a real X server, with a window of this test program
// carrying two icon images.
#include "platform/x11/x11_window_icons.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/platform/x11/x11_test_connection.h"

namespace qm::platform::x11 {
namespace {

// An icon image of one opaque colour (0xRRGGBB), as the list holds it.
void append_image(std::vector<std::uint32_t>& value, std::uint32_t width, std::uint32_t height,
                  std::uint32_t rgb) {
    value.push_back(width);
    value.push_back(height);
    value.insert(value.end(), std::size_t{width} * height, 0xFF000000u | rgb);
}

std::uint32_t first_pixel(const RgbaImage& image) {
    return std::uint32_t(std::uint8_t(image.pixels[0])) << 16 |
           std::uint32_t(std::uint8_t(image.pixels[1])) << 8 | std::uint8_t(image.pixels[2]);
}

TEST(PickWindowIcon, TakesTheSmallestThatReachesTheSizeElseTheLargest) {
    std::vector<std::uint32_t> value;
    append_image(value, 16, 16, 0x111111);
    append_image(value, 64, 64, 0x646464);
    append_image(value, 48, 48, 0x484848);
    struct Case {
        std::uint32_t size;
        std::uint32_t width;
        std::uint32_t colour;
    };
    const Case cases[] = {{8, 16, 0x111111},  {16, 16, 0x111111}, {20, 48, 0x484848},
                          {48, 48, 0x484848}, {60, 64, 0x646464}, {256, 64, 0x646464}};
    for (const Case& c : cases) {
        const auto image = pick_window_icon(value, c.size);
        ASSERT_TRUE(image.has_value()) << c.size;
        EXPECT_EQ(image->width, c.width) << c.size;
        EXPECT_EQ(first_pixel(*image), c.colour) << c.size;
    }
    // A bad image ends the list; what came before it still counts.
    std::vector<std::uint32_t> truncated;
    append_image(truncated, 16, 16, 0x222222);
    truncated.insert(truncated.end(), {32, 32, 0xFF000000u});  // runs past the end
    EXPECT_EQ(pick_window_icon(truncated, 32)->width, 16u);
    const std::vector<std::vector<std::uint32_t>> unusable = {
        {}, {16}, {0, 0}, {2000, 1, 0}, {4, 4, 1, 2, 3}};
    for (const auto& bad : unusable)
        EXPECT_FALSE(pick_window_icon(bad, 16).has_value()) << bad.size();
}

TEST(X11WindowIcons, FindsTheIconOfAWindowOfTheProgramsProcess) {
    auto connection = test::connect();
    ASSERT_TRUE(connection);
    xcb_connection_t* raw = connection->raw();
    const xcb_window_t window = xcb_generate_id(raw);
    xcb_create_window(raw, XCB_COPY_FROM_PARENT, window, connection->root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection->screen()->root_visual, 0, nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(raw, XCB_PROP_MODE_REPLACE, window, connection->atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::vector<std::uint32_t> icon;
    append_image(icon, 16, 16, 0x00A000);
    append_image(icon, 48, 48, 0x0000C0);
    xcb_change_property(raw, XCB_PROP_MODE_REPLACE, window, connection->atom("_NET_WM_ICON"),
                        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(icon.size()),
                        icon.data());
    // The round trip makes the server hold the window and its properties before the look-up.
    std::free(xcb_get_input_focus_reply(raw, xcb_get_input_focus(raw), nullptr));

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const X11WindowIcons icons(connection);
    struct Case {
        std::uint32_t size;
        std::uint32_t colour;
    };
    for (const Case& c : {Case{32, 0x0000C0}, Case{16, 0x00A000}}) {
        const auto png = icons.program_icon_png(self, c.size);
        ASSERT_TRUE(png.has_value()) << c.size;
        const auto image = rgba_from_image(*png, 1024);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.size);
        EXPECT_EQ(image->height, c.size);
        EXPECT_EQ(first_pixel(*image), c.colour) << c.size;
    }
    // Another program's executable has no window here.
    EXPECT_FALSE(icons.program_icon_png("/bin/sh", 32).has_value());
    EXPECT_FALSE(icons.program_icon_png("/no/such/program", 32).has_value());

    xcb_destroy_window(raw, window);
    xcb_flush(raw);
}

}  // namespace
}  // namespace qm::platform::x11
