/*
 * Checks the conversions between bitmap blocks and PNG in both directions, with blocks built byte
 * by byte. For decoding, a Header is varied in one or two fields, header_bytes lays it out, pixel
 * bytes are appended, and the resulting PNG is decoded again so that pixels are compared and not
 * compressed bytes. For encoding, a PNG made from known pixels is turned into a block that is
 * compared with bytes written by hand. Refusals are tested as closely as acceptance: most bad
 * blocks differ from a good one in a single respect.
 */
#include "core/clipboard/images/dib_conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/image/rgba_image.h"
#include "tests/support/byte_text.h"

namespace qm {
namespace {

using test::bytes;

// Low byte first, as bitmap headers store numbers: 24 becomes 18 00 in hex.
void put_u16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The fields a test varies; everything else of the header is zero.
struct Header {
    // Both the value written in the first field and the least length of the header: 108 gives a
    // header of 108 bytes, zero after the known fields.
    std::uint32_t size = 40;
    std::int32_t width = 1;
    // Signed on purpose: a positive height means the rows are stored bottom-up, a negative one
    // top-down.
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = kDibCompressionRgb;
    // With a size of 40 they follow the header and lengthen it, three of them to 52 bytes; with
    // 124 they lie inside it.
    std::vector<std::uint32_t> masks;  // written from offset 40 on
};

std::string header_bytes(const Header& h) {
    std::string out;
    put_u32(out, h.size);
    // The cast keeps the bit pattern, so a height of -1 is stored as four 0xFF bytes.
    put_u32(out, static_cast<std::uint32_t>(h.width));
    put_u32(out, static_cast<std::uint32_t>(h.height));
    put_u16(out, h.planes);
    put_u16(out, h.bits);
    put_u32(out, h.compression);
    // The fields above end at offset 20. The zeros from there to 39 put the first mask at 40.
    out.resize(40, '\0');
    for (const std::uint32_t mask : h.masks) {
        put_u32(out, mask);
    }
    // Only ever lengthens. A plain resize to h.size would cut off masks that follow a 40-byte
    // header.
    if (h.size > out.size()) {
        out.resize(h.size, '\0');
    }
    return out;
}

// In the order red, green, blue. As pixels are stored low byte first, 0x00FF0000 for red picks the
// third byte, which makes the byte order B, G, R.
const std::vector<std::uint32_t> kBgrMasks = {0x00FF0000, 0x0000FF00, 0x000000FF};
const std::vector<std::uint32_t> kBgraMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// The one V5 layout decode_dibv5 is expected to take: 124 bytes, 32 bits, bitfields with an alpha
// mask. Tests start from it and spoil one field at a time.
Header v5_header(std::int32_t width, std::int32_t height) {
    return Header{124, width, height, 1, 32, kDibCompressionBitfields, kBgraMasks};
}

// The RGBA pixels a PNG holds, after checking that it is 8-bit RGBA.
RgbaImage pixels_of_png(const std::optional<std::string>& png) {
    EXPECT_TRUE(png.has_value());
    if (!png) {
        return {};
    }
    // Reaches just past the fields checked below: 8 bytes of signature, 4 of length, 4 of type, 4
    // each of width and height, then bit depth at 24 and colour type at 25.
    EXPECT_GE(png->size(), 26u);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png->substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<unsigned char>((*png)[24]), 8) << "bit depth";
    EXPECT_EQ(static_cast<unsigned char>((*png)[25]), 6) << "colour type RGBA";
    auto image = rgba_from_image(*png, kMaxDecodedImageSide);
    EXPECT_TRUE(image.has_value());
    return image ? *image : RgbaImage{};
}

struct DecodeCase {
    std::string name;
    std::string block;
    std::optional<RgbaImage> image;  // none: the block gives no image
};

// Takes the finished result and not the decoder, so the tables for decode_dib and decode_dibv5 can
// share it.
void expect_decodes(const DecodeCase& c, std::optional<std::string> png) {
    SCOPED_TRACE(c.name);
    if (!c.image) {
        EXPECT_FALSE(png.has_value());
        return;
    }
    EXPECT_EQ(pixels_of_png(png), *c.image);
}

TEST(DecodeDib, TakesTheLayoutsItKnowsAndRefusesTheRest) {
    // Three bytes of pixel and one of padding, since each row is filled up to a multiple of 4.
    const std::string bgr_pixel_padded = bytes({0x30, 0x20, 0x10, 0});
    // The block 8193 wide carries its full row, 8193 * 3 + 1 = 24580 bytes, so the width alone can
    // refuse it; the 8192 x 8192 one is within the limit and fails for lack of bytes. The lowest
    // 32-bit height has no positive counterpart in that type, so it cannot simply be negated. In
    // the 16-bit case the bytes 1F C0 are 0xC01F: red 16, green 0, blue 31, and 16 * 255 / 31 is
    // 131 when rounded down, where copying the high bits into the low ones would give 132.
    const DecodeCase cases[] = {
        {"24-bit 1x1 bottom-up, row padded to 4", header_bytes({}) + bgr_pixel_padded,
         RgbaImage{1, 1, bytes({0x10, 0x20, 0x30, 0xFF})}},
        {"24-bit, one byte short of the padded row", header_bytes({}) + bytes({0x30, 0x20, 0x10}),
         std::nullopt},
        {"32-bit BI_RGB ignores the fourth byte",
         header_bytes({.bits = 32}) + bytes({0x03, 0x02, 0x01, 0x40}),
         RgbaImage{1, 1, bytes({0x01, 0x02, 0x03, 0xFF})}},
        {"32-bit BI_BITFIELDS keeps the fourth byte as alpha",
         header_bytes({.bits = 32, .compression = kDibCompressionBitfields, .masks = kBgrMasks}) +
             bytes({0x03, 0x02, 0x01, 0x40}),
         RgbaImage{1, 1, bytes({0x01, 0x02, 0x03, 0x40})}},
        {"BI_BITFIELDS with other masks",
         header_bytes({.bits = 32,
                       .compression = kDibCompressionBitfields,
                       .masks = {0x000000FF, 0x0000FF00, 0x00FF0000}}) +
             bytes({0x03, 0x02, 0x01, 0x40}),
         std::nullopt},
        {"BI_BITFIELDS at 24 bits",
         header_bytes({.bits = 24, .compression = kDibCompressionBitfields, .masks = kBgrMasks}) +
             bgr_pixel_padded,
         std::nullopt},
        {"BI_BITFIELDS without its masks", header_bytes({.bits = 32, .compression = 3}),
         std::nullopt},
        {"16-bit 0x7FFF is white", header_bytes({.bits = 16}) + bytes({0xFF, 0x7F, 0, 0}),
         RgbaImage{1, 1, bytes({0xFF, 0xFF, 0xFF, 0xFF})}},
        {"16-bit 0x0000 is opaque black", header_bytes({.bits = 16}) + bytes({0, 0, 0, 0}),
         RgbaImage{1, 1, bytes({0, 0, 0, 0xFF})}},
        {"16-bit channels 16, 0, 31 widen to 131, 0, 255 (the top bit is unused)",
         header_bytes({.bits = 16}) + bytes({0x1F, 0xC0, 0, 0}),
         RgbaImage{1, 1, bytes({131, 0, 255, 0xFF})}},
        {"8 bits", header_bytes({.bits = 8}) + bytes({0, 0, 0, 0}), std::nullopt},
        {"RLE compression", header_bytes({.compression = 1}) + bgr_pixel_padded, std::nullopt},
        {"two planes", header_bytes({.planes = 2}) + bgr_pixel_padded, std::nullopt},
        {"a V4 header size", header_bytes({.size = 108}) + bgr_pixel_padded, std::nullopt},
        {"8193 pixels wide", header_bytes({.width = 8193}) + std::string(8193 * 3 + 1, '\0'),
         std::nullopt},
        {"zero width", header_bytes({.width = 0}) + bgr_pixel_padded, std::nullopt},
        {"zero height", header_bytes({.height = 0}) + bgr_pixel_padded, std::nullopt},
        {"height of the lowest 32-bit value",
         header_bytes({.height = INT32_MIN}) + bgr_pixel_padded, std::nullopt},
        {"width claimed far past the bytes", header_bytes({.width = 8192, .height = 8192}),
         std::nullopt},
        {"39 bytes", header_bytes({}).substr(0, 39), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        expect_decodes(c, decode_dib(c.block));
    }
}

TEST(DecodeDib, RowOrderFollowsTheSignOfTheHeight) {
    // Two rows of one 24-bit pixel each: stored first red, then blue.
    const std::string rows = bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
    // Stored pixels are B, G, R, so 0, 0, 0xFF is red and 0xFF, 0, 0 is blue; the fourth byte of
    // each row is padding.
    const RgbaImage red_on_top{1, 2, bytes({0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF})};
    const RgbaImage blue_on_top{1, 2, bytes({0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF})};
    EXPECT_EQ(pixels_of_png(decode_dib(header_bytes({.height = 2}) + rows)), blue_on_top)
        << "bottom-up: the last stored row is the top one";
    EXPECT_EQ(pixels_of_png(decode_dib(header_bytes({.height = -2}) + rows)), red_on_top)
        << "top-down";
}

TEST(DecodeDib, WideRowsUseTheirPaddedStride) {
    // 3 x 2 at 24 bits: 9 bytes a row, stride 12; the padding bytes are never read as pixels.
    std::string rows;
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 3; ++x) {
            // Blue holds the column and green the row, so a pixel taken from the wrong place shows
            // which one was read.
            rows += bytes({x, row, 0x80});
        }
        // 0xEE occurs in no expected pixel, so reading with a stride of 9 would be noticed at
        // once.
        rows += bytes({0xEE, 0xEE, 0xEE});
    }
    RgbaImage expected{3, 2, ""};
    // Row 1 first, because a positive height puts the last stored row on top.
    for (const int row : {1, 0}) {
        for (int x = 0; x < 3; ++x) {
            expected.pixels += bytes({0x80, row, x, 0xFF});
        }
    }
    EXPECT_EQ(pixels_of_png(decode_dib(header_bytes({.width = 3, .height = 2}) + rows)), expected);
    // Two rows of 12 need 24 bytes. The missing byte is padding only, yet the block is refused:
    // the last row needs its full stride too.
    EXPECT_FALSE(decode_dib(header_bytes({.width = 3, .height = 2}) + rows.substr(0, 23)));
}

TEST(DecodeDibV5, TakesOnlyTheStandardBgraLayout) {
    const std::string pixel = bytes({0x30, 0x20, 0x10, 0x80});
    // Each call changes its own fresh header, so no case sees what another one altered.
    auto with = [&](auto change) {
        Header h = v5_header(1, 1);
        change(h);
        return header_bytes(h) + pixel;
    };
    // The two 8193 cases carry 8193 * 4 bytes, all the pixels they claim, so only the side limit
    // can turn them down. The negative height shows that the limit goes by magnitude.
    const DecodeCase cases[] = {
        {"standard masks keep alpha 128", header_bytes(v5_header(1, 1)) + pixel,
         RgbaImage{1, 1, bytes({0x10, 0x20, 0x30, 0x80})}},
        {"top-down", header_bytes(v5_header(1, -1)) + pixel,
         RgbaImage{1, 1, bytes({0x10, 0x20, 0x30, 0x80})}},
        {"BI_RGB", with([](Header& h) { h.compression = kDibCompressionRgb; }), std::nullopt},
        {"no alpha mask", with([](Header& h) { h.masks[3] = 0; }), std::nullopt},
        {"swapped colour masks", with([](Header& h) { std::swap(h.masks[0], h.masks[2]); }),
         std::nullopt},
        {"24 bits", with([](Header& h) { h.bits = 24; }), std::nullopt},
        {"two planes", with([](Header& h) { h.planes = 2; }), std::nullopt},
        {"an info header", with([](Header& h) { h.size = 40; }), std::nullopt},
        {"pixel one byte short", header_bytes(v5_header(1, 1)) + pixel.substr(0, 3), std::nullopt},
        {"header cut at 123 bytes", header_bytes(v5_header(1, 1)).substr(0, 123), std::nullopt},
        {"8193 wide", header_bytes(v5_header(8193, 1)) + std::string(8193 * 4, '\0'), std::nullopt},
        {"8193 high", header_bytes(v5_header(1, -8193)) + std::string(8193 * 4, '\0'),
         std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        expect_decodes(c, decode_dibv5(c.block));
    }
    // The same pixel as BI_RGB is left to the CF_DIB read, which takes it as opaque.
    Header rgb = v5_header(1, 1);
    rgb.compression = kDibCompressionRgb;
    EXPECT_FALSE(decode_dibv5(header_bytes(rgb) + pixel));
    // Here the pixel sits behind a 40-byte header, and its 0x80 is dropped for 0xFF.
    EXPECT_EQ(pixels_of_png(decode_dib(header_bytes({.bits = 32}) + pixel)),
              (RgbaImage{1, 1, bytes({0x10, 0x20, 0x30, 0xFF})}));
}

TEST(ConvertDibPixels, TakesTheLargestSideAndNothingBeyond) {
    const std::string row_8192(8192 * 4, '\x7F');
    const auto png = convert_dib_pixels(8192, 1, 32, true, row_8192);
    const RgbaImage image = pixels_of_png(png);
    EXPECT_EQ(image.width, 8192u);
    EXPECT_EQ(image.height, 1u);
    // Four more bytes make the row complete for 8193 pixels, which leaves the width as the only
    // reason to refuse.
    EXPECT_FALSE(convert_dib_pixels(8193, 1, 32, true, row_8192 + "\x7F\x7F\x7F\x7F"));
    EXPECT_FALSE(convert_dib_pixels(1, 8193, 32, true, std::string(8193 * 4, '\0')));
    EXPECT_FALSE(convert_dib_pixels(1, -8193, 32, true, std::string(8193 * 4, '\0')));
    EXPECT_FALSE(convert_dib_pixels(-1, 1, 32, true, "\0\0\0\0"));
    EXPECT_FALSE(convert_dib_pixels(1, 1, 1, true, "\0\0\0\0"));
    // Eight bytes are one whole pixel at 64 bits, so the refusal comes from the depth and not from
    // the length.
    EXPECT_FALSE(convert_dib_pixels(1, 1, 64, true, std::string(8, '\0')));
}

TEST(EncodeImageAsDib, WritesABottomUpBgraInfoBitmap) {
    // 2 x 2: top row red (opaque), half-transparent green; bottom row blue, clear white.
    const RgbaImage image{2, 2,
                          bytes({0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80,  //
                                 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0})};
    const auto png = png_from_rgba(image);
    ASSERT_TRUE(png);
    const auto dib = encode_image_as_dib(*png);
    ASSERT_TRUE(dib) << dib.error();
    // Written field by field without header_bytes, so the encoder's layout is spelled out here on
    // its own.
    std::string expected;
    put_u32(expected, 40);
    put_u32(expected, 2);
    put_u32(expected, 2);
    put_u16(expected, 1);
    put_u16(expected, 32);
    // Everything from offset 16 on is zero, compression included: the block is marked BI_RGB
    // although its fourth bytes carry alpha.
    expected.resize(40, '\0');
    // The clear white pixel keeps 0xFF in its colours with alpha 0: colours are not multiplied by
    // alpha. The half-transparent green in the next row keeps its 0xFF likewise.
    expected += bytes({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0});  // the bottom row first
    expected += bytes({0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0x80});
    EXPECT_EQ(*dib, expected);
}

TEST(EncodeImageAsDib, TwoByOneIsFortyEightBytes) {
    const auto png = png_from_rgba({2, 1, bytes({1, 2, 3, 4, 5, 6, 7, 8})});
    ASSERT_TRUE(png);
    const auto dib = encode_image_as_dib(*png);
    ASSERT_TRUE(dib) << dib.error();
    // 40 bytes of header and 2 * 4 of pixels; at 32 bits a row is a multiple of 4 by itself, so
    // there is no padding.
    ASSERT_EQ(dib->size(), 48u);
    EXPECT_EQ(dib->substr(8, 4), bytes({1, 0, 0, 0})) << "biHeight +1";
    // Red and blue change places and alpha stays: 1, 2, 3, 4 becomes 3, 2, 1, 4.
    EXPECT_EQ(dib->substr(40), bytes({3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(EncodeImageAsDib, RoundTripsThroughTheDibDecoder) {
    RgbaImage image{5, 3, ""};
    for (int i = 0; i < 15; ++i) {
        // Alpha has to be 0xFF, because decode_dib makes 32-bit BI_RGB opaque and any other value
        // would be lost on the way back. The values differ from pixel to pixel and stay within a
        // byte, up to 140 in red, so flipped rows or swapped channels show.
        image.pixels += bytes({i * 10, 255 - i, i * 3, 0xFF});
    }
    const auto dib = encode_image_as_dib(*png_from_rgba(image));
    ASSERT_TRUE(dib);
    EXPECT_EQ(pixels_of_png(decode_dib(*dib)), image);
}

// The CRC-32 that PNG uses for its chunks, taken bit by bit, lowest bit first, with the value
// inverted at the start and at the end.
std::uint32_t crc32_of(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        // Without the cast a byte from 0x80 up could be sign-extended and disturb the upper 24
        // bits.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // The bracket is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG whose valid IHDR declares the given size and whose data is that of a 1 x 1 image: what a
// hostile owner offers to make a decoder reserve a huge buffer.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    auto png = *png_from_rgba({1, 1, bytes({1, 2, 3, 4})});
    // Overwrites width at offset 16 and height at 20, high byte first as PNG wants: 100000 becomes
    // 00 01 86 A0.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // The checksum covers the 4 bytes of chunk type and the 13 of data, 17 from offset 12, and is
    // stored right after them at 29. Left stale, it could get the image refused before its size is
    // looked at.
    const std::uint32_t crc = crc32_of(std::string_view(png).substr(12, 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    return png;
}

TEST(EncodeImageAsDib, BadImagesGiveAMessageAndNoBlock) {
    const std::string png = *png_from_rgba({3, 3, std::string(36, '\x40')});
    struct Case {
        std::string name;
        std::string input;
        std::optional<std::string> message;  // none: any decoder message
    };
    // A fixed message is asked for where one side is over the limit of 8192. The 8192 x 8192 image
    // passes that limit and has to fail on its missing pixel data, and 2^31 is more than PNG
    // allows for a side.
    const Case cases[] = {
        {"empty input", "", std::nullopt},
        {"not an image", "hello, world", std::nullopt},
        {"truncated png", png.substr(0, png.size() / 2), std::nullopt},
        {"png signature only", png.substr(0, 8), std::nullopt},
        {"declares 100000 wide", png_declaring(100000, 1), "image is too wide"},
        {"declares 8193 high", png_declaring(1, 8193), "image is too high"},
        {"declares 8192 x 8192 and holds one pixel", png_declaring(8192, 8192), std::nullopt},
        {"a real image 8193 wide", *png_from_rgba({8193, 1, std::string(8193 * 4, '\x10')}),
         "image is too wide"},
        {"declares 2^31 x 2^31", png_declaring(0x80000000u, 0x80000000u), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto dib = encode_image_as_dib(c.input);
        // Ends the test on a success, because error() below may not be called when there is a
        // value.
        ASSERT_FALSE(dib) << c.name;
        EXPECT_FALSE(dib.error().empty()) << c.name;
        if (c.message) {
            EXPECT_EQ(dib.error(), *c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace qm
