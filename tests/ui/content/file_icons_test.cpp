// File icons from an icon theme written into the test root: the MIME type's icon, the generic
// icon when the theme lacks the type's own, none without a theme, read back from the PNG.
#include "ui/content/file_icons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/support/temp_folder.h"
#include "uikit/icon_theme.h"

namespace qm {
namespace {

constexpr std::string_view kThemeName = "qm-file-icon-test";

constexpr std::string_view kIndexTheme = R"([Icon Theme]
Name=Quillmarsh file icon test
Comment=The icons of the file icon tests
Directories=16x16/mimetypes,32x32/mimetypes

[16x16/mimetypes]
Size=16
Context=MimeTypes
Type=Fixed

[32x32/mimetypes]
Size=32
Context=MimeTypes
Type=Fixed
)";

// Opaque colours as 0xRRGGBB, one per icon of the theme.
constexpr std::uint32_t kTextPlain = 0xD02020;
constexpr std::uint32_t kTextGeneric = 0x20A040;
constexpr std::uint32_t kApplicationGeneric = 0x2040D0;

std::string solid_png(int side, std::uint32_t rgb) {
    RgbaImage image{std::uint32_t(side), std::uint32_t(side), {}};
    for (int i = 0; i < side * side; ++i) {
        image.pixels += char(rgb >> 16);
        image.pixels += char(rgb >> 8);
        image.pixels += char(rgb);
        image.pixels += char(0xFF);
    }
    auto png = png_from_rgba(image);
    EXPECT_TRUE(png.has_value());
    return png.value_or("");
}

// What a loaded icon decodes to: its size and the colour at its centre.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t centre = 0;  // 0xRRGGBB
    std::uint8_t centre_alpha = 0;
};

Decoded decode(const ImageHolder& holder) {
    EXPECT_EQ(holder->format(), uikit::ImageFormat::Png);
    const auto bytes = holder->bytes();
    auto rgba = rgba_from_image(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1024);
    EXPECT_TRUE(rgba.has_value()) << (rgba ? "" : rgba.error());
    if (!rgba)
        return {};
    const std::size_t at = (std::size_t(rgba->height / 2) * rgba->width + rgba->width / 2) * 4;
    const auto byte = [&](std::size_t i) { return std::uint8_t(rgba->pixels[at + i]); };
    return {rgba->width, rgba->height,
            std::uint32_t(byte(0)) << 16 | std::uint32_t(byte(1)) << 8 | byte(2), byte(3)};
}

class FileIcons : public ::testing::Test {
protected:
    void SetUp() override {
        const auto theme = root_ / "icons" / std::string(kThemeName);
        test::write_test_file(theme / "index.theme", kIndexTheme);
        test::write_test_file(theme / "16x16/mimetypes/text-plain.png", solid_png(16, kTextPlain));
        test::write_test_file(theme / "32x32/mimetypes/text-plain.png", solid_png(32, kTextPlain));
        // The generic icons come in 16 px only.
        test::write_test_file(theme / "16x16/mimetypes/text-x-generic.png",
                              solid_png(16, kTextGeneric));
        test::write_test_file(theme / "16x16/mimetypes/application-x-generic.png",
                              solid_png(16, kApplicationGeneric));
        const std::vector<std::string> paths{(root_ / "icons").string()};
        uikit::use_icon_theme(paths, kThemeName);
    }

    std::string file(std::string_view name, std::string_view content) {
        const auto path = root_ / "files" / std::string(name);
        test::write_test_file(path, content);
        return path.string();
    }
    std::string absent(std::string_view name) { return (root_ / "absent" / name).string(); }

    test::TempFolder root_;
};

TEST_F(FileIcons, ATextFileGetsTheTextPlainIcon) {
    for (const std::string& path : {file("notes.txt", "shopping list\n"), absent("notes.txt")}) {
        SCOPED_TRACE(path);
        auto icon = load_file_icon(path, 16);
        ASSERT_TRUE(icon.has_value());
        ASSERT_TRUE(*icon);
        const Decoded decoded = decode(*icon);
        EXPECT_EQ(decoded.width, 16u);
        EXPECT_EQ(decoded.height, 16u);
        EXPECT_EQ(decoded.centre, kTextPlain);
        EXPECT_EQ(decoded.centre_alpha, 0xFF);
    }
}

TEST_F(FileIcons, ATypeWithoutAnIconOfItsOwnFallsBackToItsGenericIcon) {
    struct Case {
        std::string path;
        std::uint32_t colour;
    };
    const std::vector<Case> cases = {
        // text/csv has no icon in the theme: the text types' generic icon.
        {file("table.csv", "a,b\n1,2\n"), kTextGeneric},
        // No type knows the name, nothing is there to read: application/octet-stream.
        {absent("archive.qm-unknown-type"), kApplicationGeneric},
        // A name without a type: the content decides.
        {file("blob", std::string("\x00\x01\x02\xFF\xFE binary", 12)), kApplicationGeneric},
        {file("notes", "plain words on a line\n"), kTextPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto icon = load_file_icon(c.path, 16);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(decode(*icon).centre, c.colour);
    }
}

TEST_F(FileIcons, DrawsAtTheAskedPixelSize) {
    // The theme's own 32 px icon.
    auto large = load_file_icon(absent("notes.txt"), 32);
    ASSERT_TRUE(large.has_value());
    Decoded decoded = decode(*large);
    EXPECT_EQ(decoded.width, 32u);
    EXPECT_EQ(decoded.height, 32u);
    EXPECT_EQ(decoded.centre, kTextPlain);
    // Only a 16 px generic icon: scaled up to fill the 32 px square.
    auto scaled = load_file_icon(absent("table.csv"), 32);
    ASSERT_TRUE(scaled.has_value());
    decoded = decode(*scaled);
    EXPECT_EQ(decoded.width, 32u);
    EXPECT_EQ(decoded.height, 32u);
    EXPECT_EQ(decoded.centre, kTextGeneric);
    // Each load is its own picture.
    auto again = load_file_icon(absent("notes.txt"), 32);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(image_key(*again), image_key(*large));

    EXPECT_FALSE(load_file_icon(absent("notes.txt"), 0).has_value());
    EXPECT_FALSE(load_file_icon(absent("notes.txt"), -16).has_value());
    EXPECT_FALSE(load_file_icon("", 16).has_value());
}

TEST_F(FileIcons, NoThemeGivesNoIcon) {
    std::filesystem::create_directories(root_ / "empty");
    const std::vector<std::string> paths{(root_ / "empty").string()};
    uikit::use_icon_theme(paths, "qm-no-such-theme");
    EXPECT_FALSE(load_file_icon(file("notes.txt", "words\n"), 16).has_value());
    EXPECT_FALSE(load_file_icon(absent("archive.qm-unknown-type"), 16).has_value());

    // A theme folder that is there but has neither icon of the type gives none either.
    const std::vector<std::string> theme_paths{(root_ / "icons").string()};
    uikit::use_icon_theme(theme_paths, kThemeName);
    EXPECT_FALSE(load_file_icon(absent("movie.mp4"), 16).has_value());
}

}  // namespace
}  // namespace qm
