/*
 * Checks the conversions between raw RGBA pixels, PNG and other image formats, and the refusal of
 * input that is malformed or too large. Small builders make the input in memory as byte strings,
 * so the tests need no image files. BMP headers are written by hand because their declared size
 * can then disagree with the pixels that follow.
 */
#include "core/util/image/rgba_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/util/image/image_to_png.h"

namespace qm {
namespace {

// Keeps embedded zero bytes, at which a plain string literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Appends the low byte first, as BMP headers require: 9000 is 0x2328 and becomes 28 23 00 00.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// A 24-bit BMP file of `width` x `height` whose pixel data is `pixels` (bottom-up rows), with
// the sizes the headers declare left as given: a hostile file may declare far more than it holds.
std::string bmp_file(std::int32_t width, std::int32_t height, const std::string& pixels) {
    std::string out = "BM";
    put_u32(out, static_cast<std::uint32_t>(54 + pixels.size()));
    put_u32(out, 0);
    put_u32(out, 54);
    put_u32(out, 40);
    put_u32(out, static_cast<std::uint32_t>(width));
    put_u32(out, static_cast<std::uint32_t>(height));
    out += bytes({1, 0, 24, 0});
    // The fields so far take 30 bytes; the 24 zero bytes added here complete the 54-byte header
    // and mark the pixels as uncompressed.
    out.resize(54, '\0');
    return out + pixels;
}

// A 64 x 64 PNG cut in the middle of its pixel data.
std::string truncated_png() {
    std::string pixels;
    for (int i = 0; i < 64 * 64; ++i) {
        pixels += bytes({i & 0xFF, (i >> 4) & 0xFF, (i * 7) & 0xFF, 0xFF});
    }
    const std::string png = *png_from_rgba({64, 64, pixels});
    // The front half keeps the PNG signature and header, so the size is still readable and only
    // the pixel data ends early.
    return png.substr(0, png.size() / 2);
}

TEST(PngFromRgba, RoundTripsPixelsAndAlpha) {
    // Scaling colours by alpha on the way would lose the pixel 1, 2, 3 at alpha 4, which would
    // come back black.
    const RgbaImage image{3, 2, bytes({0, 0, 0, 0, 255, 0,   0,   128, 0, 255, 0, 255,  //
                                       1, 2, 3, 4, 250, 251, 252, 253, 9, 8,   7, 255})};
    const auto png = png_from_rgba(image);
    ASSERT_TRUE(png);
    const auto back = rgba_from_image(*png, kMaxDecodedImageSide);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, image);
}

TEST(PngFromRgba, RefusesPixelsThatDoNotFillTheImage) {
    // A 2 x 1 image needs 8 bytes, so 7 and 9 miss by one either way. For 0x40000000 x 1 the need
    // is 2^32 bytes, which wraps to 0 in 32 bits.
    const RgbaImage cases[] = {
        {2, 1, std::string(7, '\0')},
        {2, 1, std::string(9, '\0')},
        {0, 1, ""},
        {1, 0, ""},
        {0x40000000u, 1, std::string(4, '\0')},
    };
    for (const RgbaImage& image : cases) {
        EXPECT_FALSE(png_from_rgba(image)) << image.width << " x " << image.height;
    }
}

TEST(RgbaFromImage, ReadsOtherFormatsAsOpaqueRgba) {
    // 2 x 1, rows padded to 8 bytes: blue then red, stored B, G, R.
    const std::string bmp = bmp_file(2, 1, bytes({0xFF, 0, 0, 0, 0, 0xFF, 0, 0}));
    const auto image = rgba_from_image(bmp, kMaxDecodedImageSide);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(*image, (RgbaImage{2, 1, bytes({0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF})}));
}

TEST(RgbaFromImage, RefusesHugeAndBrokenImagesWithoutDecodingThem) {
    // The 9000 cases hold no pixels yet expect the side message, so the limit must be applied from
    // the header alone. The 20 x 10 case has its full 600 bytes, leaving only the limit of 16 to
    // refuse it.
    const struct {
        std::string name;
        std::string input;
        std::uint32_t max_side;
        std::optional<std::string> message;  // none: the decoder's own message
    } cases[] = {
        {"declares 9000 wide", bmp_file(9000, 1, ""), 8192, "image is too wide"},
        {"declares 9000 high", bmp_file(1, 9000, ""), 8192, "image is too high"},
        {"declares 60000 x 60000", bmp_file(60000, 60000, ""), 8192, std::nullopt},
        {"over a caller's smaller limit", bmp_file(20, 10, std::string(640, '\0')), 16,
         "image is too wide"},
        {"truncated png", truncated_png(), 8192, std::nullopt},
        {"not an image", "plain words", 8192, std::nullopt},
        {"empty", "", 8192, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto image = rgba_from_image(c.input, c.max_side);
        ASSERT_FALSE(image) << c.name;
        EXPECT_FALSE(image.error().empty()) << c.name;
        if (c.message) {
            EXPECT_EQ(image.error(), *c.message) << c.name;
        }
    }
}

TEST(PngFromImage, KeepsTheDecodeLimit) {
    const std::string small = bmp_file(1, 1, bytes({1, 2, 3, 0}));
    EXPECT_TRUE(png_from_image(small));
    // Rows are padded to 4 bytes: 8193 * 3 + 1 is one whole row, so missing pixels cannot be the
    // cause of refusal.
    EXPECT_FALSE(png_from_image(bmp_file(8193, 1, std::string(8193 * 3 + 1, '\0'))));
    EXPECT_FALSE(png_from_image(bmp_file(1, 8193, std::string(8193 * 4, '\0'))));
    EXPECT_FALSE(png_from_image(bmp_file(60000, 60000, "")));
    EXPECT_FALSE(png_from_image(truncated_png()));
}

}  // namespace
}  // namespace qm
