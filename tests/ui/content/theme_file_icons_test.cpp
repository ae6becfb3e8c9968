// The host's icon requests drawn from the icon theme the system installs (Adwaita and hicolor,
// scripts/setup): ten file types, the folder and a program's icon from its desktop entry, each
// compared pixel by pixel with the theme's own 32 px picture of the icon the type names.
#include "ui/content/file_icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/icons/file_icons.h"
#include "core/util/atomic_file.h"
#include "core/util/image/rgba_image.h"
#include "uikit/icon_theme.h"

namespace qm {
namespace {

constexpr std::string_view kAdwaita32 = "/usr/share/icons/Adwaita/32x32/";

std::optional<RgbaImage> decode(std::string_view png) {
    auto image = rgba_from_image(png, 1024);
    EXPECT_TRUE(image.has_value()) << (image ? "" : image.error());
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

std::optional<RgbaImage> theme_picture(const std::string& file) {
    auto bytes = read_file_if_exists(file);
    EXPECT_TRUE(bytes && *bytes) << file;
    if (!bytes || !*bytes)
        return std::nullopt;
    return decode(**bytes);
}

// The same picture: equal sizes, and every pixel within 2 of the other in each channel where
// it is visible (the drawing premultiplies alpha on the way).
bool same_picture(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return false;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        const auto alpha_a = static_cast<unsigned char>(a.pixels[i + 3]);
        const auto alpha_b = static_cast<unsigned char>(b.pixels[i + 3]);
        if (std::abs(alpha_a - alpha_b) > 2)
            return false;
        if (alpha_a < 16)
            continue;
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(static_cast<unsigned char>(a.pixels[i + c]) -
                         static_cast<unsigned char>(b.pixels[i + c])) > 2)
                return false;
        }
    }
    return true;
}

class ThemeFileIcons : public ::testing::Test {
protected:
    void SetUp() override { uikit::use_desktop_icon_theme(); }
    void TearDown() override { uikit::use_desktop_icon_theme(); }

    FileIconLoader icons_{std::make_shared<const ThemeFileIconRenderer>()};
};

TEST_F(ThemeFileIcons, TenFileTypesResolveFromTheInstalledTheme) {
    struct Case {
        std::string extension;
        std::string theme_file;  // the picture the type's icon name finds
    };
    const std::vector<Case> cases = {
        {".txt", "mimetypes/text-x-generic.png"},
        {".HTML", "mimetypes/text-html.png"},
        {".png", "mimetypes/image-x-generic.png"},
        {".mp3", "mimetypes/audio-x-generic.png"},
        {".mp4", "mimetypes/video-x-generic.png"},
        {".zip", "mimetypes/package-x-generic.png"},
        {".odt", "mimetypes/x-office-document.png"},
        {".ods", "mimetypes/x-office-spreadsheet.png"},
        {".odp", "mimetypes/x-office-presentation.png"},
        {".ttf", "mimetypes/font-x-generic.png"},
        {".sh", "mimetypes/text-x-script.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto icon = icons_.load_file_icon_cached(c.extension);
        ASSERT_TRUE(icon.has_value()) << icon.error();
        const auto drawn = decode(*icon);
        const auto expected = theme_picture(std::string(kAdwaita32) + c.theme_file);
        ASSERT_TRUE(drawn && expected);
        EXPECT_EQ(drawn->width, 32u);
        EXPECT_EQ(drawn->height, 32u);
        EXPECT_TRUE(same_picture(*drawn, *expected)) << c.theme_file;
    }
}

TEST_F(ThemeFileIcons, FoldersAndProgramsHaveTheirOwnIcons) {
    const auto folder = icons_.load_file_icon_cached(".");
    ASSERT_TRUE(folder.has_value()) << folder.error();
    const auto expected = theme_picture(std::string(kAdwaita32) + "places/folder.png");
    ASSERT_TRUE(expected);
    EXPECT_TRUE(same_picture(*decode(*folder), *expected));
    const auto existing = icons_.load_file_icon_cached_at_size("/usr/share", 32);
    ASSERT_TRUE(existing.has_value());
    EXPECT_EQ(*existing, *folder);

    // A program with a desktop entry (mousepad, installed by scripts/setup) shows the entry's
    // icon, not the generic executable's.
    const std::string program = "/usr/bin/mousepad";
    ASSERT_TRUE(std::filesystem::exists(program));
    const auto icon = icons_.load_file_icon_cached_at_size(program, 48);
    ASSERT_TRUE(icon.has_value()) << icon.error();
    const auto drawn = decode(*icon);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 48u);
    const auto entry_icon =
        theme_picture("/usr/share/icons/hicolor/48x48/apps/org.xfce.mousepad.png");
    ASSERT_TRUE(entry_icon);
    EXPECT_TRUE(same_picture(*drawn, *entry_icon));
}

TEST_F(ThemeFileIcons, AnImageFileIsItsOwnIconAndNoIconIsNoIcon) {
    const std::string picture = std::string(kAdwaita32) + "mimetypes/text-html.png";
    const auto icon = icons_.load_file_icon_cached(picture + ",0");
    ASSERT_TRUE(icon.has_value());
    EXPECT_TRUE(same_picture(*decode(*icon), *theme_picture(picture)));
    // A PNG holds one picture: index 1 is none, and the text is then no file either.
    EXPECT_EQ(icons_.load_file_icon_cached(picture + ",1"),
              std::unexpected(std::string(kNoIconText)));
    EXPECT_EQ(icons_.load_file_icon_cached("/no/such/file.txt"),
              std::unexpected(std::string(kNoIconText)));
}

}  // namespace
}  // namespace qm
