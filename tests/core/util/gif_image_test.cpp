#include "core/util/image/gif_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/util/image/rgba_image.h"

namespace qm {
namespace {

std::string rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b),
                       static_cast<char>(a)};
}

// A picture of `count` distinct opaque colours in one row, plus one transparent pixel when asked.
RgbaImage distinct_colours(int count, bool transparent_pixel) {
    RgbaImage image{static_cast<std::uint32_t>(count + (transparent_pixel ? 1 : 0)), 1, ""};
    for (int i = 0; i < count; ++i) {
        image.pixels += rgba(static_cast<std::uint8_t>(i & 0xFF),
                             static_cast<std::uint8_t>((i >> 8) * 100), 77, 255);
    }
    if (transparent_pixel) {
        image.pixels += rgba(10, 20, 30, 0);
    }
    return image;
}

// Decodes the GIF back to pixels (through the program's own image decoder).
RgbaImage decoded(const std::string& gif) {
    auto back = rgba_from_image(gif, kMaxDecodedImageSide);
    EXPECT_TRUE(back.has_value()) << back.error();
    return back.value_or(RgbaImage{});
}

// Alpha below 128 is transparent, everything else opaque with its colour kept.
RgbaImage as_gif_sees_it(RgbaImage image) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        if (static_cast<std::uint8_t>(image.pixels[i + 3]) < 128) {
            image.pixels.replace(i, 4, rgba(0, 0, 0, 0));
        } else {
            image.pixels[i + 3] = static_cast<char>(255);
        }
    }
    return image;
}

TEST(GifFromRgba, FewColoursAndTransparencyComeBackExactly) {
    const RgbaImage image{3, 2,
                          rgba(255, 0, 0, 255) + rgba(0, 255, 0, 128) + rgba(0, 0, 0, 127) +
                              rgba(1, 2, 3, 255) + rgba(255, 0, 0, 200) + rgba(9, 9, 9, 0)};
    const auto gif = gif_from_rgba(image);
    ASSERT_TRUE(gif) << gif.error();
    EXPECT_TRUE(gif->starts_with("GIF89a"));
    EXPECT_EQ(decoded(*gif), as_gif_sees_it(image));
}

TEST(GifFromRgba, ThePaletteIsExactUpToItsLastEntry) {
    // 256 opaque colours fill the palette; 255 and a transparent pixel fill it too. One colour
    // more leaves it to the quantizer, which still gives a readable picture of the same size.
    struct Case {
        int colours;
        bool transparent;
        bool exact;
    };
    for (const Case& c : {Case{256, false, true}, Case{255, true, true}, Case{257, false, false},
                          Case{256, true, false}}) {
        SCOPED_TRACE(std::to_string(c.colours) + (c.transparent ? " + transparent" : ""));
        const RgbaImage image = distinct_colours(c.colours, c.transparent);
        const auto gif = gif_from_rgba(image);
        ASSERT_TRUE(gif) << gif.error();
        const RgbaImage back = decoded(*gif);
        ASSERT_EQ(back.width, image.width);
        ASSERT_EQ(back.height, image.height);
        if (c.exact) {
            EXPECT_EQ(back, as_gif_sees_it(image));
        } else {
            EXPECT_NE(back, as_gif_sees_it(image));
        }
        if (c.transparent) {
            EXPECT_EQ(back.pixels.substr(back.pixels.size() - 4), rgba(0, 0, 0, 0));
        }
    }
}

TEST(GifFromRgba, APhotoIsQuantizedCloseToItsColours) {
    RgbaImage image{64, 64, ""};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            image.pixels += rgba(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                                 static_cast<std::uint8_t>((x + y) * 2), 255);
        }
    }
    const auto gif = gif_from_rgba(image);
    ASSERT_TRUE(gif) << gif.error();
    const RgbaImage back = decoded(*gif);
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    long total_error = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        total_error += std::abs(static_cast<std::uint8_t>(back.pixels[i]) -
                                static_cast<std::uint8_t>(image.pixels[i]));
    }
    // 4096 colours in at most 256: off by a few steps per channel on average.
    EXPECT_LT(total_error / static_cast<long>(image.pixels.size()), 12);
}

TEST(GifFromRgba, RefusesPixelsThatDoNotMakeAPicture) {
    for (const RgbaImage& image : {RgbaImage{0, 1, ""}, RgbaImage{2, 1, rgba(1, 2, 3, 255)},
                                   RgbaImage{70000, 1, std::string(70000 * 4, '\0')}}) {
        const auto gif = gif_from_rgba(image);
        ASSERT_FALSE(gif);
        EXPECT_EQ(gif.error(), "image has no pixels");
    }
}

TEST(GifFromImage, KeepsAGifAndConvertsOtherPictures) {
    // Any bytes a GIF signature opens are kept byte for byte (frames, loop setting and all).
    const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;trailing", 22);
    EXPECT_EQ(gif_from_image(gif), gif);

    const RgbaImage image{1, 1, rgba(4, 5, 6, 255)};
    const auto converted = gif_from_image(png_from_rgba(image).value());
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_TRUE(converted->starts_with("GIF8"));
    EXPECT_EQ(decoded(*converted), image);

    const auto unknown = gif_from_image("plain words");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), kUnknownImageFormatText);

    // A PNG signature over broken data: the decoder's own message.
    const auto broken = gif_from_image(std::string("\x89PNG\r\n\x1A\n", 8) + "broken");
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().empty());
    EXPECT_NE(broken.error(), kUnknownImageFormatText);
}

}  // namespace
}  // namespace qm
